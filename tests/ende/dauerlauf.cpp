// The soak: the built program (meant: its sanitizer build) on a music folder made here, driven for
// minutes at once by clients that call its bus service at random and at a high rate, with a probe
// that reads its status every 10 ms, while the folder is churned beneath it. At the end it is
// quit through MPRIS and the run fails on a sanitizer finding, on the program leaving the bus or
// dying, on a change in the music folder the churn did not make, and on a call whose round trip
// exceeded the limit. tools/dauerlauf.sh builds it and runs it on a session bus of its own.
//
// Usage: klangor-dauerlauf --ordner DIR [--minuten M] [--grenze-ms MS] [--clients N] [--pause-ms MS]
//                          [--programm PATH]
// DIR is an empty folder for the run (music folder, home, sanitizer logs); the caller removes it.

#include "Fernsteuerung.h"
#include "Ordnerumbau.h"
#include "Programm.h"
#include "Ruflast.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int standardMinuten = 20;
// A call that takes longer than this fails the run: the GUI thread was held that long.
constexpr int standardGrenzeMs = 1000;
constexpr int startFristMs = 60000;     // a sanitizer build comes up slowly
constexpr int listenFristMs = 30000;
constexpr int quitFristMs = 60000;      // the leak check at the end takes a while
constexpr int fortschrittMs = 60000;

void sage(const QString& zeile)
{
    std::fputs(qPrintable(zeile + u'\n'), stdout);
    std::fflush(stdout);
}

QString ms(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', us < 10000 ? 2 : 0);
}

struct Befund
{
    QString datei;
    int asan = 0;
    int lsan = 0;
    int ubsan = 0;
    QStringList auszug;
};

