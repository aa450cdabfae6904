// The real program from the outside, on a private desktop (tools/klangwelt.sh): a music folder made
// here, the built `klangor` started on it in homes of its own, driven and watched the way a desktop
// does (playerctl and QtDBus on the session bus), and its sound recorded from the sound server's
// null sink. The functions run in order against one running program and build on each other;
// restoring after a restart and the silent start run as programs of their own.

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

namespace {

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
};

const QStringList listenDerBibliothek = {listeAlle, wurzelName, listeAlpha, listeBeta};

// A list added while the program runs: one continuous tone cut into two titles, and a folder
// picture. The cut lies a quarter period after a zero crossing, near the tone's crest, where a gap
// or a restart would show most.
const QString listeGamma = QStringLiteral("Gamma Nahtlos");
constexpr double nahtHz = 440;
constexpr qint64 nahtFrame = 4 * Musikordner::abtastrate + 25;
constexpr double zweiteHaelfteSekunden = 4;
const QColor ordnerbildFarbe(40, 160, 90);

QString daten(const QString& name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + name;
}

QByteArray inhalt(const QString& pfad)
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

Naht untersucheNaht(const QList<qint16>& proben, double hz, qsizetype ab = 0)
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

QByteArray pngVon(const QImage& bild)
{
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    return daten;
}

} // namespace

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
    void jedesFormatKlingt();
    void rohesAacLaesstSichSpulen();
    void fremderTitelSpieltInFremdeTitel();
    void listenendeKlingtAus();
    void stromlisteOeffnetKeinNetz();
    void listenInBibliotheksfolge();
    void bibliothekFolgtDemOrdner();
    void ordnerbildBeiMpris();
    void nahtloserUebergang();
    void entfernterOrdnerVerschwindet();
    void beendenSichertZustand();
    void zweiterStartStelltWiederHer();
    void stummBleibtStill();
    void fortsetzenWoEsEndete();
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

// ---- Start and end ----------------------------------------------------------------------------

void TestEnde::initTestCase()
{
    QStringList fehlt;
    const char* bildschirm = Programm::aufWayland() ? "WAYLAND_DISPLAY" : "DISPLAY";
    for (const char* name : {"KLANGWELT_SENKE", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", bildschirm}) {
        if (qEnvironmentVariableIsEmpty(name))
            fehlt.append(QString::fromLatin1(name));
    }
    if (!fehlt.isEmpty())
        QFAIL(qPrintable(u"klangor-ende runs inside the private desktop: "
                         u"bash tools/klangwelt.sh [--wayland] build/tests/ende/klangor-ende (not set: "_qs
                         + fehlt.join(u", ") + u')'));
    QVERIFY2(QFileInfo(QStringLiteral(KLANGOR_PROGRAMM)).isExecutable(),
             "the program under test is built: " KLANGOR_PROGRAMM);
    for (const QString& werkzeug : {u"playerctl"_qs, u"parec"_qs, u"pactl"_qs})
        QVERIFY2(!QStandardPaths::findExecutable(werkzeug).isEmpty(),
                 qPrintable(werkzeug + u" is installed (tools/install-deps.sh)"_qs));
    QVERIFY2(m_fern.bus().isConnected(), "the test reaches the private session bus");
    QVERIFY2(m_fern.besitzer() == 0, "no other Klangor is on the private session bus");
    QVERIFY(m_tmp.isValid());

    // The music folder.
    m_wurzel = m_tmp.path() + u'/' + wurzelName;
    using Musikordner::sinusWav;
    const QList<std::pair<QString, QByteArray>> dateien = {
        {u"Ouvertüre.wav"_qs, sinusWav(40, 440, tonAmplitude, "Erster Sinus", "Klangwelt-Interpret")},
        {u"Alpha Liste/A-Seite.wav"_qs, sinusWav(20, 440, tonAmplitude, "Zweiter Sinus", "Klangwelt-Interpret")},
        {u"Alpha Liste/B-Kaputt.mp3"_qs, inhalt(daten(u"muell.mp3"_qs))},
        {u"Alpha Liste/Coda - Ohne Etikett.wav"_qs, sinusWav(20, 440, tonAmplitude)},
        // A cloud placeholder: the file it stands for is not on this machine.
        {u"Alpha Liste/.D-Wolke.mp3.icloud"_qs, QByteArrayLiteral("Platzhalter")},
        {u"Alpha Liste/Zugabe/E-Tief.wav"_qs, sinusWav(5, 440, tonAmplitude, "Tiefer Sinus", "Klangwelt-Interpret")},
        {u"Alpha Liste/.versteckt.wav"_qs, inhalt(daten(u"tags.wav"_qs))},
        {u"Alpha Liste/notizen.txt"_qs, QByteArrayLiteral("kein Titel")},
        {u"Beta Formate/01 Köln.m4a"_qs, inhalt(daten(u"tags.m4a"_qs))},
        // Raw AAC behind an ID3v2 tag, 8 × 1.088 s: its file tells no duration, the engine does.
        {u"Beta Formate/02 Roh.aac"_qs, inhalt(daten(u"adts-mit-id3.aac"_qs)) + inhalt(daten(u"adts.aac"_qs)).repeated(7)},
        {u"Beta Formate/03 Aiff.aiff"_qs, inhalt(daten(u"tags.aiff"_qs))},
        {u"Beta Formate/04 Fluss.flac"_qs, inhalt(daten(u"tags.flac"_qs))},
        {u"Beta Formate/05 Alaw.caf"_qs, inhalt(daten(u"alaw.caf"_qs))},
        {u"Beta Formate/06 Alac.caf"_qs, inhalt(daten(u"alac.caf"_qs))},
        {u"Beta Formate/07 Mit Bild.mp3"_qs, inhalt(daten(u"id3v2-mit-bild.mp3"_qs))},
        {u"Beta Formate/08 Ohne Tags.mp3"_qs, inhalt(daten(u"ohne-tags.mp3"_qs))},
        {u"Beta Formate/09 Welle.wav"_qs, inhalt(daten(u"tags.wav"_qs))},
        {u"Jingles/Jingle.wav"_qs, sinusWav(1, 880, tonAmplitude, "Jingle")},
        {u".Versteckt/Geheim.wav"_qs, sinusWav(1, 880, tonAmplitude, "Geheim")},
        {u"Leer/liesmich.txt"_qs, QByteArrayLiteral("keine Musik")},
    };
    for (const auto& [relativ, bytes] : dateien) {
        QVERIFY2(!bytes.isEmpty(), qPrintable(u"fixture has content: "_qs + relativ));
        QVERIFY2(Musikordner::lege(pfad(relativ), bytes), qPrintable(u"fixture written: "_qs + relativ));
    }
    m_fremd = m_tmp.path() + u"/Draussen/Fremd.wav"_qs;
    QVERIFY(Musikordner::lege(m_fremd, sinusWav(20, 440, tonAmplitude, "Fremder Sinus", "Fremder Interpret")));
    // Its last 0.3 s are a higher tone: the end of a list must let them be heard.
    m_fremdEnde = m_tmp.path() + u"/Draussen/Ende.wav"_qs;
    QVERIFY(Musikordner::lege(m_fremdEnde, Musikordner::toeneWav({{1.5, 440}, {0.3, hoherTon}}, tonAmplitude, "Letzter Ton")));
    m_abdruck = Musikordner::fingerabdruck(m_wurzel);
    // Every file and every folder (two lists, the nested one, Jingles, the hidden one, the empty one).
    QCOMPARE(m_abdruck.size(), dateien.size() + 6);

    QString fehler;
    QVERIFY2(m_aufnahme.starte(qEnvironmentVariable("KLANGWELT_SENKE") + u".monitor"_qs, &fehler),
             qPrintable(u"recording the sink's monitor: "_qs + fehler));

    m_heimEins = neuesHeim();
    QVERIFY2(starte(u"erster Start"_qs, m_heimEins, {u"KLANGOR_AUTOSTART=1"_qs}, &fehler),
             qPrintable(u"starting Klangor with autostart: "_qs + fehler));
}

void TestEnde::cleanup()
{
    if (QTest::currentTestFailed())
        m_fehler = true;
}

void TestEnde::cleanupTestCase()
{
    legeAb();
    m_aufnahme.beende();
    if (!m_fehler)
        return;
    for (const auto& lauf : std::as_const(m_fruehere)) {
        QList<QByteArray> zeilen = lauf->ausgabe().split('\n');
        if (zeilen.size() > 60)
            zeilen = zeilen.mid(zeilen.size() - 60);
        qWarning().noquote() << "---- Klangor output," << lauf->name() << "(last lines) ----\n"
                             << QString::fromUtf8(zeilen.join('\n'));
    }
}

QString TestEnde::neuesHeim()
{
    auto heim = std::make_unique<QTemporaryDir>(m_tmp.path() + u"/heim-XXXXXX"_qs);
    const QString p = heim->path();
    m_heime.push_back(std::move(heim));
    return p;
}

bool TestEnde::starte(const QString& name, const QString& heim, const QStringList& schalter, QString* fehler,
                      const QString& musik)
{
    // A start left running by a failed step ends here, so that the later steps still mean something.
    if (m_lauf) {
        legeAb();
        warteAufNachklang();
    }
    m_lauf = std::make_unique<Programm>(name, heim);
    return m_lauf->starte(musik.isEmpty() ? m_wurzel : musik, schalter, m_fern, startFristMs, fehler);
}

// Ends the current start, if any, and keeps it for its output in a failure report.
void TestEnde::legeAb()
{
    if (!m_lauf)
        return;
    m_lauf->beende();
    m_fruehere.append(std::shared_ptr<Programm>(m_lauf.release()));
}

bool TestEnde::beende(QString* fehler, qint64* dauerMs)
{
    const bool sauber = m_lauf->beendeUeberMpris(m_fern, quitFristMs, fehler, dauerMs);
    legeAb();
    warteAufNachklang();
    return sauber;
}

// What an ended start played last reaches the recorder some tens of milliseconds after the process
// has gone: the next start's "silent" is measured once that has passed through.
void TestEnde::warteAufNachklang()
{
    if (m_aufnahme.laeuft())
        m_aufnahme.warteAufStille(stilleSchwelle, 2000, 4);
}

QString TestEnde::endeText() const
{
    return m_lauf ? m_lauf->endeText() : u"no start running"_qs;
}

// ---- Helpers of the steps ---------------------------------------------------------------------

Listen TestEnde::listen(uint anfang, uint hoechstens, bool umgekehrt) const
{
    Listen l;
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::listen, u"GetPlaylists"_qs,
                                      {anfang, hoechstens, u"UserDefined"_qs, umgekehrt});
    if (a.type() != QDBusMessage::ReplyMessage || a.arguments().isEmpty()) {
        l.fehler = a.errorName() + u' ' + a.errorMessage();
        return l;
    }
    l.signatur = a.signature();
    const QDBusArgument arg = a.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusObjectPath id;
        QString name, symbol;
        arg.beginStructure();
        arg >> id >> name >> symbol;
        arg.endStructure();
        l.ids.append(id);
        l.namen.append(name);
    }
    arg.endArray();
    return l;
}

