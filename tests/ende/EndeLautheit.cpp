// Loudness levelling at the sink: a list of titles whose gains differ, played in order (album gains)
// and shuffled (title gains), one title without gain tags, a change of shuffle while a title plays
// and in a pause (the level glides, no click, and stays after a seek) and the join of two titles at
// different gains (no gap, the new level from the new title's first moment).

#include "EndeTest.h"

#include "gemeinsam/Id3.h"

#include <QtEndian>

namespace {

const QString listeLautheit = QStringLiteral("Platte");

struct Gains
{
    QByteArray titel, titelSpitze, album, albumSpitze;
};

// A made tone with an ID3v2.4 tag of ReplayGain TXXX frames in an "id3 " chunk behind its audio, as
// taggers write it into WAV files.
QByteArray mitGains(QByteArray wav, const Gains& g)
{
    QList<std::pair<QByteArray, QString>> rahmen;
    const std::pair<QByteArray, QByteArray> werte[] = {{"REPLAYGAIN_TRACK_GAIN", g.titel},
                                                       {"REPLAYGAIN_TRACK_PEAK", g.titelSpitze},
                                                       {"REPLAYGAIN_ALBUM_GAIN", g.album},
                                                       {"REPLAYGAIN_ALBUM_PEAK", g.albumSpitze}};
    for (const auto& [name, wert] : werte) // a TXXX frame: its description, a zero, its value
        rahmen.append({"TXXX", QString::fromLatin1(name + '\0' + wert)});
    QByteArray tag = mitId3(rahmen, {});
    if (tag.size() % 2)
        tag += '\0';
    QByteArray laenge(4, '\0');
    qToLittleEndian(quint32(tag.size()), laenge.data());
    wav += "id3 " + laenge + tag;
    qToLittleEndian(quint32(wav.size() - 8), wav.data() + 4);
    return wav;
}

double db(double verhaeltnis)
{
    return 20 * std::log10(verhaeltnis);
}

} // namespace

