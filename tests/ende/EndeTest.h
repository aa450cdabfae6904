// The end-to-end run's shared ground: the run's music folder as the desktop should see it, what
// a recording shows, and the test object whose steps (spread over ende*.cpp by subject) run in the
// order they are declared, against one running program.

#pragma once


#include "Aufnahme.h"
#include "Fernsteuerung.h"
#include "Kind.h"
#include "Musikordner.h"
#include "Programm.h"
#include "wayland.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include <csignal>

namespace ende {

// Loudness limits in sample units (full scale 32767): digital silence is 0, the quietest fixture
// tone (an eighth of full scale) about 2900.
constexpr double stilleSchwelle = 16.0;
constexpr double klangSchwelle = 300.0;
// The made tones play at half of full scale.
constexpr double tonAmplitude = 0.5;
// The tail of the last title: 88 rising zero crossings in a 50 ms window, the 440 Hz tone 22.
constexpr double hoherTon = 1760;
constexpr int startFristMs = 20000;
constexpr int quitFristMs = 2000;

const QString listeAlle = QStringLiteral("Alle Titel");
const QString listeFremde = QStringLiteral("Fremde Titel");
const QString wurzelName = QStringLiteral("Musiksammlung");
const QString listeAlpha = QStringLiteral("Alpha Liste");
const QString listeBeta = QStringLiteral("Beta Formate");
// The open formats of Linux collections, and one of them under the name of another.
const QString listeDelta = QStringLiteral("Delta Offen");

// A title of the run's music folder as the desktop should come to see it. The title shown may be the
// one from the file name until the tags are read; `ausName` is that one.
struct Titel
{
    QString datei;      // relative to the root
    QString titel;      // from the tags, or from the name for untagged files
    QString interpret;
    QString ausName;
    bool bild = false;  // carries an embedded cover
};

// "Alle Titel": the root's own titles, then each list's, in the library's order. Within a list the
// titles sort by path, so the nested folder's title comes after the list's own files; the
// placeholder stands for its file; hidden files, other extensions and "Jingles" are left out.
const QList<Titel> alleTitel = {
    {u"Ouvertüre.wav"_qs, u"Erster Sinus"_qs, u"Klangwelt-Interpret"_qs, u"Ouvertüre"_qs},
    {u"Alpha Liste/A-Seite.wav"_qs, u"Zweiter Sinus"_qs, u"Klangwelt-Interpret"_qs, u"A-Seite"_qs},
    {u"Alpha Liste/B-Kaputt.mp3"_qs, u"B-Kaputt"_qs, QString(), u"B-Kaputt"_qs},
    {u"Alpha Liste/Coda - Ohne Etikett.wav"_qs, u"Ohne Etikett"_qs, u"Coda"_qs, u"Ohne Etikett"_qs},
    {u"Alpha Liste/D-Wolke.mp3"_qs, u"D-Wolke"_qs, QString(), u"D-Wolke"_qs},
    {u"Alpha Liste/Zugabe/E-Tief.wav"_qs, u"Tiefer Sinus"_qs, u"Klangwelt-Interpret"_qs, u"E-Tief"_qs},
    {u"Beta Formate/01 Köln.m4a"_qs, u"Grüße aus Köln"_qs, u"M4A-Interpret"_qs, u"01 Köln"_qs, true},
    {u"Beta Formate/02 Roh.aac"_qs, u"Der Titel"_qs, u"Der Interpret"_qs, u"02 Roh"_qs, true},
    {u"Beta Formate/03 Aiff.aiff"_qs, u"AIFF-Titel"_qs, u"AIFF-Interpret"_qs, u"03 Aiff"_qs, true},
    {u"Beta Formate/04 Fluss.flac"_qs, u"Flüsse"_qs, u"FLAC-Interpret"_qs, u"04 Fluss"_qs, true},
    {u"Beta Formate/05 Alaw.caf"_qs, u"CAF-Titel"_qs, u"CAF-Interpret"_qs, u"05 Alaw"_qs},
    {u"Beta Formate/06 Alac.caf"_qs, u"06 Alac"_qs, QString(), u"06 Alac"_qs},
    {u"Beta Formate/07 Mit Bild.mp3"_qs, u"Der Titel"_qs, u"Der Interpret"_qs, u"07 Mit Bild"_qs, true},
    {u"Beta Formate/08 Ohne Tags.mp3"_qs, u"08 Ohne Tags"_qs, QString(), u"08 Ohne Tags"_qs},
    {u"Beta Formate/09 Welle.wav"_qs, u"WAV-Titel"_qs, u"WAV-Interpret"_qs, u"09 Welle"_qs},
    {u"Delta Offen/01 Vorbis.ogg"_qs, u"Vorbis-Titel"_qs, u"Vorbis-Interpret"_qs, u"01 Vorbis"_qs, true},
    {u"Delta Offen/02 Altes Bild.ogg"_qs, u"Alter Vorbis-Titel"_qs, u"Vorbis-Interpret"_qs, u"02 Altes Bild"_qs, true},
    {u"Delta Offen/03 Opus.opus"_qs, u"Opus-Titel"_qs, u"Opus-Interpret"_qs, u"03 Opus"_qs, true},
    {u"Delta Offen/04 Speex.spx"_qs, u"Speex-Titel"_qs, u"Speex-Interpret"_qs, u"04 Speex"_qs},
    {u"Delta Offen/05 Ogg-FLAC.oga"_qs, u"Ogg-FLAC-Titel"_qs, u"Ogg-FLAC-Interpret"_qs, u"05 Ogg-FLAC"_qs, true},
    {u"Delta Offen/06 WavPack.wv"_qs, u"WavPack-Titel"_qs, u"WavPack-Interpret"_qs, u"06 WavPack"_qs, true},
    {u"Delta Offen/07 Musepack.mpc"_qs, u"Musepack-Titel"_qs, u"Musepack-Interpret"_qs, u"07 Musepack"_qs, true},
    {u"Delta Offen/08 WMA.wma"_qs, u"WMA-Titel"_qs, u"WMA-Interpret"_qs, u"08 WMA"_qs, true},
    {u"Delta Offen/09 TTA.tta"_qs, u"Der Titel"_qs, u"Der Interpret"_qs, u"09 TTA"_qs, true},
    {u"Delta Offen/10 Hörbuch.m4b"_qs, u"Hörbuch-Titel"_qs, u"M4B-Interpret"_qs, u"10 Hörbuch"_qs, true},
    {u"Delta Offen/11 ALAC.m4a"_qs, u"ALAC-Titel"_qs, u"ALAC-Interpret"_qs, u"11 ALAC"_qs},
    {u"Delta Offen/12 Vorbis als MP3.mp3"_qs, u"Vorbis-Titel"_qs, u"Vorbis-Interpret"_qs, u"12 Vorbis als MP3"_qs, true},
};

const QStringList listenDerBibliothek = {listeAlle, wurzelName, listeAlpha, listeBeta, listeDelta};

// A list added while the program runs: one continuous tone cut into two titles, and a folder
// picture. The cut lies a quarter period after a zero crossing, near the tone's crest, where a gap
// or a restart would show most.
const QString listeGamma = QStringLiteral("Gamma Nahtlos");
constexpr double nahtHz = 440;
constexpr qint64 nahtFrame = 4 * Musikordner::abtastrate + 25;
constexpr double zweiteHaelfteSekunden = 4;
// The lyrics of "Alpha Liste/Coda - Ohne Etikett.wav" and what the desktop is told of them.
inline const QByteArray liedtextLrc = "[ar:Klangwelt]\n[00:02.00]Zweite Zeile\n[00:00.50]Erste Zeile, \xc3\xbc" "ber Stock\n";
inline const QString liedtextText = QStringLiteral("Erste Zeile, über Stock\nZweite Zeile");
const QColor ordnerbildFarbe(40, 160, 90);

inline QString daten(const QString& name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + name;
}

inline QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The playlists (a(oss)) of a GetPlaylists answer: names and ids.
struct Listen
{
    QStringList namen;
    QList<QDBusObjectPath> ids;
    QString signatur;
    QString fehler;
};

// What a recording of a continuous tone shows: its level, the longest run of (near) silence and the
// largest step from one sample to the next, against the step the tone itself makes at most, and
// where (in seconds into the recording) the silence and the step lie.
struct Naht
{
    double spitze = 0;       // largest magnitude
    qsizetype stilleProben = 0;
    double stilleBei = 0;
    double groessterSchritt = 0;
    double schrittBei = 0;
    double eigenerSchritt = 0; // 2π f / rate × crest: the tone's own steepest step
    QString text() const
    {
        return QStringLiteral("crest %1, longest near-silence %2 ms (at %3 s), largest step %4 (at %5 s; "
                              "the tone's own %6)")
            .arg(spitze, 0, 'f', 0)
            .arg(1000.0 * double(stilleProben) / Aufnahme::abtastrate, 0, 'f', 1)
            .arg(stilleBei, 0, 'f', 3)
            .arg(groessterSchritt, 0, 'f', 0)
            .arg(schrittBei, 0, 'f', 3)
            .arg(eigenerSchritt, 0, 'f', 0);
    }
};

inline Naht untersucheNaht(const QList<qint16>& proben, double hz, qsizetype ab = 0)
{
    Naht n;
    for (const qint16 p : proben)
        n.spitze = std::max(n.spitze, std::abs(double(p)));
    n.eigenerSchritt = 2 * std::numbers::pi * hz / Aufnahme::abtastrate * n.spitze;
    qsizetype lauf = 0;
    for (qsizetype i = 0; i < proben.size(); ++i) {
        lauf = std::abs(double(proben.at(i))) < 0.05 * n.spitze ? lauf + 1 : 0;
        if (lauf > n.stilleProben) {
            n.stilleProben = lauf;
            n.stilleBei = double(ab + i - lauf + 1) / Aufnahme::abtastrate;
        }
        const double schritt = i > 0 ? std::abs(double(proben.at(i)) - proben.at(i - 1)) : 0;
        if (schritt > n.groessterSchritt) {
            n.groessterSchritt = schritt;
            n.schrittBei = double(ab + i) / Aufnahme::abtastrate;
        }
    }
    return n;
}

inline QByteArray pngVon(const QImage& bild)
{
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    return daten;
}

} // namespace ende