// Checks that `artUrl` names a readable PNG file; empty when it does, else what is wrong. An
// embedded cover comes out as itself: the fixtures' 16 × 16 red picture.
QString TestEnde::pruefeBild(const QString& artUrl, const QString& schritt, bool eingebettet) const
{
    const QUrl url(artUrl);
    if (!url.isLocalFile())
        return schritt + u": mpris:artUrl is no file URL: \""_qs + artUrl + u'"';
    QFile f(url.toLocalFile());
    if (!f.open(QIODevice::ReadOnly))
        return schritt + u": the artwork file cannot be read: "_qs + url.toLocalFile();
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return schritt + u": the artwork file is no PNG: "_qs + url.toLocalFile();
    const QImage bild = QImage::fromData(bytes, "PNG");
    if (bild.isNull())
        return schritt + u": the artwork PNG does not decode: "_qs + url.toLocalFile();
    if (eingebettet) {
        const QColor c = bild.pixelColor(bild.width() / 2, bild.height() / 2);
        if (bild.size() != QSize(16, 16) || c.red() < 200 || c.green() > 40 || c.blue() > 40)
            return schritt + QStringLiteral(": the artwork is not the embedded cover (%1 × %2, centre %3)")
                                 .arg(bild.width())
                                 .arg(bild.height())
                                 .arg(c.name());
    } else if (bild.width() < 100 || bild.height() < 100) {
        return schritt + QStringLiteral(": the generated cover is only %1 × %2").arg(bild.width()).arg(bild.height());
    }
    return {};
}

// ---- The steps --------------------------------------------------------------------------------

void TestEnde::ersterTitelSpielt()
{
    KLANGOR_LAEUFT();
    // The first list is "Alle Titel", and its first title the root's own.
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Erster Sinus"_qs, startFristMs,
          "autostart: the first title plays");
    PLAYERCTL(status, u"status"_qs);
    QVERIFY2(status.text == u"Playing"_qs, qPrintable(u"playerctl sees it playing: "_qs + status.beschreibung(statusArgumente)));

    // The duration is read after playback starts, the artwork file written in the background.
    WARTE(m_fern.metadaten().contains(u"mpris:length"_qs) && m_fern.metadaten().contains(u"mpris:artUrl"_qs), 5000,
          "the first title's length and artwork are published");
    QString signatur;
    const QVariant roh = m_fern.eigenschaft(Fernsteuerung::spieler, u"Metadata"_qs, &signatur);
    QCOMPARE(signatur, u"a{sv}"_qs);
    const QVariantMap m = qdbus_cast<QVariantMap>(roh.value<QDBusArgument>());
    const QList<std::pair<QString, QString>> typen = {
        {u"mpris:trackid"_qs, u"o"_qs}, {u"mpris:length"_qs, u"x"_qs}, {u"xesam:title"_qs, u"s"_qs},
        {u"xesam:artist"_qs, u"as"_qs}, {u"xesam:album"_qs, u"s"_qs},  {u"mpris:artUrl"_qs, u"s"_qs},
    };
    for (const auto& [schluessel, typ] : typen)
        QVERIFY2(Fernsteuerung::signatur(m.value(schluessel)) == typ,
                 qPrintable(QStringLiteral("metadata %1 has D-Bus type %2, got \"%3\"")
                                .arg(schluessel, typ, Fernsteuerung::signatur(m.value(schluessel)))));
    QCOMPARE(m.value(u"xesam:title"_qs).toString(), u"Erster Sinus"_qs);
    QCOMPARE(m.value(u"xesam:artist"_qs).toStringList(), QStringList{u"Klangwelt-Interpret"_qs});
    QCOMPARE(m.value(u"xesam:album"_qs).toString(), listeAlle);
    const qlonglong laenge = m.value(u"mpris:length"_qs).toLongLong();
    QVERIFY2(std::abs(laenge - 40'000'000) <= 50'000, qPrintable(QStringLiteral("length 40 s, got %1 µs").arg(laenge)));
    const QString bild = pruefeBild(m.value(u"mpris:artUrl"_qs).toString(), u"first title"_qs, false);
    QVERIFY2(bild.isEmpty(), qPrintable(bild));

    PLAYERCTL(anzeige, u"metadata"_qs, u"--format"_qs,
              u"{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}"_qs);
    QCOMPARE(anzeige.text, u"Erster Sinus|Klangwelt-Interpret|Alle Titel|%1"_qs.arg(laenge));

    const double vorher = m_fern.position();
    WARTE(m_fern.position() > vorher + 0.5, 3000, "the position moves on while playing");
}

