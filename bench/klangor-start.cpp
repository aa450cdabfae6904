// From `spiele` to the engine reporting that sound started, for a local MP3 (median over 20 starts),
// beside libmpv alone loading the same file with the same options in the same run.
// Usage: klangor-start [FILE.mp3] [ROUNDS]

#include "bibliothek/Bibliothek.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

constexpr int pauseZwischenMs = 20; // between two starts, in every measured loop

// libmpv alone: a handle set up as the player sets up its own, one load replacing the other (as the
// player does when a title is picked while another plays).
std::vector<double> mpvAllein(const QByteArray& datei, int runden)
{
    std::vector<double> zeiten;
    mpv_handle* mpv = mpv_create();
    for (const auto& [name, wert] :
         std::initializer_list<std::pair<const char*, const char*>>{{"config", "no"}, {"terminal", "no"},
                                                                     {"vid", "no"}, {"vo", "null"},
                                                                     {"audio-display", "no"}, {"idle", "yes"},
                                                                     {"ao", "pulse,pipewire,alsa,null"}})
        mpv_set_option_string(mpv, name, wert);
    mpv_initialize(mpv);
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        const char* befehl[] = {"loadfile", datei.constData(), "replace", nullptr};
        mpv_command_async(mpv, 0, befehl);
        for (;;) {
            const mpv_event* e = mpv_wait_event(mpv, 5);
            if (e->event_id == MPV_EVENT_PLAYBACK_RESTART)
                break;
            if (e->event_id == MPV_EVENT_NONE)
                break;
        }
        zeiten.push_back(double(uhr.nsecsElapsed()) / 1e6);
        // The title plays a moment before the next start, as in the player's rounds.
        QThread::msleep(pauseZwischenMs);
    }
    mpv_terminate_destroy(mpv);
    return zeiten;
}

} // namespace

int main(int argc, char* argv[])
{
    // Settings and cache of their own: the player writes the current title's name.
    QTemporaryDir heim;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(heim.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(heim.path() + QStringLiteral("/cache")));
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Klangor"));
    app.setApplicationName(QStringLiteral("Klangor"));
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    const QString datei = args.size() > 1 ? args.at(1) : QStringLiteral(KLANGOR_TESTDATEN "/sinus-3s.mp3");
    const int runden = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 20;

    Bibliothek bibliothek;
    Tags tags;
    Spieler::Umgebung umgebung;
    umgebung.bibliothek = &bibliothek;
    umgebung.tags = &tags;
    Spieler spieler(umgebung);
    spieler.einrichten();
    const Ordner liste{QStringLiteral("bench"), QStringLiteral("bench"), {datei}};

    std::vector<double> zeiten;
    QElapsedTimer uhr;
    QObject::connect(&spieler.medien(), &MedienSpieler::klingt, &app, [&] {
        zeiten.push_back(double(uhr.nsecsElapsed()) / 1e6);
        if (int(zeiten.size()) >= runden + 1)
            app.quit();
        else
            QTimer::singleShot(pauseZwischenMs, &app, [&] {
                uhr.start();
                spieler.spiele(0, liste);
            });
    });
    uhr.start();
    spieler.spiele(0, liste);
    app.exec();
    zeiten.erase(zeiten.begin()); // the first start also opens the sound output

    // The engine layer alone (no queue, tag cache or metadata reading beside it).
    std::vector<double> schicht;
    {
        MedienSpieler medien;
        medien.spiele();
        QElapsedTimer u;
        QObject::connect(&medien, &MedienSpieler::klingt, &app, [&] {
            schicht.push_back(double(u.nsecsElapsed()) / 1e6);
            if (int(schicht.size()) >= runden + 1)
                app.quit();
            else
                QTimer::singleShot(pauseZwischenMs, &app, [&] {
                    u.start();
                    medien.ersetze(std::make_shared<const Element>(Asset(datei)));
                });
        });
        u.start();
        medien.ersetze(std::make_shared<const Element>(Asset(datei)));
        app.exec();
        schicht.erase(schicht.begin());
    }

    std::vector<double> allein = mpvAllein(QFile::encodeName(datei), runden + 1);
    allein.erase(allein.begin());
    const double k = median(zeiten), m = median(allein);
    std::printf("%s, %d starts each\n", qPrintable(datei), runden);
    std::printf("spiele -> sound started: %.2f ms (median)\n", k);
    std::printf("engine layer alone:      %.2f ms (median)\n", median(schicht));
    std::printf("libmpv alone:            %.2f ms (median)\n", m);
    std::printf("ratio: %.2f\n", k / m);
    figur("start: spiele -> sound started", k, m, "ms", "libmpv alone, same file and options");
    figur("start: engine layer alone -> sound", median(schicht), m, "ms", "libmpv alone, same file and options");
    return 0;
}