using namespace ende;

// Waits for `bedingung` up to `fristMs`; on failure names the step and what the desktop sees.
#define WARTE(bedingung, fristMs, schritt)                                                             \
    QVERIFY2(QTest::qWaitFor([&] { return bool(bedingung); }, fristMs),                                \
             qPrintable(QStringLiteral(schritt) + QStringLiteral(" — not within %1 ms; now ").arg(fristMs) \
                        + m_fern.zustand()))

// The program must still be running for the step to mean anything.
#define KLANGOR_LAEUFT()                                                                               \
    QVERIFY2(m_lauf && m_lauf->laeuft(),                                                               \
             qPrintable(QStringLiteral("Klangor is not running: ") + endeText()))

#define PLAYERCTL(ergebnis, ...)                                                                       \
    const QStringList ergebnis##Argumente{__VA_ARGS__};                                                \
    const Fernsteuerung::Ausgabe ergebnis = Fernsteuerung::playerctl(ergebnis##Argumente);             \
    QVERIFY2(ergebnis.code == 0, qPrintable(ergebnis.beschreibung(ergebnis##Argumente)))

class TestEnde : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void ersterTitelSpielt();
    void titellisteFolgtDerBibliothek();
    void klangKommtHeraus();
    void klangKommtNachNeustartDesTonserversWieder();
    void pauseIstStillUndWeiterKlingt();
    void lautstaerkeHalbiertDieAmplitude();
    void spulenVersetztDiePosition();
    void vorUndZurueck();
    void zufallUndWiederholungLesenSichZurueck();
    void kaputterTitelWirdUebersprungen();
    void liedtextBeiMpris();
    void jedesFormatKlingt();
    void jedesOffeneFormatKlingt();
    void rohesAacLaesstSichSpulen();
    void fremderTitelSpieltInFremdeTitel();
    void listenendeKlingtAus();
    void stromlisteOeffnetKeinNetz();
    void listenInBibliotheksfolge();
    void bibliothekFolgtDemOrdner();
    void ordnerbildBeiMpris();
    void nahtloserUebergang();
    void entfernterOrdnerVerschwindet();
    void sucheFindetUndSpielt();
    void beendenSichertZustand();
    void zweiterStartStelltWiederHer();
    void stummBleibtStill();
    void fortsetzenWoEsEndete();
    void lautheitAngleichen();
    void musikordnerUnveraendert();

private:
    bool starte(const QString& name, const QString& heim, const QStringList& schalter, QString* fehler,
                const QString& musik = {});
    bool beende(QString* fehler, qint64* dauerMs = nullptr);
    void legeAb();
    void warteAufNachklang();
    QString endeText() const;
    QString neuesHeim();
    Listen listen(uint anfang, uint hoechstens, bool umgekehrt) const;
    QString pruefeBild(const QString& artUrl, const QString& schritt, bool eingebettet) const;
    void spieleJedenTitel(const QString& liste);
    QString pfad(const QString& relativ) const { return m_wurzel + u'/' + relativ; }

    QTemporaryDir m_tmp;
    QString m_wurzel;
    QString m_fremd;
    QString m_fremdEnde;
    QMap<QString, QByteArray> m_abdruck;
    Fernsteuerung m_fern;
    Aufnahme m_aufnahme;
    std::unique_ptr<Programm> m_lauf;
    QList<std::shared_ptr<Programm>> m_fruehere; // ended starts, for their output on failure
    std::vector<std::unique_ptr<QTemporaryDir>> m_heime;
    QString m_heimEins;
    double m_vollPegel = 0; // RMS of a made tone at full volume, as measured
    qsizetype m_nahtAb = -1; // the first sample of the recording across the cut
    double m_nahtPosition = 0; // the first title's play time when that sample was heard
    bool m_fehler = false;
};