void TestEnde::titellisteFolgtDerBibliothek()
{
    KLANGOR_LAEUFT();
    QString signatur;
    const QVariant ids = m_fern.eigenschaft(Fernsteuerung::titelliste, u"Tracks"_qs, &signatur);
    QCOMPARE(signatur, u"ao"_qs);
    const auto titel = qdbus_cast<QList<QDBusObjectPath>>(ids.value<QDBusArgument>());
    QCOMPARE(titel.size(), alleTitel.size());

    // Tags are read in the background: a title may still show the name from its file.
    QStringList gezeigt;
    const bool passt = QTest::qWaitFor(
        [&] {
            const QDBusMessage a = m_fern.ruf(Fernsteuerung::titelliste, u"GetTracksMetadata"_qs,
                                              {QVariant::fromValue(titel)});
            if (a.type() != QDBusMessage::ReplyMessage || a.signature() != u"aa{sv}"_qs)
                return false;
            const auto alle = qdbus_cast<QList<QVariantMap>>(a.arguments().constFirst().value<QDBusArgument>());
            gezeigt.clear();
            for (const QVariantMap& m : alle)
                gezeigt.append(m.value(u"xesam:title"_qs).toString());
            if (gezeigt.size() != alleTitel.size())
                return false;
            for (qsizetype i = 0; i < alleTitel.size(); ++i) {
                if (gezeigt.at(i) != alleTitel.at(i).titel && gezeigt.at(i) != alleTitel.at(i).ausName)
                    return false;
            }
            return true;
        },
        10000);
    QStringList erwartet;
    for (const Titel& t : alleTitel)
        erwartet.append(t.titel);
    QVERIFY2(passt, qPrintable(u"the track list of \"Alle Titel\" is the folder's titles in order\n  expected: "_qs
                               + erwartet.join(u" | ") + u"\n  shown:    "_qs + gezeigt.join(u" | ")));
}

void TestEnde::klangKommtHeraus()
{
    KLANGOR_LAEUFT();
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 5000),
             qPrintable(u"sound comes out of the sink while the first title plays — only silence recorded; "_qs
                        + m_fern.zustand()));
    const auto m = m_aufnahme.miss(1000);
    QVERIFY2(m, "one second of sound recorded");
    m_vollPegel = m->median;
    qInfo().noquote() << "full volume:" << m->text();
    const double erwartet = Musikordner::sinusRms(tonAmplitude);
    QVERIFY2(std::abs(m->median - erwartet) <= 0.1 * erwartet,
             qPrintable(QStringLiteral("at full volume the file's level comes out: expected RMS %1, measured %2")
                            .arg(erwartet, 0, 'f', 1)
                            .arg(m->text())));
    QVERIFY2(std::abs(m->frequenz - 440) <= 440 * 0.02,
             qPrintable(u"the tone is the file's 440 Hz: measured "_qs + m->text()));
}

// The sound server goes away while the title plays and comes back: the program reopens its output
// by itself and the sound comes back within a few seconds, while the desktop sees it Playing.
void TestEnde::klangKommtNachNeustartDesTonserversWieder()
{
    KLANGOR_LAEUFT();
    const QString standDatei = qEnvironmentVariable("KLANGWELT_TON_STAND");
    const pid_t welt = pid_t(qEnvironmentVariable("KLANGWELT_PID").toLongLong());
    QVERIFY2(!standDatei.isEmpty() && welt > 0, "the private desktop can restart its sound server (tools/klangwelt.sh)");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound before the sound server restarts");
    const QByteArray vorher = inhalt(standDatei).trimmed();
    // The recording is a client of the server too: it ends with it and starts again.
    m_aufnahme.beende();
    QVERIFY(::kill(welt, SIGUSR1) == 0);
    WARTE(inhalt(standDatei).trimmed() != vorher, 40000, "the sound server is back");
    QElapsedTimer seitServer;
    seitServer.start();
    QString fehler;
    QVERIFY2(m_aufnahme.starte(qEnvironmentVariable("KLANGWELT_SENKE") + u".monitor"_qs, &fehler),
             qPrintable(u"recording the new server's sink: "_qs + fehler));
    KLANGOR_LAEUFT();
    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 8000),
             qPrintable(u"the sound comes back by itself after the sound server restarted — only silence; "_qs
                        + m_fern.zustand()));
    qInfo("sound back %lld ms after the sound server answered again", seitServer.elapsed());
    const auto m = m_aufnahme.miss(1000);
    QVERIFY2(m && std::abs(m->frequenz - 440) <= 440 * 0.02,
             qPrintable(u"it is the title's tone again: "_qs + (m ? m->text() : u"nothing recorded"_qs)));
    QCOMPARE(m_fern.titel(), u"Erster Sinus"_qs);
}

void TestEnde::pauseIstStillUndWeiterKlingt()
{
    KLANGOR_LAEUFT();
    PLAYERCTL(pause, u"pause"_qs);
    WARTE(m_fern.status() == u"Paused"_qs, 3000, "playerctl pause: the player reports Paused");
    PLAYERCTL(status, u"status"_qs);
    QCOMPARE(status.text, u"Paused"_qs);
    QVERIFY2(m_aufnahme.warteAufStille(stilleSchwelle, 3000),
             qPrintable(u"pause: the sound stops — still sounding; "_qs + m_fern.zustand()));
    const double vorher = m_fern.position();
    const auto m = m_aufnahme.miss(1000);
    QVERIFY2(m, "one second recorded while paused");
    QVERIFY2(m->lautestes < stilleSchwelle, qPrintable(u"silent for a whole second while paused: "_qs + m->text()));
    QVERIFY2(std::abs(m_fern.position() - vorher) < 0.05,
             qPrintable(QStringLiteral("the position stands while paused: %1 s, then %2 s").arg(vorher).arg(m_fern.position())));

    PLAYERCTL(spiel, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs, 3000, "playerctl play: the player reports Playing");
    QCOMPARE(m_fern.titel(), u"Erster Sinus"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000),
             qPrintable(u"play after pause: the sound comes back; "_qs + m_fern.zustand()));
    const double jetzt = m_fern.position();
    QVERIFY2(std::abs(jetzt - vorher) < 1.5,
             qPrintable(QStringLiteral("play resumes where it paused (%1 s), not elsewhere: %2 s").arg(vorher).arg(jetzt)));
}

void TestEnde::lautstaerkeHalbiertDieAmplitude()
{
    KLANGOR_LAEUFT();
    QString signatur;
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs, &signatur).toDouble(), 1.0);
    QCOMPARE(signatur, u"d"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound before the volume change");
    const auto voll = m_aufnahme.miss(1000);
    QVERIFY2(voll && voll->median > klangSchwelle, "one second at full volume recorded");

    const QString fehler = m_fern.setze(Fernsteuerung::spieler, u"Volume"_qs, 0.5);
    QVERIFY2(fehler.isEmpty(), qPrintable(u"setting Volume 0.5 over D-Bus: "_qs + fehler));
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble(), 0.5);
    PLAYERCTL(gelesen, u"volume"_qs);
    QCOMPARE(gelesen.text.toDouble(), 0.5);
    QVERIFY2(m_aufnahme.warteAufPegel([&](double rms) { return rms < 0.75 * voll->median; }, 3000),
             qPrintable(u"Volume 0.5: the sound gets quieter — still at "_qs + voll->text()));
    const auto halb = m_aufnahme.miss(1000);
    QVERIFY2(halb, "one second at half volume recorded");
    const double verhaeltnis = halb->median / voll->median;
    qInfo().noquote() << "Volume 0.5:" << halb->text() << "— ratio to full" << verhaeltnis;
    QVERIFY2(std::abs(verhaeltnis - 0.5) <= 0.05,
             qPrintable(QStringLiteral("Volume 0.5 halves the amplitude (within 10 %): ratio %1; full %2; half %3")
                            .arg(verhaeltnis, 0, 'f', 3)
                            .arg(voll->text(), halb->text())));

    PLAYERCTL(zurueck, u"volume"_qs, u"1.0"_qs);
    WARTE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble() == 1.0, 3000,
          "playerctl volume 1.0: Volume reads 1.0");
    QVERIFY2(m_aufnahme.warteAufPegel([&](double rms) { return rms > 0.9 * voll->median; }, 3000),
             "Volume 1.0: the full level comes back");
}

