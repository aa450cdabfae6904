#pragma once

// A player for one test: its own library, tag cache and media engine on the silent output, with short
// deadlines for fetching and skipping so that failures show within a fraction of a second. The tag
// cache reads no files: it answers from the file name until the player itself reports a title's tags,
// so that what a test expects on the display does not depend on a background read's timing.

#include "gemeinsam/Baum.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Ordner.h"
#include "plattform/Einstellungen.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

// The audio files made by tests/daten/erzeugen.sh.
inline QString testdatei(const QString& name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + name;
}

inline QByteArray testinhalt(const QString& name)
{
    QFile f(testdatei(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files below the tree's root, each with the same content (empty files without one); their paths in
// the order given.
inline QStringList legeTitel(Baum& baum, const QStringList& namen, const QByteArray& inhalt = {})
{
    QStringList pfade;
    for (const QString& n : namen) {
        baum.lege(n, inhalt);
        pfade.append(baum.pfad(n));
    }
    return pfade;
}

// A list as the library would make it for a folder of this name.
inline Ordner liste(const QString& id, const QStringList& pfade)
{
    return Ordner{id, id, pfade};
}

inline QString dateiname(const std::optional<QString>& pfad)
{
    return pfad ? QFileInfo(*pfad).fileName() : QStringLiteral("(none)");
}

// Silence as a WAV file (8 kHz, 8 bits, mono) of exactly this many seconds: a title longer than the
// fixtures, with a duration that is a round number.
inline QByteArray stilleWav(int sekunden)
{
    const quint32 rate = 8000;
    const quint32 n = rate * quint32(sekunden);
    QByteArray d;
    auto le = [&d](quint32 wert, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d.append(char((wert >> (8 * i)) & 0xff));
    };
    d.append("RIFF");
    le(36 + n, 4);
    d.append("WAVEfmt ");
    le(16, 4);
    le(1, 2); // PCM
    le(1, 2); // mono
    le(rate, 4);
    le(rate, 4);
    le(1, 2);
    le(8, 2);
    d.append("data");
    le(n, 4);
    d.append(QByteArray(qsizetype(n), char(0x80)));
    return d;
}

// Starts the library on `wurzel` as a test folder and waits for its first lists.
inline void starteBibliothek(Bibliothek& b, const QString& wurzel)
{
    qputenv("KLANGOR_TESTORDNER", wurzel.toUtf8());
    b.start();
    QTRY_VERIFY(!b.liest());
    qunsetenv("KLANGOR_TESTORDNER");
}

inline std::optional<Ordner> listeMitId(const Bibliothek& b, const QString& id)
{
    for (const Ordner& o : b.ordner()) {
        if (o.id == id)
            return o;
    }
    return std::nullopt;
}

class SpielerAnlage
{
public:
    enum Takt { taktlos, echtzeit };

    // `anpassen` changes the environment before the player is made; `einrichten` runs its set-up.
    explicit SpielerAnlage(Takt takt = taktlos, const std::function<void(Spieler::Umgebung&)>& anpassen = {},
                           bool einrichten = true)
    {
        tags.setzeLeser([](const QString&) -> std::optional<QStringList> { return std::nullopt; });
        Spieler::Umgebung u;
        u.bibliothek = &bibliothek;
        u.tags = &tags;
        u.ausgabe.ausgaben = QStringLiteral("null");
        u.ausgabe.ungetaktet = takt == taktlos;
        u.holFrist = 0.3;
        u.ueberspringenNachMs = 200;
        if (anpassen)
            anpassen(u);
        spieler = std::make_unique<Spieler>(u);
        if (einrichten)
            spieler->einrichten();
        // The engine starts on a thread of its own and reads the environment there; the tests change
        // the environment (test folder, switches), which must not happen beside that reading.
        if (!QTest::qWaitFor([this] { return !spieler->medien().startet(); }, 20000))
            qWarning("the engine did not start within 20 s");
    }

    Spieler& s() { return *spieler; }

    // What the display shows for a title that has not been loaded: the name's parts.
    static QString nameTitel(const QString& pfad) { return Tags::ausDemNamen(pfad).titel; }

    Bibliothek bibliothek;
    Tags tags;
    std::unique_ptr<Spieler> spieler; // made last, so destroyed first
};
