// The real program from the outside, on a private desktop (tools/klangwelt.sh): a music folder made
// here, the built `klangor` started on it in homes of its own, driven and watched the way a desktop
// does (playerctl and QtDBus on the session bus), and its sound recorded from the sound server's
// null sink. The functions run in order against one running program and build on each other;
// restoring after a restart and the silent start run as programs of their own.

#include "EndeTest.h"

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
        // Its lyrics beside it, the extension in capitals.
        {u"Alpha Liste/Coda - Ohne Etikett.LRC"_qs, liedtextLrc},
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
        {u"Delta Offen/01 Vorbis.ogg"_qs, inhalt(daten(u"tags.ogg"_qs))},
        {u"Delta Offen/02 Altes Bild.ogg"_qs, inhalt(daten(u"coverart.ogg"_qs))},
        {u"Delta Offen/03 Opus.opus"_qs, inhalt(daten(u"tags.opus"_qs))},
        {u"Delta Offen/04 Speex.spx"_qs, inhalt(daten(u"tags.spx"_qs))},
        {u"Delta Offen/05 Ogg-FLAC.oga"_qs, inhalt(daten(u"flac.oga"_qs))},
        {u"Delta Offen/06 WavPack.wv"_qs, inhalt(daten(u"tags.wv"_qs))},
        {u"Delta Offen/07 Musepack.mpc"_qs, inhalt(daten(u"tags.mpc"_qs))},
        {u"Delta Offen/08 WMA.wma"_qs, inhalt(daten(u"tags.wma"_qs))},
        {u"Delta Offen/09 TTA.tta"_qs, inhalt(daten(u"tags.tta"_qs))},
        {u"Delta Offen/10 Hörbuch.m4b"_qs, inhalt(daten(u"tags.m4b"_qs))},
        {u"Delta Offen/11 ALAC.m4a"_qs, inhalt(daten(u"alac.m4a"_qs))},
        {u"Delta Offen/12 Vorbis als MP3.mp3"_qs, inhalt(daten(u"tags.ogg"_qs))},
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
    // Every file and every folder (three lists, the nested one, Jingles, the hidden one, the empty one).
    QCOMPARE(m_abdruck.size(), dateien.size() + 7);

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