void TestEnde::spulenVersetztDiePosition()
{
    KLANGOR_LAEUFT();
    const qsizetype gesprungenVorher = m_fern.gesprungen().size();
    PLAYERCTL(auf20, u"position"_qs, u"20"_qs);
    WARTE(m_fern.position() >= 20.0 && m_fern.position() < 22.0, 3000, "playerctl position 20: the position is 20 s");
    WARTE(m_fern.gesprungen().size() > gesprungenVorher
              && std::abs(m_fern.gesprungen().constLast() - 20'000'000) < 100'000,
          3000, "the jump to 20 s is told on the bus (Seeked)");

    // Relative, exactly typed: Seek(x) five seconds back.
    QDBusMessage a = m_fern.ruf(Fernsteuerung::spieler, u"Seek"_qs, {QVariant::fromValue(qlonglong(-5'000'000))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"Seek(x) answered: "_qs + a.errorMessage()));
    WARTE(m_fern.position() >= 15.0 && m_fern.position() < 17.5, 3000, "Seek -5 s: the position is about 15 s");

    // Absolute on the current track.
    const auto id = m_fern.metadaten().value(u"mpris:trackid"_qs).value<QDBusObjectPath>();
    a = m_fern.ruf(Fernsteuerung::spieler, u"SetPosition"_qs,
                   {QVariant::fromValue(id), QVariant::fromValue(qlonglong(5'000'000))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"SetPosition(o, x) answered: "_qs + a.errorMessage()));
    WARTE(m_fern.position() >= 5.0 && m_fern.position() < 7.5, 3000, "SetPosition 5 s: the position is about 5 s");

    // A position for another track is ignored.
    a = m_fern.ruf(Fernsteuerung::spieler, u"SetPosition"_qs,
                   {QVariant::fromValue(QDBusObjectPath(u"/klangor/kein/titel"_qs)),
                    QVariant::fromValue(qlonglong(30'000'000))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    QVERIFY2(m_fern.position() < 10.0, qPrintable(u"SetPosition for another track id is ignored; "_qs + m_fern.zustand()));

    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound goes on after seeking");
}

void TestEnde::vorUndZurueck()
{
    KLANGOR_LAEUFT();
    const qsizetype erzaehltBisher = m_fern.erzaehlteMetadaten().size();
    const QVariant erster = m_fern.metadaten().value(u"mpris:trackid"_qs);
    PLAYERCTL(vor, u"next"_qs);
    WARTE(m_fern.titel() == u"Zweiter Sinus"_qs && m_fern.status() == u"Playing"_qs, 5000,
          "playerctl next: the second title plays");
    QCOMPARE(m_fern.album(), listeAlle);
    QVERIFY(m_fern.metadaten().value(u"mpris:trackid"_qs) != erster);

    // Early in a title, previous goes to the title before.
    PLAYERCTL(zurueck, u"previous"_qs);
    WARTE(m_fern.titel() == u"Erster Sinus"_qs && m_fern.status() == u"Playing"_qs, 5000,
          "playerctl previous (early in the title): the first title plays again");

    // Later in a title, previous starts it again.
    PLAYERCTL(auf10, u"position"_qs, u"10"_qs);
    WARTE(m_fern.position() >= 10.0, 3000, "playerctl position 10");
    PLAYERCTL(anfang, u"previous"_qs);
    WARTE(m_fern.position() < 4.0, 3000, "playerctl previous (10 s into the title): the title starts again");
    QCOMPARE(m_fern.titel(), u"Erster Sinus"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound after next and previous");

    // Every Metadata told on the way names one title: its track id, title and length agree.
    const QList<QVariantMap> erzaehlt = m_fern.erzaehlteMetadaten().mid(erzaehltBisher);
    QVERIFY2(erzaehlt.size() >= 2, "next and previous were told in PropertiesChanged");
    const QList<double> laengen{40, 20};
    for (const QVariantMap& m : erzaehlt) {
        const QString id = m.value(u"mpris:trackid"_qs).value<QDBusObjectPath>().path();
        const QString t = m.value(u"xesam:title"_qs).toString();
        const QString text = id + u": \""_qs + t + u"\", length "_qs + m.value(u"mpris:length"_qs).toString();
        QVERIFY2(m.value(u"xesam:album"_qs).toString() == listeAlle, qPrintable(text));
        const int i = id.mid(id.lastIndexOf(u"titel"_qs) + 5).toInt();
        QVERIFY2(i == 0 || i == 1, qPrintable(text));
        QVERIFY2(t == alleTitel.at(i).titel || t == alleTitel.at(i).ausName, qPrintable(u"title of another track: "_qs + text));
        if (m.contains(u"mpris:length"_qs))
            QVERIFY2(std::abs(m.value(u"mpris:length"_qs).toLongLong() / 1e6 - laengen.at(i)) < 0.1,
                     qPrintable(u"length of another track: "_qs + text));
    }
}

void TestEnde::zufallUndWiederholungLesenSichZurueck()
{
    KLANGOR_LAEUFT();
    const QString titel = m_fern.titel();
    for (const auto& [wert, an] : {std::pair{u"On"_qs, true}, std::pair{u"Off"_qs, false}}) {
        PLAYERCTL(setzen, u"shuffle"_qs, wert);
        QString signatur;
        WARTE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Shuffle"_qs, &signatur).toBool() == an && signatur == u"b"_qs,
              3000, "playerctl shuffle: Shuffle (b) reads back");
        PLAYERCTL(lesen, u"shuffle"_qs);
        QCOMPARE(lesen.text, wert);
    }
    for (const QString& wert : {u"Track"_qs, u"Playlist"_qs, u"None"_qs}) {
        PLAYERCTL(setzen, u"loop"_qs, wert);
        QString signatur;
        WARTE(m_fern.eigenschaft(Fernsteuerung::spieler, u"LoopStatus"_qs, &signatur).toString() == wert
                  && signatur == u"s"_qs,
              3000, "playerctl loop: LoopStatus (s) reads back");
        PLAYERCTL(lesen, u"loop"_qs);
        QCOMPARE(lesen.text, wert);
    }
    // Over D-Bus directly; a value MPRIS does not know changes nothing.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Playlist"_qs), QString());
    PLAYERCTL(liste, u"loop"_qs);
    QCOMPARE(liste.text, u"Playlist"_qs);
    m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Immer"_qs);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"LoopStatus"_qs).toString(), u"Playlist"_qs);
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"None"_qs), QString());

    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QCOMPARE(m_fern.titel(), titel);
}