void TestEnde::lautheitAngleichen()
{
    const QString musik = m_tmp.path() + u"/Lautheit"_qs;
    const QString liste = musik + u'/' + listeLautheit;
    const double sekunden = 9;
    QVERIFY(Musikordner::lege(liste + u"/1 Laut.wav"_qs,
                              mitGains(Musikordner::sinusWav(sekunden, 330, tonAmplitude, "Laut"),
                                       {"-6.00 dB", "0.500000", "-2.00 dB", "0.500000"})));
    QVERIFY(Musikordner::lege(liste + u"/2 Leise.wav"_qs,
                              mitGains(Musikordner::sinusWav(sekunden, 440, tonAmplitude, "Leise"),
                                       {"-10.00 dB", "0.500000", "-2.00 dB", "0.500000"})));
    QVERIFY(Musikordner::lege(liste + u"/3 Ohne.wav"_qs, Musikordner::sinusWav(sekunden, 550, tonAmplitude, "Ohne Gain")));
    // The level of a made tone at full volume and no gain, as this sink gives it.
    const double voll = m_vollPegel > 0 ? m_vollPegel : Musikordner::sinusRms(tonAmplitude);

    QString fehler;
    QVERIFY2(starte(u"Lautheit"_qs, neuesHeim(), {u"KLANGOR_AUTOSTART=1"_qs}, &fehler, musik),
             qPrintable(u"starting Klangor on the loudness list: "_qs + fehler));
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Shuffle"_qs).toBool(), false);

    // The level of `titel` as it plays now: its RMS within 0.5 dB of the full level plus `gain`.
    auto pruefe = [&](const QString& titel, double hz, double gain, const char* wann) {
        const auto m = m_aufnahme.miss(800);
        const QString text = QStringLiteral("%1, %2: expected %3 dB, %4")
                                 .arg(titel, QLatin1String(wann))
                                 .arg(gain, 0, 'f', 2)
                                 .arg(m ? QStringLiteral("measured %1 dB (%2)").arg(db(m->median / voll), 0, 'f', 2).arg(m->text())
                                        : u"nothing recorded"_qs);
        qInfo().noquote() << text;
        QVERIFY2(m && std::abs(m->frequenz - hz) <= hz * 0.03, qPrintable(u"the title's own tone: "_qs + text));
        QVERIFY2(std::abs(db(m->median / voll) - gain) <= 0.5, qPrintable(text));
    };

    // In order: every title of the album at the album's gain.
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Laut"_qs && m_fern.position() > 0.5, startFristMs,
          "the first title of the list plays");
    pruefe(u"Laut"_qs, 330, -2.0, "in order");
    if (QTest::currentTestFailed())
        return;

    // Shuffle on while it plays: from its album gain to its title gain, gliding.
    m_aufnahme.behalteProben(true);
    QTest::qWait(300);
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"Shuffle"_qs, true), QString());
    // The level glides 4 dB at 5 dB a second, behind what the engine holds in its output buffer.
    QTest::qWait(2000);
    const Naht gleiten = untersucheNaht(m_aufnahme.proben(), 330);
    m_aufnahme.behalteProben(false);
    qInfo().noquote() << "shuffle switched on while playing:" << gleiten.text();
    QVERIFY2(gleiten.stilleProben <= qsizetype(Aufnahme::abtastrate * 20 / 1000),
             qPrintable(u"no gap as shuffle changes the level: "_qs + gleiten.text()));
    QVERIFY2(gleiten.groessterSchritt <= 1.25 * gleiten.eigenerSchritt + 4,
             qPrintable(u"no step in the waveform as shuffle changes the level: "_qs + gleiten.text()));
    QCOMPARE(m_fern.titel(), u"Laut"_qs);
    pruefe(u"Laut"_qs, 330, -6.0, "shuffled");
    if (QTest::currentTestFailed())
        return;
    // A seek keeps the level it changed to.
    PLAYERCTL(spulen, u"position"_qs, u"1"_qs);
    WARTE(m_fern.position() < 2.5, 5000, "the title jumps back to 1 s");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound after the seek");
    pruefe(u"Laut"_qs, 330, -6.0, "shuffled, after a seek");
    if (QTest::currentTestFailed())
        return;

    // In order again, to its end and on into the next titles, joined without a gap.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"Shuffle"_qs, false), QString());
    WARTE(m_fern.titel() == u"Leise"_qs && m_fern.position() > 0.5, 10000, "in order the second title follows");
    pruefe(u"Leise"_qs, 440, -2.0, "in order");
    if (QTest::currentTestFailed())
        return;
    // Shuffle switched on while paused: the level glides to the title gain once it plays again.
    PLAYERCTL(pause, u"pause"_qs);
    WARTE(m_fern.status() == u"Paused"_qs, 3000, "the second title pauses");
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"Shuffle"_qs, true), QString());
    m_aufnahme.behalteProben(true);
    PLAYERCTL(spiel, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs, 3000, "the second title plays again");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound after the pause");
    QTest::qWait(2500); // 8 dB to glide
    // From a tenth of a second after its sound came back (the recording began in the pause, and the
    // engine stops and starts its output without a fade of its own): the glide comes later, from
    // behind what the engine held in its output buffer.
    const QList<qint16> nachPause = m_aufnahme.proben();
    m_aufnahme.behalteProben(false);
    const qsizetype klangAb = std::find_if(nachPause.cbegin(), nachPause.cend(),
                                           [](qint16 p) { return std::abs(p) > klangSchwelle; })
                              - nachPause.cbegin();
    const Naht geglitten = untersucheNaht(nachPause.mid(klangAb + Aufnahme::abtastrate / 10), 440);
    qInfo().noquote() << "shuffle switched on while paused, then playing:" << geglitten.text();
    QVERIFY2(geglitten.groessterSchritt <= 1.25 * geglitten.eigenerSchritt + 4,
             qPrintable(u"no step in the waveform as the level changed in the pause is reached: "_qs + geglitten.text()));
    pruefe(u"Leise"_qs, 440, -10.0, "shuffled after the pause");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"Shuffle"_qs, false), QString());
    QTest::qWait(1000);
    // Across the join from -2 dB to the untagged title's 0 dB: the windows just before and after it
    // sound at each title's own level, none is silent.
    m_aufnahme.markiere();
    WARTE(m_fern.titel() == u"Ohne Gain"_qs && m_fern.position() > 1.0, 12000, "the untagged title follows");
    const QList<Aufnahme::Fenster> fenster = m_aufnahme.fenster();
    // Rising zero crossings in 50 ms: 22 for 440 Hz, 27 or 28 for 550 Hz.
    qsizetype naht = -1;
    for (qsizetype i = 0; i + 1 < fenster.size() && naht < 0; ++i)
        if (fenster.at(i).aufwaerts >= 26 && fenster.at(i + 1).aufwaerts >= 26)
            naht = i;
    QVERIFY2(naht > 6 && naht + 7 < fenster.size(), qPrintable(QStringLiteral("the join recorded: at window %1 of %2")
                                                                   .arg(naht)
                                                                   .arg(fenster.size())));
    QString stufen;
    for (qsizetype i = naht - 6; i < naht + 7; ++i)
        stufen += QStringLiteral("%1 dB/%2  ").arg(db(fenster.at(i).rms / voll), 0, 'f', 2).arg(fenster.at(i).aufwaerts);
    qInfo().noquote() << "join of -2 dB and 0 dB, window by window:" << stufen;
    for (qsizetype i = naht - 6; i < naht + 7; ++i) {
        // The window holding the join mixes both.
        if (i == naht - 1 || i == naht)
            continue;
        const double erwartet = i < naht ? -2.0 : 0.0;
        QVERIFY2(std::abs(db(fenster.at(i).rms / voll) - erwartet) <= 0.5,
                 qPrintable(QStringLiteral("window %1 of the join at %2 dB: %3").arg(i - naht).arg(erwartet).arg(stufen)));
    }
    for (qsizetype i = naht - 1; i <= naht; ++i)
        QVERIFY2(fenster.at(i).rms > 0.5 * voll * std::pow(10, -2.0 / 20), qPrintable(u"no gap at the join: "_qs + stufen));
    pruefe(u"Ohne Gain"_qs, 550, 0.0, "in order, without gain tags");
    if (QTest::currentTestFailed())
        return;

    // Shuffled: each title at its own gain, the untagged one at its own level.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"Shuffle"_qs, true), QString());
    pruefe(u"Ohne Gain"_qs, 550, 0.0, "shuffled, without gain tags");
    QStringList gehoert;
    for (int i = 0; i < 2 && !QTest::currentTestFailed(); ++i) {
        const QString vorher = m_fern.titel();
        PLAYERCTL(weiter, u"next"_qs);
        WARTE(m_fern.titel() != vorher && m_fern.status() == u"Playing"_qs && m_fern.position() > 0.5, 5000,
              "shuffled: the next title plays");
        const QString t = m_fern.titel();
        gehoert.append(t);
        if (t == u"Laut"_qs)
            pruefe(t, 330, -6.0, "shuffled");
        else if (t == u"Leise"_qs)
            pruefe(t, 440, -10.0, "shuffled");
        else
            pruefe(t, 550, 0.0, "shuffled, without gain tags");
    }
    qInfo().noquote() << "shuffled:" << gehoert.join(u", "_qs);
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS after the loudness list: "_qs + fehler));
}
