// The window's start-up and memory beside a bare Qt window that also creates one libmpv player:
//  - start-up: from starting the process to its first painted frame (the main screen with a library
//    of 10,000 titles and a warm tag cache), median of rounds, both kinds alternating;
//  - memory: peak resident memory with 50,000 titles open in "Alle Titel" and the list scrolled
//    through, beside the bare window's peak.
// Usage: klangor-fenster [ROUNDS]   (runs itself and klangor-fenster-nackt as the child processes)

#include "ansicht/Listenkasten.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Zeilenfeld.h"
#include "app/KlangorApp.h"
#include "bibliothek/Bibliothek.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

int kind(const QString& art, int argc, char* argv[])
{
    // With KLANGOR_SCHRITTE set: wall-clock stamps (ms) of entering main and of the application
    // object, for comparing with the moment the parent started the process, then the time of each
    // step of the start-up.
    const bool stempel = qEnvironmentVariableIsSet("KLANGOR_SCHRITTE");
    auto jetzt = [] { return QDateTime::currentMSecsSinceEpoch(); };
    const qint64 start = jetzt();
    QApplication app(argc, argv);
    if (stempel)
        std::fprintf(stderr, "main at %lld, application +%lld ms\n", start, jetzt() - start);
    QElapsedTimer uhr;
    uhr.start();
    auto schritt = [&](const char* was) {
        if (stempel)
            std::fprintf(stderr, "%8.1f ms  %s\n", uhr.nsecsElapsed() / 1e6, was);
    };
    KlangorApp::benenne(app);
    schritt("named");
    KlangorApp::vorbereiten(app);
    schritt("prepared");
    KlangorApp klangor;
    // The first paint of the main screen ends a start-up measurement.
    struct Wache : QObject
    {
        std::function<void()> gemalt;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && qobject_cast<PlayerAnsicht*>(o) && gemalt) {
                auto g = std::move(gemalt);
                gemalt = nullptr;
                QTimer::singleShot(0, o, g);
            }
            return false;
        }
    } wache;
    if (art == QLatin1String("klangor-start")) {
        wache.gemalt = [&] {
            std::printf("gemalt %ld\n", spitzeKb());
            std::fflush(stdout);
            app.quit();
        };
        app.installEventFilter(&wache);
        klangor.starte();
        schritt("started");
        QTimer::singleShot(0, [&] { schritt("event loop"); });
        const int r = app.exec();
        schritt("painted");
        return r;
    }
    // Memory: wait for the lists, open "Alle Titel", scroll the title list from top to bottom.
    klangor.starte();
    Bibliothek& b = Bibliothek::shared();
    if (!QTest::qWaitFor([&] { return !b.liest() && !b.ordner().isEmpty(); }, 60000))
        return 1;
    if (stempel)
        std::fprintf(stderr, "lists read: %ld KiB\n", spitzeKb());
    Spieler::shared().oeffne(b.ordner().constFirst());
    if (stempel)
        std::fprintf(stderr, "list open: %ld KiB\n", spitzeKb());
    QTest::qWait(200);
    Listenkasten* kasten = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!kasten)
            kasten = w->findChild<Listenkasten*>();
    if (!kasten || !kasten->feld())
        return 2;
    Zeilenfeld* feld = kasten->feld();
    const int titel = int(b.ordner().constFirst().titel.size());
    for (qreal v = 0; v < titel * 60.0; v += feld->height()) {
        feld->scrolleZu(v);
        feld->repaint();
        QCoreApplication::processEvents();
    }
    QTest::qWait(500); // late tag reads and repaints
    std::printf("gemalt %ld titel %d\n", spitzeKb(), titel);
    return 0;
}

// Runs the child and returns (milliseconds to the first paint, its peak memory in KiB). The bare
// window is a program of its own, linked only against Qt Widgets and libmpv, so it loads no more
// than such a program would.
std::pair<double, long> lauf(const QString& art, const QProcessEnvironment& umgebung)
{
    QProcess p;
    p.setProcessEnvironment(umgebung);
    // The children's phase stamps (KLANGOR_SCHRITTE) go to this terminal.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    if (art.startsWith(QLatin1String("nackt")))
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/klangor-fenster-nackt"), {});
    else
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--kind"), art});
    double ms = -1;
    long kb = -1;
    while (p.waitForReadyRead(120000)) {
        const QByteArray zeile = p.readLine();
        if (zeile.startsWith("gemalt")) {
            ms = t.nsecsElapsed() / 1e6;
            kb = zeile.split(' ').value(1).trimmed().toLong();
            break;
        }
    }
    p.waitForFinished(120000);
    return {ms, kb};
}