void TestEnde::kaputterTitelWirdUebersprungen()
{
    KLANGOR_LAEUFT();
    PLAYERCTL(vor, u"next"_qs);
    WARTE(m_fern.titel() == u"Zweiter Sinus"_qs && m_fern.metadaten().contains(u"mpris:length"_qs), 5000,
          "the title before the broken one plays, its length known");
    const QVariantMap m = m_fern.metadaten();
    const qlonglong ende = m.value(u"mpris:length"_qs).toLongLong() - 1'000'000;
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::spieler, u"SetPosition"_qs,
                                      {m.value(u"mpris:trackid"_qs), QVariant::fromValue(ende)});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));

    // The title plays to its end, and the broken one comes next.
    QElapsedTimer uhr;
    WARTE(m_fern.titel() == u"B-Kaputt"_qs && (uhr.start(), true), 5000,
          "playing on reaches the broken MP3");
    WARTE(m_fern.titel() == u"Ohne Etikett"_qs && m_fern.status() == u"Playing"_qs, 5000,
          "the broken MP3 is skipped: the next title plays");
    qInfo("broken MP3 skipped after %lld ms", uhr.elapsed());
    QVERIFY2(uhr.elapsed() <= 3000,
             qPrintable(QStringLiteral("the broken MP3 is skipped within 3 s, took %1 ms").arg(uhr.elapsed())));
    // An untagged file shows the parts of its name.
    QCOMPARE(m_fern.metadaten().value(u"xesam:artist"_qs).toStringList(), QStringList{u"Coda"_qs});
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the title after the broken one sounds");
}

void TestEnde::jedesFormatKlingt()
{
    KLANGOR_LAEUFT();
    const Listen l = listen(0, 100, false);
    const qsizetype beta = l.namen.indexOf(listeBeta);
    QVERIFY2(beta >= 0, qPrintable(u"the list is offered as a playlist: "_qs + l.namen.join(u", ") + l.fehler));
    // Each title repeats while it is checked: the fixtures last one second.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Track"_qs), QString());
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::listen, u"ActivatePlaylist"_qs, {QVariant::fromValue(l.ids.at(beta))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));

    QList<Titel> formate;
    for (const Titel& t : alleTitel) {
        if (t.datei.startsWith(listeBeta + u'/'))
            formate.append(t);
    }
    for (qsizetype i = 0; i < formate.size(); ++i) {
        const Titel& t = formate.at(i);
        QVERIFY2(QTest::qWaitFor([&] { return m_fern.album() == listeBeta && m_fern.titel() == t.titel
                                              && m_fern.status() == u"Playing"_qs; }, 8000),
                 qPrintable(u"format "_qs + t.datei + u": plays with the title \""_qs + t.titel + u"\"; now "_qs
                            + m_fern.zustand()));
        // A title without an artist publishes none.
        if (t.interpret.isEmpty())
            QVERIFY(!m_fern.metadaten().contains(u"xesam:artist"_qs));
        else
            QCOMPARE(m_fern.metadaten().value(u"xesam:artist"_qs).toStringList(), QStringList{t.interpret});
        QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 4000),
                 qPrintable(u"format "_qs + t.datei + u": sound comes out; "_qs + m_fern.zustand()));
        if (t.bild) {
            QString bild;
            QVERIFY2(QTest::qWaitFor([&] {
                         bild = pruefeBild(m_fern.metadaten().value(u"mpris:artUrl"_qs).toString(),
                                           u"format "_qs + t.datei, true);
                         return bild.isEmpty();
                     }, 3000),
                     qPrintable(bild));
        }
        if (i + 1 < formate.size()) {
            PLAYERCTL(vor, u"next"_qs);
        }
    }
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"None"_qs), QString());
}

// A raw AAC file tells no duration; the engine's is used: length, seeking and "previous" work.
void TestEnde::rohesAacLaesstSichSpulen()
{
    KLANGOR_LAEUFT();
    const Listen l = listen(0, 100, false);
    const qsizetype beta = l.namen.indexOf(listeBeta);
    QVERIFY2(beta >= 0, qPrintable(l.namen.join(u", ") + l.fehler));
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::listen, u"ActivatePlaylist"_qs, {QVariant::fromValue(l.ids.at(beta))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    WARTE(m_fern.album() == listeBeta, 5000, "ActivatePlaylist opens the list");
    // Its second title, picked from the track list (the first lasts one second).
    const auto titel = qdbus_cast<QList<QDBusObjectPath>>(
        m_fern.eigenschaft(Fernsteuerung::titelliste, u"Tracks"_qs).value<QDBusArgument>());
    QVERIFY2(titel.size() > 1, "the list's tracks");
    const QDBusMessage gehe = m_fern.ruf(Fernsteuerung::titelliste, u"GoTo"_qs, {QVariant::fromValue(titel.at(1))});
    QVERIFY2(gehe.type() == QDBusMessage::ReplyMessage, qPrintable(gehe.errorMessage()));
    WARTE(m_fern.album() == listeBeta && m_fern.titel() == u"Der Titel"_qs && m_fern.status() == u"Playing"_qs
              && m_fern.metadaten().contains(u"mpris:length"_qs),
          8000, "the raw AAC plays with the title and length the desktop is told");
    QVariantMap m = m_fern.metadaten();
    QCOMPARE(m.value(u"xesam:artist"_qs).toStringList(), QStringList{u"Der Interpret"_qs});
    const double laenge = m.value(u"mpris:length"_qs).toLongLong() / 1e6;
    QVERIFY2(std::abs(laenge - 8.704) < 0.05 * 8.704, qPrintable(QStringLiteral("length of 8.704 s, told %1 s").arg(laenge)));
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"CanSeek"_qs).toBool(), true);
    QString bild;
    QVERIFY2(QTest::qWaitFor([&] {
                 bild = pruefeBild(m_fern.metadaten().value(u"mpris:artUrl"_qs).toString(), u"raw AAC"_qs, true);
                 return bild.isEmpty();
             }, 3000),
             qPrintable(bild));

    m = m_fern.metadaten();
    const QDBusMessage setzen = m_fern.ruf(Fernsteuerung::spieler, u"SetPosition"_qs,
                                           {m.value(u"mpris:trackid"_qs), QVariant::fromValue(qlonglong(6'000'000))});
    QVERIFY2(setzen.type() == QDBusMessage::ReplyMessage, qPrintable(setzen.errorMessage()));
    WARTE(m_fern.position() >= 6.0 && m_fern.position() < 8.0, 3000, "SetPosition 6 s in the raw AAC");
    PLAYERCTL(zurueck, u"previous"_qs);
    WARTE(m_fern.position() < 4.0, 3000, "playerctl previous 6 s into the raw AAC: it starts again");
    QCOMPARE(m_fern.titel(), u"Der Titel"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the raw AAC sounds");
    PLAYERCTL(pause, u"pause"_qs);
}

void TestEnde::fremderTitelSpieltInFremdeTitel()
{
    KLANGOR_LAEUFT();
    const QString uri = QUrl::fromLocalFile(m_fremd).toString(QUrl::FullyEncoded);
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::spieler, u"OpenUri"_qs, {uri});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"OpenUri(s) answered: "_qs + a.errorMessage()));
    WARTE(m_fern.album() == listeFremde && m_fern.titel() == u"Fremder Sinus"_qs && m_fern.status() == u"Playing"_qs,
          8000, "OpenUri of a file outside the folder: it plays in \"Fremde Titel\"");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the foreign title sounds");
    QString signatur;
    const QVariant ids = m_fern.eigenschaft(Fernsteuerung::titelliste, u"Tracks"_qs, &signatur);
    QCOMPARE(qdbus_cast<QList<QDBusObjectPath>>(ids.value<QDBusArgument>()).size(), 1);
}

