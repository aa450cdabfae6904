// The window's start-up and memory beside a bare Qt window:
//  - start-up: from starting the real program (build/src/klangor) to its first frame reaching the X
//    server, with a library of 10,000 titles and a warm tag cache, against a bare Qt Widgets window
//    of the same size that loads nothing else, and the same bare window beside one libmpv player as a
//    second line; median of rounds, the three kinds in turn. The moment of the first frame is
//    reported by a small library preloaded into each program (erstes-bild.cpp), so every program is
//    timed the same way and none is changed for it. Needs an X server (tools/klangwelt.sh).
//  - memory: peak resident memory with 50,000 titles open in "Alle Titel" and the list scrolled
//    through, beside the bare window with its libmpv player (the program loads libmpv too).
// Usage: klangor-fenster [ROUNDS]   (runs the program, itself and the bare windows as child processes)

#include "ansicht/Listenkasten.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Zeilenfeld.h"
#include "app/KlangorApp.h"
#include "bibliothek/Bibliothek.h"
#include "spieler/Spieler.h"

#include "Messung.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double monotonSekunden()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Memory: the program library as the program starts it; waits for the lists, opens "Alle Titel" and
// scrolls the title list from top to bottom.
int kind(int argc, char* argv[])
{
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    KlangorApp::vorbereiten(app);
    KlangorApp klangor;
    klangor.starte();
    Bibliothek& b = Bibliothek::shared();
    if (!QTest::qWaitFor([&] { return !b.liest() && !b.ordner().isEmpty(); }, 60000))
        return 1;
    Spieler::shared().oeffne(b.ordner().constFirst());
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

QString neben(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

struct Rahmen
{
    double ms = -1;  // from just before the start to the first frame at the X server
    double cpu = -1; // CPU time of all the program's threads until then, ms
};

// Starts `programm` and times its first frame; negative times when none came. The program is ended
// then.
Rahmen ersterRahmen(const QString& programm, QProcessEnvironment umgebung)
{
    umgebung.insert(QStringLiteral("LD_PRELOAD"), neben("libklangor-erstes-bild.so"));
    QProcess p;
    p.setProcessEnvironment(umgebung);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setReadChannel(QProcess::StandardError);
    const double start = monotonSekunden();
    p.start(programm, {});
    Rahmen r;
    while (r.ms < 0 && p.waitForReadyRead(60000)) {
        while (p.canReadLine()) {
            const QList<QByteArray> teile = p.readLine().trimmed().split(' ');
            if (teile.size() == 4 && teile.at(0) == "erstes" && teile.at(1) == "Bild") {
                r.ms = (teile.at(2).toDouble() - start) * 1000.0;
                r.cpu = teile.at(3).toDouble() * 1000.0;
                break;
            }
        }
    }
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(10000);
    }
    if (r.ms < 0)
        std::fprintf(stderr, "no frame from %s; its output:\n%s\n", qPrintable(programm), p.readAll().constData());
    return r;
}

// Runs a memory child and returns its peak memory in KiB after its work, -1 when it failed.
long spitze(const QString& programm, const QStringList& argumente, const QProcessEnvironment& umgebung)
{
    QProcess p;
    p.setProcessEnvironment(umgebung);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(programm, argumente);
    long kb = -1;
    while (kb < 0 && p.waitForReadyRead(120000)) {
        while (p.canReadLine()) {
            const QByteArray zeile = p.readLine();
            if (zeile.startsWith("gemalt"))
                kb = zeile.split(' ').value(1).trimmed().toLong();
        }
    }
    p.waitForFinished(120000);
    return kb;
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
    if (!u.contains(QStringLiteral("QT_QPA_PLATFORM")))
        u.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return u;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--kind") == 0)
        return kind(argc, argv);
    QCoreApplication app(argc, argv);
    const int runden = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "start-up is timed on an X server: run inside tools/klangwelt.sh\n");
        return 1;
    }

    QTemporaryDir klein, gross;
    QProcessEnvironment zehntausend = welt(klein, 10000);
    zehntausend.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString programm = QStringLiteral(KLANGOR_PROGRAMM);
    const QString nackt = neben("klangor-fenster-nackt"), nacktMpv = neben("klangor-fenster-nackt-mpv");
    // Per kind: wall-clock times and CPU times.
    std::vector<double> zeit[3], cpu[3];
    const QString programme[3] = {nackt, programm, nacktMpv};
    for (int i = 0; i < runden; ++i) {
        // Each kind takes every place in the order in turn.
        for (int k = 0; k < 3; ++k) {
            const int art = (i + k) % 3;
            const Rahmen r = ersterRahmen(programme[art], zehntausend);
            if (r.ms < 0)
                return 1;
            zeit[art].push_back(r.ms);
            cpu[art].push_back(r.cpu);
        }
    }
    const double n = median(zeit[0]), k = median(zeit[1]), m = median(zeit[2]);
    std::printf("process start to the first frame at the X server (median of %d, 10,000 titles, warm tags.json):\n",
                runden);
    std::printf("  bare Qt window: %.1f ms   bare window + libmpv: %.1f ms   klangor: %.1f ms\n", n, m, k);
    std::printf("  ratio %.2f to the bare window (target <= 1.2), %.2f to the one with libmpv\n", k / n, k / m);
    std::printf("  CPU time until then, all threads: bare %.1f ms, with libmpv %.1f ms, klangor %.1f ms\n",
                median(cpu[0]), median(cpu[2]), median(cpu[1]));
    figur("fenster: process start to first frame", k, n, "ms", "bare Qt Widgets window, same size, nothing else", 1.2);
    figur("fenster: process start to first frame", k, m, "ms", "the bare window + a libmpv player before it");

    const QProcessEnvironment fuenfzigtausend = welt(gross, 50000);
    std::vector<double> nacktSpitzen, klangorSpitzen;
    for (int i = 0; i < 3; ++i) {
        nacktSpitzen.push_back(spitze(nacktMpv, {}, fuenfzigtausend));
        klangorSpitzen.push_back(spitze(QCoreApplication::applicationFilePath(), {QStringLiteral("--kind")}, fuenfzigtausend));
    }
    const double nacktKb = median(nacktSpitzen), klangorKb = median(klangorSpitzen);
    if (nacktKb < 0 || klangorKb < 0)
        return 1;
    std::printf("peak memory (median of 3), 50,000 titles open in \"Alle Titel\" and scrolled through:\n");
    std::printf("  bare window + libmpv: %.1f MB   Klangor: %.1f MB   difference %.1f MB (target <= 60)\n",
                nacktKb / 1024.0, klangorKb / 1024.0, (klangorKb - nacktKb) / 1024.0);
    // The aim is a difference, not a ratio: at most 60 MB above the bare window.
    char name[96];
    std::snprintf(name, sizeof name, "fenster: peak memory, 50,000 titles (%+.1f MB, aim <= +60)",
                  (klangorKb - nacktKb) / 1024.0);
    figur(name, klangorKb / 1024.0, nacktKb / 1024.0, "MB", "bare Qt window + libmpv");
    return 0;
}