// Sanitizer findings in a log: AddressSanitizer, LeakSanitizer and UBSan's "runtime error".
Befund durchsuche(const QString& name, const QByteArray& inhalt)
{
    Befund b{name, 0, 0, 0, {}};
    const QList<QByteArray> zeilen = inhalt.split('\n');
    for (const QByteArray& z : zeilen) {
        if (z.contains("ERROR: AddressSanitizer"))
            ++b.asan;
        else if (z.contains("ERROR: LeakSanitizer"))
            ++b.lsan;
        else if (z.contains("runtime error:"))
            ++b.ubsan;
    }
    if (b.asan + b.lsan + b.ubsan > 0) {
        for (qsizetype i = 0; i < zeilen.size() && b.auszug.size() < 40; ++i)
            b.auszug.append(QString::fromUtf8(zeilen.at(i)));
    }
    return b;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption ordnerOption(QStringLiteral("ordner"), QStringLiteral("empty folder for the run"),
                                          QStringLiteral("DIR"));
    const QCommandLineOption minutenOption(QStringLiteral("minuten"), QStringLiteral("minutes to run"),
                                           QStringLiteral("M"), QString::number(standardMinuten));
    const QCommandLineOption grenzeOption(QStringLiteral("grenze-ms"), QStringLiteral("longest round trip allowed"),
                                          QStringLiteral("MS"), QString::number(standardGrenzeMs));
    const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("connections calling at random"),
                                           QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption pauseOption(QStringLiteral("pause-ms"), QStringLiteral("pause between a client's calls"),
                                         QStringLiteral("MS"), QStringLiteral("1"));
    const QCommandLineOption programmOption(QStringLiteral("programm"), QStringLiteral("the program to run"),
                                            QStringLiteral("PATH"), QStringLiteral(KLANGOR_PROGRAMM));
    p.addOptions({ordnerOption, minutenOption, grenzeOption, clientsOption, pauseOption, programmOption});
    p.process(app);
    const QString ordner = p.value(ordnerOption);
    const double minuten = p.value(minutenOption).toDouble();
    const qint64 grenzeMs = p.value(grenzeOption).toLongLong();
    if (ordner.isEmpty() || !QDir(ordner).exists() || !(minuten > 0) || grenzeMs <= 0) {
        std::fputs("usage: klangor-dauerlauf --ordner DIR [--minuten M] [--grenze-ms MS] [--clients N] "
                   "[--pause-ms MS] [--programm PATH]\n", stderr);
        return 2;
    }
    const QString musik = ordner + QStringLiteral("/Musiksammlung");
    const QString aussen = ordner + QStringLiteral("/Draussen");
    const QString befunde = ordner + QStringLiteral("/befunde");
    QDir().mkpath(befunde);

    Ordnerumbau::Umbau umbau(musik, aussen, QStringLiteral(KLANGOR_TESTDATEN));
    QString fehler;
    if (!umbau.anlegen(&fehler)) {
        sage(QStringLiteral("dauerlauf: ") + fehler);
        return 2;
    }
    const Ordnerumbau::Abdruck aussenVorher = Ordnerumbau::aufnehmen(aussen);

    // The program's findings go to files of their own; UBSan stops it at the first.
    const QStringList schalter = {
        QStringLiteral("QT_QPA_PLATFORM=offscreen"),
        QStringLiteral("KLANGOR_STUMM=1"),
        QStringLiteral("KLANGOR_AUTOSTART=1"),
        QStringLiteral("KLANGOR_TESTNAME=DAUERLAUF"),
        QStringLiteral("ASAN_OPTIONS=log_path=%1/asan:detect_leaks=1").arg(befunde),
        QStringLiteral("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=%1/ubsan").arg(befunde),
        QStringLiteral("LSAN_OPTIONS=suppressions=%1").arg(QStringLiteral(KLANGOR_LSAN_FREMD)),
    };
    Fernsteuerung fern;
    Programm programm(QStringLiteral("klangor"), ordner + QStringLiteral("/heim"));
    programm.setzeProgramm(p.value(programmOption));
    if (!programm.starte(musik, schalter, fern, startFristMs, &fehler)) {
        sage(QStringLiteral("dauerlauf: the program did not start: ") + fehler);
        sage(QString::fromUtf8(programm.ausgabe().right(4000)));
        return 2;
    }
    const QString ersterBesitzer = fern.bus().interface()->serviceOwner(Fernsteuerung::dienst).value();
    sage(QStringLiteral("dauerlauf: %1 runs (pid %2) as %3 on the bus; %4 min of load and churn")
             .arg(p.value(programmOption))
             .arg(fern.besitzer())
             .arg(ersterBesitzer)
             .arg(minuten));
    if (!QTest::qWaitFor(
            [&] { return fern.eigenschaft(Fernsteuerung::listen, QStringLiteral("PlaylistCount")).toUInt() > 0; },
            listenFristMs))
        sage(QStringLiteral("dauerlauf: no lists on the bus after %1 ms; the load starts all the same").arg(listenFristMs));

    // Every change of the name's owner is the program leaving the bus (or being replaced on it).
    int abgang = 0;
    QStringList abgaenge;
    QElapsedTimer lauf;
    lauf.start();
    QDBusServiceWatcher wache(Fernsteuerung::dienst, fern.bus(), QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&wache, &QDBusServiceWatcher::serviceOwnerChanged,
                     [&](const QString&, const QString& alt, const QString& neu) {
                         const QString wann = QString::number(double(lauf.elapsed()) / 1000.0, 'f', 1);
                         if (!alt.isEmpty())
                             ++abgang;
                         abgaenge.append(QStringLiteral("at %1 s: owner \"%2\" -> \"%3\"").arg(wann, alt, neu));
                         sage(QStringLiteral("dauerlauf: ") + abgaenge.constLast());
                     });

    Ruflast::Einstellungen e;
    e.clients = std::max(1, p.value(clientsOption).toInt());
    e.pauseMs = std::max(0, p.value(pauseOption).toInt());
    Ruflast::Last last(e);
    {
        QMutexLocker s(&last.wissen().sperre);
        last.wissen().aussen = umbau.aussenDateien();
    }
    const QDeadlineTimer ende(qint64(minuten * 60000));
    std::atomic<bool> halt = false;
    last.starte(ende);
    std::unique_ptr<QThread> umbauFaden(QThread::create([&] {
        umbau.lauf(ende, halt, [&](const QStringList& dateien) {
            QMutexLocker s(&last.wissen().sperre);
            last.wissen().musik = dateien;
        });
    }));
    umbauFaden->start();

    bool gestorben = false;
    QEventLoop schleife;
    QTimer blick;
    blick.setInterval(200);
    QObject::connect(&blick, &QTimer::timeout, [&] {
        if (!programm.laeuft()) {
            gestorben = true;
            sage(QStringLiteral("dauerlauf: the program ended during the run: ") + programm.endeText());
            schleife.quit();
        } else if (ende.hasExpired()) {
            schleife.quit();
        }
    });
    QTimer fortschritt;
    fortschritt.setInterval(fortschrittMs);
    QObject::connect(&fortschritt, &QTimer::timeout, [&] {
        qint64 rufe = 0;
        for (const Ruflast::Werte& w : last.statistik().werte())
            rufe += w.rufe;
        sage(QStringLiteral("dauerlauf: %1 min: %2 calls, %3 bus drops, %4 churn checks")
                 .arg(double(lauf.elapsed()) / 60000.0, 0, 'f', 1)
                 .arg(rufe)
                 .arg(abgang)
                 .arg(umbau.pruefungen()));
    });
    blick.start();
    fortschritt.start();
    schleife.exec();
    blick.stop();
    fortschritt.stop();
    halt = true;
    last.halte();
    umbauFaden->wait();
    umbau.pruefe();
    const double gelaufen = double(lauf.elapsed()) / 60000.0;
    QObject::disconnect(&wache, nullptr, nullptr, nullptr);

    QString quitFehler;
    qint64 quitMs = -1;
    bool sauber = false;
    if (!gestorben)
        sauber = programm.beendeUeberMpris(fern, quitFristMs, &quitFehler, &quitMs);
    programm.beende();

    // ---- The figures ----
    QStringList gruende;
    sage(QString());
    sage(QStringLiteral("==== Soak of %1").arg(p.value(programmOption)));
    sage(QStringLiteral("minutes run: %1 (of %2)").arg(gelaufen, 0, 'f', 2).arg(minuten));

    const QMap<QString, Ruflast::Werte> werte = last.statistik().werte();
    qint64 rufe = 0, erwartet = 0, gescheitert = 0, schlimmstUs = 0;
    QString schlimmsteArt;
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        rufe += it->rufe;
        erwartet += it->erwartet;
        gescheitert += it->gescheitert;
        if (it->schlimmstUs > schlimmstUs) {
            schlimmstUs = it->schlimmstUs;
            schlimmsteArt = it.key();
        }
    }
    sage(QStringLiteral("calls made: %1 in %2 kinds (%3 per second); answered with an expected error "
                        "(InvalidArgs, UnknownMethod and the like): %4; failed otherwise: %5")
             .arg(rufe)
             .arg(werte.size())
             .arg(double(rufe) / std::max(gelaufen * 60.0, 1e-3), 0, 'f', 0)
             .arg(erwartet)
             .arg(gescheitert));
    sage(QStringLiteral("  %1 %2 %3 %4 %5 %6")
             .arg(QStringLiteral("kind"), -72)
             .arg(QStringLiteral("calls"), 8)
             .arg(QStringLiteral("expected"), 8)
             .arg(QStringLiteral("failed"), 7)
             .arg(QStringLiteral("mean ms"), 8)
             .arg(QStringLiteral("worst ms"), 9));
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        sage(QStringLiteral("  %1 %2 %3 %4 %5 %6")
                 .arg(it.key().left(72), -72)
                 .arg(it->rufe, 8)
                 .arg(it->erwartet, 8)
                 .arg(it->gescheitert, 7)
                 .arg(ms(it->rufe ? it->summeUs / it->rufe : 0), 8)
                 .arg(ms(it->schlimmstUs), 9));
    }
    QMap<QString, qint64> fehlerNamen;
    for (const Ruflast::Werte& w : werte) {
        for (auto f = w.fehler.cbegin(); f != w.fehler.cend(); ++f)
            fehlerNamen[f.key()] += f.value();
    }
    for (auto f = fehlerNamen.cbegin(); f != fehlerNamen.cend(); ++f)
        sage(QStringLiteral("failed calls answered %1: %2").arg(f.key()).arg(f.value()));
    sage(QStringLiteral("worst call round trip: %1 ms (%2); limit %3 ms")
             .arg(ms(schlimmstUs), schlimmsteArt)
             .arg(grenzeMs));
    if (schlimmstUs > grenzeMs * 1000)
        gruende.append(QStringLiteral("a call took %1 ms (%2), more than %3 ms").arg(ms(schlimmstUs), schlimmsteArt).arg(grenzeMs));

    std::vector<qint64> probe = last.probe();
    std::sort(probe.begin(), probe.end());
    const auto anteil = [&](double q) {
        return probe.empty() ? qint64(0) : probe.at(std::min(probe.size() - 1, size_t(q * double(probe.size()))));
    };
    sage(QStringLiteral("probe (Get PlaybackStatus every %1 ms on its own connection): %2 reads, %3 not answered; "
                        "median %4 ms, 99th percentile %5 ms, worst %6 ms")
             .arg(Ruflast::probeTaktMs)
             .arg(probe.size())
             .arg(last.probeGescheitert())
             .arg(ms(anteil(0.5)), ms(anteil(0.99)), ms(probe.empty() ? 0 : probe.back())));

    sage(QStringLiteral("bus drops: %1 (owner at start %2)").arg(abgang).arg(ersterBesitzer));
    for (const QString& a : abgaenge)
        sage(QStringLiteral("  ") + a);
    if (abgang > 0)
        gruende.append(QStringLiteral("the program left the bus %1 time(s)").arg(abgang));

    if (gestorben) {
        sage(QStringLiteral("program: died during the run (%1)").arg(programm.endeText()));
        gruende.append(QStringLiteral("the program died: ") + programm.endeText());
    } else if (sauber) {
        sage(QStringLiteral("program: ended cleanly %1 ms after Quit").arg(quitMs));
    } else {
        sage(QStringLiteral("program: Quit did not end it cleanly: ") + quitFehler);
        gruende.append(QStringLiteral("Quit did not end the program cleanly: ") + quitFehler);
    }

    QList<Befund> funde;
    for (const QFileInfo& f : QDir(befunde).entryInfoList(QDir::Files, QDir::Name)) {
        QFile d(f.filePath());
        if (d.open(QIODevice::ReadOnly))
            funde.append(durchsuche(f.fileName(), d.readAll()));
    }
    funde.append(durchsuche(QStringLiteral("the program's output"), programm.ausgabe()));
    int asan = 0, lsan = 0, ubsan = 0;
    for (const Befund& b : funde) {
        asan += b.asan;
        lsan += b.lsan;
        ubsan += b.ubsan;
    }
    sage(QStringLiteral("sanitizer findings: %1 (AddressSanitizer %2, LeakSanitizer %3, UBSan runtime errors %4)")
             .arg(asan + lsan + ubsan)
             .arg(asan)
             .arg(lsan)
             .arg(ubsan));
    for (const Befund& b : funde) {
        if (b.auszug.isEmpty())
            continue;
        sage(QStringLiteral("  ---- %1").arg(b.datei));
        for (const QString& z : b.auszug)
            sage(QStringLiteral("  ") + z);
    }
    if (asan + lsan + ubsan > 0)
        gruende.append(QStringLiteral("%1 sanitizer finding(s)").arg(asan + lsan + ubsan));

    qint64 aussenAnders = 0;
    const QStringList aussenZeilen = Ordnerumbau::unterschiede(aussenVorher, Ordnerumbau::aufnehmen(aussen), 10, &aussenAnders);
    sage(QStringLiteral("folder check: %1 comparisons of the music folder with what the churn made, %2 "
                        "difference(s); folder outside it: %3 difference(s)")
             .arg(umbau.pruefungen())
             .arg(umbau.abweichungen())
             .arg(aussenAnders));
    for (const QString& z : umbau.beispiele() + aussenZeilen)
        sage(QStringLiteral("  ") + z);
    if (umbau.abweichungen() + aussenAnders > 0)
        gruende.append(QStringLiteral("the music folder or the folder outside it changed under the program"));
    QStringList schritte;
    for (auto it = umbau.schritte().cbegin(); it != umbau.schritte().cend(); ++it)
        schritte.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
    sage(QStringLiteral("churn steps: %1; refused by the file system: %2").arg(schritte.join(QStringLiteral(", "))).arg(umbau.misslungen()));

    // What the program said last, where it may tell the cause.
    if (gestorben || !sauber || abgang > 0 || asan + lsan + ubsan > 0) {
        sage(QStringLiteral("the program's last output:"));
        sage(QString::fromUtf8(programm.ausgabe().right(6000)));
    }
    sage(QString());
    if (gruende.isEmpty()) {
        sage(QStringLiteral("SOAK PASSED"));
        return 0;
    }
    sage(QStringLiteral("SOAK FAILED:"));
    for (const QString& g : gruende)
        sage(QStringLiteral("  - ") + g);
    return 1;
}