// The last title of a list plays to its very end: its tail reaches the sound server before the player
// stops, and the desktop then sees it stopped, ready to play.
void TestEnde::listenendeKlingtAus()
{
    KLANGOR_LAEUFT();
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"LoopStatus"_qs).toString(), u"None"_qs);
    m_aufnahme.markiere();
    const QString uri = QUrl::fromLocalFile(m_fremdEnde).toString(QUrl::FullyEncoded);
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::spieler, u"OpenUri"_qs, {uri});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    WARTE(m_fern.album() == listeFremde && m_fern.titel() == u"Letzter Ton"_qs && m_fern.status() == u"Playing"_qs,
          8000, "the second foreign title plays, the last of its list");
    WARTE(m_fern.status() == u"Stopped"_qs, 8000, "the end of the list: Stopped");
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"CanPlay"_qs).toBool(), true);
    // What was handed to the sound server by now arrives within a few windows.
    const qsizetype bisher = m_aufnahme.fenster().size();
    QVERIFY(QTest::qWaitFor([&] { return m_aufnahme.fenster().size() >= bisher + 16; }, 5000));
    int tief = 0;
    int hoch = 0;
    for (const Aufnahme::Fenster& f : m_aufnahme.fenster()) {
        if (f.rms < klangSchwelle)
            continue;
        if (f.aufwaerts >= 15 && f.aufwaerts <= 30)
            ++tief;
        else if (f.aufwaerts >= 70)
            ++hoch;
    }
    qInfo("end of the list: %d windows of 440 Hz, %d of %g Hz (the last 0.3 s: 6)", tief, hoch, hoherTon);
    QVERIFY2(tief >= 20, qPrintable(QStringLiteral("the title was heard: %1 windows of 440 Hz").arg(tief)));
    QVERIFY2(hoch >= 4, qPrintable(QStringLiteral("the tail of the last title was heard: %1 windows of the higher "
                                                  "tone, 6 expected").arg(hoch)));
}

// A file handed over as music whose content is a playlist of network streams: the program opens
// nothing of it (no connection reaches the listener that stands for the streams), the title cannot
// be played and the list goes on with its next title.
void TestEnde::stromlisteOeffnetKeinNetz()
{
    KLANGOR_LAEUFT();
    QTcpServer lauscher;
    QVERIFY(lauscher.listen(QHostAddress::LocalHost));
    const QByteArray strom = "http://127.0.0.1:" + QByteArray::number(lauscher.serverPort());
    const QString datei = m_tmp.path() + u"/Draussen/Strom.mp3"_qs;
    QVERIFY(Musikordner::lege(datei, "#EXTM3U\n#EXTINF:-1,Radio\n" + strom + "/radio.mp3\n" + strom + "/zwei.mp3\n"));
    // The file comes last in the list: with the list repeated, skipping it plays the first again.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Playlist"_qs), QString());
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::spieler, u"OpenUri"_qs,
                                      {QUrl::fromLocalFile(datei).toString(QUrl::FullyEncoded)});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"OpenUri(s) answered: "_qs + a.errorMessage()));
    WARTE(m_fern.album() == listeFremde && m_fern.titel() == u"Strom"_qs, 5000,
          "OpenUri of the playlist file: it is the current title in \"Fremde Titel\"");
    // It cannot be played: after the usual pause the list's other title plays.
    WARTE(m_fern.titel() == u"Fremder Sinus"_qs && m_fern.status() == u"Playing"_qs, 10000,
          "the playlist file is skipped as unplayable");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the next title sounds");
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"None"_qs), QString());
    QCoreApplication::processEvents();
    QVERIFY2(!lauscher.hasPendingConnections(), "no connection to the streams the file names");
}

void TestEnde::listenInBibliotheksfolge()
{
    KLANGOR_LAEUFT();
    const QStringList erwartet = listenDerBibliothek + QStringList{listeFremde};
    QString signatur;
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::listen, u"PlaylistCount"_qs, &signatur).toUInt(), uint(erwartet.size()));
    QCOMPARE(signatur, u"u"_qs);
    QVERIFY(m_fern.eigenschaft(Fernsteuerung::listen, u"Orderings"_qs, &signatur).toStringList().contains(u"UserDefined"_qs));
    QCOMPARE(signatur, u"as"_qs);

    const Listen alle = listen(0, 100, false);
    QVERIFY2(alle.fehler.isEmpty(), qPrintable(alle.fehler));
    QCOMPARE(alle.signatur, u"a(oss)"_qs);
    QCOMPARE(alle.namen, erwartet);
    QCOMPARE(QSet<QDBusObjectPath>(alle.ids.cbegin(), alle.ids.cend()).size(), alle.ids.size());
    QStringList rueckwaerts = erwartet;
    std::reverse(rueckwaerts.begin(), rueckwaerts.end());
    QCOMPARE(listen(0, 100, true).namen, rueckwaerts);
    QCOMPARE(listen(1, 2, false).namen, erwartet.mid(1, 2));

    const QVariant aktiv = m_fern.eigenschaft(Fernsteuerung::listen, u"ActivePlaylist"_qs, &signatur);
    QCOMPARE(signatur, u"(b(oss))"_qs);
    const QDBusArgument arg = aktiv.value<QDBusArgument>();
    bool gueltig = false;
    QDBusObjectPath id;
    QString name, symbol;
    arg.beginStructure();
    arg >> gueltig;
    arg.beginStructure();
    arg >> id >> name >> symbol;
    arg.endStructure();
    arg.endStructure();
    QVERIFY(gueltig);
    QCOMPARE(name, listeFremde);
    QCOMPARE(id, alle.ids.constLast());
}

// ---- The library follows the folder; folder pictures; gapless playback --------------------------

// A list made in the music folder while the program runs is listed moments later, without the
// re-read key or a return to the window.
void TestEnde::bibliothekFolgtDemOrdner()
{
    KLANGOR_LAEUFT();
    QVERIFY(!listen(0, 100, false).namen.contains(listeGamma));
    using Musikordner::sinusWav;
    const QString gamma = pfad(listeGamma);
    QImage bild(64, 64, QImage::Format_RGB32);
    bild.fill(ordnerbildFarbe);
    QVERIFY(Musikordner::lege(gamma + u"/1 Vorn.wav"_qs,
                              sinusWav(double(nahtFrame) / Musikordner::abtastrate, nahtHz, tonAmplitude,
                                       "Naht vorn", "Klangwelt-Interpret")));
    QVERIFY(Musikordner::lege(gamma + u"/2 Hinten.wav"_qs,
                              sinusWav(zweiteHaelfteSekunden, nahtHz, tonAmplitude, "Naht hinten",
                                       "Klangwelt-Interpret", nahtFrame)));
    QVERIFY(Musikordner::lege(gamma + u"/Cover.PNG"_qs, pngVon(bild)));
    QElapsedTimer uhr;
    uhr.start();
    WARTE(listen(0, 100, false).namen.contains(listeGamma), 10000, "a list made in the music folder is listed");
    qInfo("a list made in the music folder was listed %lld ms after its last file", uhr.elapsed());
    QVERIFY2(uhr.elapsed() <= 3000, qPrintable(QStringLiteral("listed only after %1 ms").arg(uhr.elapsed())));
    QCOMPARE(listen(0, 100, false).namen,
             (QStringList{listeAlle, wurzelName, listeAlpha, listeBeta, listeGamma, listeFremde}));
}

