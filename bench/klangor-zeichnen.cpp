// What painting the device front costs: the whole window (all views, the list box with 50,000
// titles) rendered into an image, and the repaint a position tick causes (the scale and the time
// row), each the median of many rounds, at several window sizes.
// Usage: klangor-zeichnen [ROUNDS]

#include "ansicht/Display.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Skala.h"
#include "app/KlangorApp.h"
#include "app/Uebergabe.h"
#include "bibliothek/Bibliothek.h"
#include "plattform/Schriften.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir heim;
    qputenv("HOME", heim.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (heim.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (heim.path() + QStringLiteral("/.cache")).toUtf8());
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    Schriften::laden();
    KlangorApp::dunkel(app);
    const int runden = argc > 1 ? std::atoi(argv[1]) : 200;

    Bibliothek bibliothek;
    Tags tags;
    tags.setzeLeser([](const QString&) -> std::optional<QStringList> { return std::nullopt; });
    JetztZentrale jetzt;
    Fernbedienung fernbedienung;
    Spieler::Umgebung u;
    u.bibliothek = &bibliothek;
    u.tags = &tags;
    u.jetzt = &jetzt;
    u.fernbedienung = &fernbedienung;
    u.ausgabe.ausgaben = QStringLiteral("null");
    Spieler spieler(u);
    spieler.einrichten();
    Uebergabe uebergabe(&bibliothek, &spieler);

    // 50,000 titles in "Alle Titel", the 25,000th current and playing.
    Ordner alle{QStringLiteral("*"), QStringLiteral("Alle Titel"), {}};
    for (int i = 0; i < 50000; ++i) {
        const QString pfad = QStringLiteral("/musik/Liste %1/Titel %2.mp3").arg(i / 100).arg(i);
        alle.titel.append(pfad);
        tags.setze(pfad, QStringLiteral("Interpret %1").arg(i % 37), QStringLiteral("Ein Titel mit Namen %1").arg(i));
    }
    spieler.oeffne(alle);
    spieler.spiele(25000);

    std::printf("median of %d paints (ms)            full paint   position tick\n", runden);
    for (const QSize groesse : {QSize(860, 400), QSize(1920, 1080), QSize(2236, 1040), QSize(390, 844)}) {
        PlayerAnsicht::Umgebung pu;
        pu.spieler = &spieler;
        pu.bibliothek = &bibliothek;
        pu.tags = &tags;
        pu.uebergabe = &uebergabe;
        PlayerAnsicht ansicht(pu);
        ansicht.resize(groesse);
        ansicht.show();
        QTest::qWait(400); // the list centres its current row
        QImage bild(groesse, QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer t;
        t.start();
        ansicht.render(&bild);
        const double erste = t.nsecsElapsed() / 1e6;
        std::vector<double> ganz, takt;
        Ansicht::Display* d = ansicht.display();
        Skala* skala = d->skala();
        const QRect zeit = d->zeitZeile().toAlignedRect();
        QImage zeitBild(zeit.size(), QImage::Format_ARGB32_Premultiplied);
        QImage skalaBild(skala->size(), QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < runden; ++i) {
            t.restart();
            ansicht.render(&bild);
            ganz.push_back(t.nsecsElapsed() / 1e6);
            // A tick: the scale and the time row, as their own update regions.
            skala->setzeAnteil(double(i % 100) / 100);
            t.restart();
            skala->render(&skalaBild);
            d->render(&zeitBild, QPoint(), QRegion(zeit), QWidget::RenderFlags());
            takt.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%4d x %4d (f = %.2f), first %.1f ms:   %8.2f   %12.3f\n", groesse.width(), groesse.height(),
                    ansicht.f(), erste, median(ganz), median(takt));
    }
    return 0;
}
