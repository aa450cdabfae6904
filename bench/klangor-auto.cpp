// The car display's title list following the tag cache: with a list of the most rows a template
// holds on the car's stack, what one change of the cache costs, the rows brought up to date
// included. Timed per change (median), once for a change of a title the list does not show and once
// for a change of a shown title: the change with the scene following it in place; beside each, the
// same change followed by the plain way of showing the cache's texts, a new section for the list.
// Also counted: how often each list announced a change over all rounds (each is a repaint of the
// head unit).
// Usage: klangor-auto [ROUNDS]

#include "bibliothek/Bibliothek.h"
#include "carplay/CarPlay.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double us(const QElapsedTimer& uhr)
{
    return double(uhr.nsecsElapsed()) / 1e3;
}

struct Messwerte
{
    double median;
    qsizetype meldungen;
};

// Times `schritt(r)` for each round r and counts the list's announcements meanwhile.
Messwerte messe(ListenVorlage& liste, int runden, const std::function<void(int)>& schritt)
{
    QSignalSpy meldungen(&liste, &Vorlage::geaendert);
    std::vector<double> zeiten;
    zeiten.reserve(std::size_t(runden));
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        schritt(r);
        zeiten.push_back(us(uhr));
    }
    return {median(zeiten), meldungen.count()};
}

} // namespace

int main(int argc, char* argv[])
{
    // Settings and cache of their own: the tag cache saves after changes.
    QTemporaryDir heim;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(heim.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(heim.path() + QStringLiteral("/cache")));
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    const int runden = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 2000;

    Bibliothek bibliothek;
    Spieler::Umgebung u;
    u.bibliothek = &bibliothek;
    u.ausgabe.ausgaben = QStringLiteral("null");
    Tags spielerTags;
    u.tags = &spielerTags;
    Spieler spieler(u);
    JetztVorlage jetzt;
    const auto ohneLesen = [](Tags& t) {
        t.setzeLeser([](const QString&) -> std::optional<QStringList> { return std::nullopt; });
    };

    const int zeilen = ListenVorlage::hoechsteAnzahl();
    QStringList titel;
    for (int i = 0; i < zeilen; ++i)
        titel.append(QStringLiteral("/nirgends/Interpret %1 - Titel Nummer %2.mp3").arg(i % 7).arg(i));
    const Ordner ordner{QStringLiteral("A"), QStringLiteral("A"), titel};

    // Klangor: a connected scene with the list on the car's stack, following its tag cache.
    Tags tags;
    ohneLesen(tags);
    CarPlaySzene szene(CarPlaySzene::Umgebung{&spieler, &bibliothek, &tags, &jetzt});
    Schnittstelle schnittstelle;
    schnittstelle.verbinde(szene);
    szene.oeffne(ordner);
    ListenVorlage& liste = *szene.titelListe();

    // The reference: a list of the same rows, given a new section after every change of its cache.
    Tags refTags;
    ohneLesen(refTags);
    CarPlaySzene refSzene(CarPlaySzene::Umgebung{&spieler, &bibliothek, &refTags, &jetzt});
    ListenVorlage refListe(ordner.name, {refSzene.abschnitt(ordner)});

    // One change of the cache: of a title elsewhere, or of one the list shows.
    const auto anderer = [zeilen](Tags& t, int r) {
        t.setze(QStringLiteral("/anderswo/%1.mp3").arg(r % zeilen), QStringLiteral("X"), QStringLiteral("Y %1").arg(r));
    };
    const auto gezeigter = [&titel, zeilen](Tags& t, int r) {
        t.setze(titel.at(r % zeilen), QStringLiteral("Band"), QStringLiteral("Lied %1").arg(r));
    };
    const auto neuBauen = [&] { refListe.ersetzeAbschnitte({refSzene.abschnitt(ordner)}); };

    // The change alone, with nothing listening, for scale.
    Tags allein;
    ohneLesen(allein);
    ListenVorlage keine(QString{});
    const Messwerte nurAnderer = messe(keine, runden, [&](int r) { anderer(allein, r); });
    const Messwerte nurGezeigter = messe(keine, runden, [&](int r) { gezeigter(allein, r); });

    const Messwerte folgenAnderer = messe(liste, runden, [&](int r) { anderer(tags, r); });
    const Messwerte bauenAnderer = messe(refListe, runden, [&](int r) {
        anderer(refTags, r);
        neuBauen();
    });
    const Messwerte folgenGezeigter = messe(liste, runden, [&](int r) { gezeigter(tags, r); });
    const Messwerte bauenGezeigter = messe(refListe, runden, [&](int r) {
        gezeigter(refTags, r);
        neuBauen();
    });

    std::printf("%d rows shown, %d changes each; announcements (repaints): follow %lld and %lld, new section "
                "%lld and %lld\n",
                zeilen, runden, qlonglong(folgenAnderer.meldungen), qlonglong(folgenGezeigter.meldungen),
                qlonglong(bauenAnderer.meldungen), qlonglong(bauenGezeigter.meldungen));
    std::printf("the change alone, nothing listening: %.3g us (title not shown), %.3g us (shown title)\n",
                nurAnderer.median, nurGezeigter.median);
    figur("car title list, cache change of a title not shown", folgenAnderer.median, bauenAnderer.median, "us",
          "same change, then a new section for the list");
    figur("car title list, cache change of a shown title", folgenGezeigter.median, bauenGezeigter.median, "us",
          "same change, then a new section for the list");
    return 0;
}