// A music folder of n titles in folders of 100 and a tag cache that knows them all.
QProcessEnvironment welt(const QTemporaryDir& heim, int n)
{
    const QString musik = heim.path() + QStringLiteral("/Musik");
    QByteArray json = "{";
    for (int i = 0; i < n; ++i) {
        const QString ordner = musik + QStringLiteral("/Liste %1").arg(i / 100, 3, 10, QLatin1Char('0'));
        if (i % 100 == 0)
            QDir().mkpath(ordner);
        const QString datei = ordner + QStringLiteral("/Titel %1.mp3").arg(i);
        QFile(datei).open(QIODevice::WriteOnly);
        json += (i ? "," : "") + QByteArray("\"") + datei.toUtf8().replace("/", "\\/") + "\":[\"Interpret "
            + QByteArray::number(i % 37) + "\",\"Titel " + QByteArray::number(i) + "\"]";
    }
    json += "}";
    QDir().mkpath(heim.path() + QStringLiteral("/.cache/Klangor/Klangor"));
    QFile tags(heim.path() + QStringLiteral("/.cache/Klangor/Klangor/tags.json"));
    tags.open(QIODevice::WriteOnly);
    tags.write(json);
    QProcessEnvironment u = QProcessEnvironment::systemEnvironment();
    u.insert(QStringLiteral("HOME"), heim.path());
    u.insert(QStringLiteral("XDG_CONFIG_HOME"), heim.path() + QStringLiteral("/.config"));
    u.insert(QStringLiteral("XDG_CACHE_HOME"), heim.path() + QStringLiteral("/.cache"));
    u.insert(QStringLiteral("KLANGOR_TESTORDNER"), musik);
    u.insert(QStringLiteral("KLANGOR_STUMM"), QStringLiteral("1"));
    u.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no desktop bus: nothing to hand over to
    if (!u.contains(QStringLiteral("QT_QPA_PLATFORM")))
        u.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return u;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--kind") == 0)
        return kind(QString::fromLatin1(argv[2]), argc, argv);
    QCoreApplication app(argc, argv);
    const int runden = argc > 1 ? std::atoi(argv[1]) : 15;

    QTemporaryDir klein, gross;
    const QProcessEnvironment zehntausend = welt(klein, 10000);
    std::vector<double> nackt, klangor;
    for (int i = 0; i < runden; ++i) {
        nackt.push_back(lauf(QStringLiteral("nackt-start"), zehntausend).first);
        klangor.push_back(lauf(QStringLiteral("klangor-start"), zehntausend).first);
    }
    const double n = median(nackt), k = median(klangor);
    std::printf("start to first painted frame (median of %d, 10,000 titles, warm tags.json):\n", runden);
    std::printf("  bare window + libmpv: %.1f ms   Klangor: %.1f ms   ratio %.2f (target <= 1.5)\n", n, k, k / n);

    const QProcessEnvironment fuenfzigtausend = welt(gross, 50000);
    std::vector<double> nacktSpitzen, klangorSpitzen;
    for (int i = 0; i < 3; ++i) {
        nacktSpitzen.push_back(lauf(QStringLiteral("nackt-speicher"), fuenfzigtausend).second);
        klangorSpitzen.push_back(lauf(QStringLiteral("klangor-speicher"), fuenfzigtausend).second);
    }
    const double nacktKb = median(nacktSpitzen), klangorKb = median(klangorSpitzen);
    std::printf("peak memory (median of 3), 50,000 titles open in \"Alle Titel\" and scrolled through:\n");
    std::printf("  bare window + libmpv: %.1f MB   Klangor: %.1f MB   difference %.1f MB (target <= 60)\n",
                nacktKb / 1024.0, klangorKb / 1024.0, (klangorKb - nacktKb) / 1024.0);
    figur("fenster: start to first painted frame", k, n, "ms", "bare Qt window + libmpv", 1.5);
    // The aim is a difference, not a ratio: at most 60 MB above the bare window.
    char name[96];
    std::snprintf(name, sizeof name, "fenster: peak memory, 50,000 titles (%+.1f MB, aim <= +60)",
                  (klangorKb - nacktKb) / 1024.0);
    figur(name, klangorKb / 1024.0, nacktKb / 1024.0, "MB", "bare Qt window + libmpv");
    return 0;
}