// A title without artwork of its own in a folder with a picture: MPRIS shows that picture.
void TestEnde::ordnerbildBeiMpris()
{
    KLANGOR_LAEUFT();
    const Listen l = listen(0, 100, false);
    const qsizetype gamma = l.namen.indexOf(listeGamma);
    QVERIFY2(gamma >= 0, qPrintable(l.namen.join(u", ") + l.fehler));
    // The recording for the cut between its two titles starts before the list plays.
    m_aufnahme.behalteProben(true);
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::listen, u"ActivatePlaylist"_qs, {QVariant::fromValue(l.ids.at(gamma))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    WARTE(m_fern.album() == listeGamma && m_fern.titel() == u"Naht vorn"_qs && m_fern.status() == u"Playing"_qs,
          5000, "ActivatePlaylist: the new list's first title plays");
    WARTE(m_fern.titel() == u"Naht vorn"_qs && m_fern.position() > 1.0, 5000, "the first half sounds");
    m_nahtPosition = m_fern.position();
    m_nahtAb = m_aufnahme.proben().size();

    QString fehler;
    const auto pruefe = [&] {
        const QUrl url(m_fern.metadaten().value(u"mpris:artUrl"_qs).toString());
        const QImage gezeigt(url.toLocalFile());
        if (!url.isLocalFile() || gezeigt.isNull()) {
            fehler = u"mpris:artUrl names no readable picture: "_qs + url.toString();
            return false;
        }
        const QColor c = gezeigt.pixelColor(gezeigt.width() / 2, gezeigt.height() / 2);
        fehler = QStringLiteral("the artwork is %1 × %2 with the centre %3, the folder picture 64 × 64 %4")
                     .arg(gezeigt.width())
                     .arg(gezeigt.height())
                     .arg(c.name(), ordnerbildFarbe.name());
        return gezeigt.size() == QSize(64, 64) && std::abs(c.red() - ordnerbildFarbe.red()) <= 4
               && std::abs(c.green() - ordnerbildFarbe.green()) <= 4 && std::abs(c.blue() - ordnerbildFarbe.blue()) <= 4;
    };
    QVERIFY2(QTest::qWaitFor(pruefe, 3000), qPrintable(fehler));
}

// Two titles cut from one continuous tone follow each other without a gap or a click.
void TestEnde::nahtloserUebergang()
{
    KLANGOR_LAEUFT();
    QVERIFY2(m_nahtAb >= 0, "the first half was recorded");
    WARTE(m_fern.titel() == u"Naht hinten"_qs, 10000, "the list goes on to the second half");
    WARTE(m_fern.titel() == u"Naht hinten"_qs && m_fern.position() > 1.0, 5000, "the second half sounds");
    const QList<qint16> proben = m_aufnahme.proben().mid(m_nahtAb);
    m_aufnahme.behalteProben(false);
    QVERIFY2(proben.size() > 2 * Aufnahme::abtastrate, "more than 2 s recorded across the cut");
    // Where the cut is heard: the recording began as the first title stood at m_nahtPosition (give
    // or take the output's and the recorder's latency). The checks hold for the second around it; a
    // dropout of the sound server elsewhere in the recording is reported, not held against the cut.
    const double schnitt = double(nahtFrame) / Musikordner::abtastrate - m_nahtPosition;
    const qsizetype von = std::clamp(qsizetype((schnitt - 0.5) * Aufnahme::abtastrate), qsizetype(0), proben.size());
    const qsizetype bis = std::clamp(qsizetype((schnitt + 0.5) * Aufnahme::abtastrate), von, proben.size());
    const Naht ganz = untersucheNaht(proben, nahtHz);
    const Naht n = untersucheNaht(proben.mid(von, bis - von), nahtHz, von);
    const QString text = QStringLiteral("%1 s recorded, the cut expected at %2 s; around it: %3; over all: %4")
                             .arg(double(proben.size()) / Aufnahme::abtastrate, 0, 'f', 2)
                             .arg(schnitt, 0, 'f', 3)
                             .arg(n.text(), ganz.text());
    qInfo().noquote() << text;
    QVERIFY2(bis - von > Aufnahme::abtastrate / 2, qPrintable(u"the recording holds the cut: "_qs + text));
    QVERIFY2(n.spitze > 10 * klangSchwelle, qPrintable(u"the tone sounds across the cut: "_qs + text));
    QVERIFY2(n.stilleProben <= qsizetype(Aufnahme::abtastrate * 20 / 1000),
             qPrintable(u"no silence longer than 20 ms at the cut: "_qs + text));
    QVERIFY2(n.groessterSchritt <= 1.25 * n.eigenerSchritt + 4,
             qPrintable(u"no jump in the waveform beyond the tone's own slope at the cut: "_qs + text));
}

// The list is gone from the desktop once its folder is removed; the music folder is as it was.
void TestEnde::entfernterOrdnerVerschwindet()
{
    KLANGOR_LAEUFT();
    QVERIFY(QDir(pfad(listeGamma)).removeRecursively());
    QElapsedTimer uhr;
    uhr.start();
    WARTE(!listen(0, 100, false).namen.contains(listeGamma), 10000, "a removed list is gone");
    qInfo("a removed list was gone after %lld ms", uhr.elapsed());
    QCOMPARE(listen(0, 100, false).namen, listenDerBibliothek + QStringList{listeFremde});
}

void TestEnde::beendenSichertZustand()
{
    KLANGOR_LAEUFT();
    const Listen l = listen(0, 100, false);
    const qsizetype alpha = l.namen.indexOf(listeAlpha);
    QVERIFY2(alpha >= 0, qPrintable(l.namen.join(u", ") + l.fehler));
    QDBusMessage a = m_fern.ruf(Fernsteuerung::listen, u"ActivatePlaylist"_qs, {QVariant::fromValue(l.ids.at(alpha))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    WARTE(m_fern.album() == listeAlpha && m_fern.titel() == u"Zweiter Sinus"_qs && m_fern.status() == u"Playing"_qs,
          5000, "ActivatePlaylist: the list's first title plays");
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Playlist"_qs), QString());
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"Volume"_qs, 0.8), QString());

    QString fehler;
    qint64 dauer = 0;
    QVERIFY2(beende(&fehler, &dauer), qPrintable(u"Quit over MPRIS: "_qs + fehler));
    qInfo("Quit took %lld ms", dauer);

    QFile cache(m_heimEins + u"/.cache/Klangor/Klangor/tags.json"_qs);
    QVERIFY2(cache.open(QIODevice::ReadOnly), qPrintable(u"the tag cache is written: "_qs + cache.fileName()));
    QJsonParseError jsonFehler;
    const QJsonObject tags = QJsonDocument::fromJson(cache.readAll(), &jsonFehler).object();
    QVERIFY2(jsonFehler.error == QJsonParseError::NoError, qPrintable(jsonFehler.errorString()));
    for (const int i : {0, 1, 12}) {
        const Titel& t = alleTitel.at(i);
        const QJsonArray paar = tags.value(pfad(t.datei)).toArray();
        QVERIFY2(paar == QJsonArray({t.interpret, t.titel}),
                 qPrintable(u"tags.json holds artist and title of "_qs + t.datei + u": "_qs
                            + QString::fromUtf8(QJsonDocument(paar).toJson(QJsonDocument::Compact))));
    }

    const QString conf = m_heimEins + u"/.config/Klangor/Klangor.conf"_qs;
    QVERIFY2(QFileInfo::exists(conf), qPrintable(u"the settings are written: "_qs + conf));
    QSettings einstellungen(conf, QSettings::IniFormat);
    QCOMPARE(einstellungen.value(u"ordner"_qs).toString(), listeAlpha);
    QCOMPARE(einstellungen.value(u"titel"_qs).toString(), u"A-Seite.wav"_qs);
    QCOMPARE(einstellungen.value(u"lautstaerke"_qs).toDouble(), 0.8);
    QCOMPARE(einstellungen.value(u"wiederholen"_qs).toInt(), 1);
}

void TestEnde::zweiterStartStelltWiederHer()
{
    QString fehler;
    QVERIFY2(starte(u"zweiter Start"_qs, m_heimEins, {}, &fehler),
             qPrintable(u"starting Klangor again in the same home: "_qs + fehler));
    WARTE(m_fern.album() == listeAlpha && m_fern.titel() == u"Zweiter Sinus"_qs, startFristMs,
          "the list and title of the last run are back");
    // A restored title is not loaded: play starts it from its beginning, so the desktop sees it stopped.
    QCOMPARE(m_fern.status(), u"Stopped"_qs);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"CanPlay"_qs).toBool(), true);
    QCOMPARE(m_fern.metadaten().value(u"xesam:artist"_qs).toStringList(), QStringList{u"Klangwelt-Interpret"_qs});
    QCOMPARE(m_fern.position(), 0.0);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"LoopStatus"_qs).toString(), u"Playlist"_qs);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Shuffle"_qs).toBool(), false);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble(), 0.8);
    QString bild;
    QVERIFY2(QTest::qWaitFor([&] {
                 bild = pruefeBild(m_fern.metadaten().value(u"mpris:artUrl"_qs).toString(), u"restored title"_qs, false);
                 return bild.isEmpty();
             }, 3000),
             qPrintable(bild));
    // The foreign title is remembered too.
    QCOMPARE(listen(0, 100, false).namen, listenDerBibliothek + QStringList{listeFremde});

    const auto still = m_aufnahme.miss(1000);
    QVERIFY2(still && still->lautestes < stilleSchwelle,
             qPrintable(u"silent after a start without autostart: "_qs + (still ? still->text() : u"nothing recorded"_qs)));

    PLAYERCTL(spiel, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Zweiter Sinus"_qs, 5000,
          "playerctl play: the restored title plays");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the restored title sounds");
    if (m_vollPegel > 0) {
        const auto m = m_aufnahme.miss(1000);
        QVERIFY2(m, "one second at the restored volume recorded");
        qInfo().noquote() << "restored Volume 0.8:" << m->text() << "— ratio to full" << m->median / m_vollPegel;
        QVERIFY2(std::abs(m->median / m_vollPegel - 0.8) <= 0.08,
                 qPrintable(QStringLiteral("the restored volume 0.8 reaches the sound: %1 of full level; %2")
                                .arg(m->median / m_vollPegel, 0, 'f', 3)
                                .arg(m->text())));
    }
    // Stop: silent and stopped, the title kept; play starts it again.
    PLAYERCTL(halt, u"stop"_qs);
    WARTE(m_fern.status() == u"Stopped"_qs, 3000, "playerctl stop: Stopped");
    QCOMPARE(m_fern.titel(), u"Zweiter Sinus"_qs);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"CanPlay"_qs).toBool(), true);
    QVERIFY2(m_aufnahme.warteAufStille(stilleSchwelle, 3000), "silent after stop");
    PLAYERCTL(weiter, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Zweiter Sinus"_qs && m_fern.position() < 3.0, 5000,
          "playerctl play after stop: the title plays from its start");
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS after the restart: "_qs + fehler));
}

void TestEnde::stummBleibtStill()
{
    QString fehler;
    QVERIFY2(starte(u"stummer Start"_qs, neuesHeim(), {u"KLANGOR_AUTOSTART=1"_qs, u"KLANGOR_STUMM=1"_qs},
                    &fehler),
             qPrintable(u"starting Klangor muted: "_qs + fehler));
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Erster Sinus"_qs, startFristMs,
          "muted with autostart: the first title plays");
    WARTE(m_fern.position() > 1.0, 5000, "muted: the position moves on");
    // Its stream is on the sound server: the silence is the program's, not a missing stream.
    QString stroeme;
    WARTE(([&] {
              QProcess pactl;
              Kind::einrichten(pactl);
              pactl.start(u"pactl"_qs, {u"list"_qs, u"sink-inputs"_qs});
              pactl.waitForFinished(5000);
              stroeme = QString::fromUtf8(pactl.readAllStandardOutput());
              return stroeme.contains(u"application.name = \"Klangor\""_qs);
          }()),
          5000, "muted: Klangor's stream is on the sound server");
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble(), 1.0);
    const auto m = m_aufnahme.miss(1500);
    if (m)
        qInfo().noquote() << "muted while Playing:" << m->text();
    QVERIFY2(m && m->lautestes < stilleSchwelle,
             qPrintable(u"muted: silence while the player reports Playing: "_qs + (m ? m->text() : u"nothing recorded"_qs)));
    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS, muted: "_qs + fehler));
}

// Resume: a long title quit at 30 s comes back at 30 s, paused, and plays on from there.
void TestEnde::fortsetzenWoEsEndete()
{
    const QString buecher = m_tmp.path() + u"/Hörbücher"_qs;
    QVERIFY(Musikordner::lege(buecher + u"/Kapitel 1.wav"_qs,
                              Musikordner::sinusWav(60, 330, tonAmplitude, "Kapitel 1", "Sprecher")));
    const QString heim = neuesHeim();
    QString fehler;
    QVERIFY2(starte(u"Hörbuch"_qs, heim, {u"KLANGOR_AUTOSTART=1"_qs}, &fehler, buecher),
             qPrintable(u"starting Klangor on a folder with a long title: "_qs + fehler));
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Kapitel 1"_qs
              && m_fern.metadaten().contains(u"mpris:length"_qs),
          startFristMs, "the long title plays");
    PLAYERCTL(spulen, u"position"_qs, u"30"_qs);
    WARTE(m_fern.position() >= 30.0 && m_fern.position() < 31.5, 5000, "the title stands at 30 s");
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS at 30 s: "_qs + fehler));

    QVERIFY2(starte(u"Hörbuch, wieder"_qs, heim, {}, &fehler, buecher),
             qPrintable(u"starting Klangor again in the same home: "_qs + fehler));
    WARTE(m_fern.titel() == u"Kapitel 1"_qs && std::abs(m_fern.position() - 30.5) <= 1.5, startFristMs,
          "the title comes back at the position it had at the end");
    // Loaded where it stood, so Play goes on from there: Paused, not Stopped.
    QVERIFY2(m_fern.status() == u"Paused"_qs, qPrintable(m_fern.zustand()));
    const double gemerkt = m_fern.position();
    qInfo("restored at %.2f s", gemerkt);
    const auto still = m_aufnahme.miss(500);
    QVERIFY2(still && still->lautestes < stilleSchwelle,
             qPrintable(u"silent until Play: "_qs + (still ? still->text() : u"nothing recorded"_qs)));

    PLAYERCTL(spiel, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs, 5000, "playerctl play: the restored title plays");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the restored title sounds");
    WARTE(m_fern.position() > gemerkt + 0.5, 5000, "the position moves on from where it was");
    QVERIFY2(m_fern.position() < gemerkt + 4.0,
             qPrintable(QStringLiteral("Play goes on from %1 s, not from elsewhere: now %2")
                            .arg(gemerkt)
                            .arg(m_fern.zustand())));
    const auto m = m_aufnahme.miss(1000);
    QVERIFY2(m && std::abs(m->frequenz - 330) <= 330 * 0.02,
             qPrintable(u"the sound is the long title's 330 Hz: "_qs + (m ? m->text() : u"nothing recorded"_qs)));
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS after resuming: "_qs + fehler));
}

void TestEnde::musikordnerUnveraendert()
{
    const QMap<QString, QByteArray> jetzt = Musikordner::fingerabdruck(m_wurzel);
    QStringList anders;
    for (auto it = m_abdruck.cbegin(); it != m_abdruck.cend(); ++it) {
        if (!jetzt.contains(it.key()))
            anders.append(u"gone: "_qs + it.key());
        else if (jetzt.value(it.key()) != it.value())
            anders.append(u"changed: "_qs + it.key());
    }
    for (auto it = jetzt.cbegin(); it != jetzt.cend(); ++it) {
        if (!m_abdruck.contains(it.key()))
            anders.append(u"new: "_qs + it.key());
    }
    QVERIFY2(anders.isEmpty(), qPrintable(u"the music folder is exactly as it was: "_qs + anders.join(u"; ")));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TestEnde test;
    int status = QTest::qExec(&test, argc, argv);
    // The Wayland desktop has checks of its own besides.
    if (Programm::aufWayland())
        status |= pruefeWayland(argc, argv);
    return status;
}

#include "ende.moc"
