// The steps on what outlives a run: the state saved at quit, restored at the next start, and
// playback going on where it ended.

#include "EndeTest.h"

// These steps drive a running Klangor over MPRIS and playerctl and check what a quit leaves
// behind, both in its files and in its next start. The first picks a list, loop mode and volume,
// quits, then reads the tag cache and settings from the home m_heimEins. The second starts in that
// same home and expects exactly those values, so it depends on the first having run before it. The
// third stands apart, with its own home and music folder, and quits in mid-title. Recorded sound
// is checked beside what MPRIS reports, since a status alone does not show that anything is heard.
void TestEnde::beendenSichertZustand()
{
    KLANGOR_LAEUFT();
    const Listen l = listen(0, 100, false);
    // The names and ids run in parallel, so the index found here also picks the id. A missing list
    // gives -1 and has to stop the step before ids.at() is reached.
    const qsizetype alpha = l.namen.indexOf(listeAlpha);
    QVERIFY2(alpha >= 0, qPrintable(l.namen.join(u", ") + l.fehler));
    QDBusMessage a = m_fern.ruf(Fernsteuerung::listen, u"ActivatePlaylist"_qs, {QVariant::fromValue(l.ids.at(alpha))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    WARTE(m_fern.album() == listeAlpha && m_fern.titel() == u"Zweiter Sinus"_qs && m_fern.status() == u"Playing"_qs,
          5000, "ActivatePlaylist: the list's first title plays");
    // setze returns the error text, so an empty string means the property was set.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Playlist"_qs), QString());
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"Volume"_qs, 0.8), QString());

    QString fehler;
    qint64 dauer = 0;
    QVERIFY2(beende(&fehler, &dauer), qPrintable(u"Quit over MPRIS: "_qs + fehler));
    qInfo("Quit took %lld ms", dauer);

    QFile cache(m_heimEins + u"/.cache/Klangor/Klangor/tags.json"_qs);
    QVERIFY2(cache.open(QIODevice::ReadOnly), qPrintable(u"the tag cache is written: "_qs + cache.fileName()));
    QJsonParseError jsonFehler;
    // Broken JSON also ends up as an empty object here; the parse error checked next tells it
    // apart from a cache that merely lacks entries.
    const QJsonObject tags = QJsonDocument::fromJson(cache.readAll(), &jsonFehler).object();
    QVERIFY2(jsonFehler.error == QJsonParseError::NoError, qPrintable(jsonFehler.errorString()));
    for (const int i : {0, 1, 12}) {
        const Titel& t = alleTitel.at(i);
        const QJsonArray paar = tags.value(pfad(t.datei)).toArray();
        // The order counts: artist first, then title. A path missing from the cache yields an
        // empty array and fails here too.
        QVERIFY2(paar == QJsonArray({t.interpret, t.titel}),
                 qPrintable(u"tags.json holds artist and title of "_qs + t.datei + u": "_qs
                            + QString::fromUtf8(QJsonDocument(paar).toJson(QJsonDocument::Compact))));
    }

    const QString conf = m_heimEins + u"/.config/Klangor/Klangor.conf"_qs;
    QVERIFY2(QFileInfo::exists(conf), qPrintable(u"the settings are written: "_qs + conf));
    // Opening the file by its path reads the settings in the test home, not those belonging to the
    // test program itself.
    QSettings einstellungen(conf, QSettings::IniFormat);
    QCOMPARE(einstellungen.value(u"ordner"_qs).toString(), listeAlpha);
    // The settings keep the file name, while MPRIS reports the tag: A-Seite.wav is the title shown
    // as "Zweiter Sinus".
    QCOMPARE(einstellungen.value(u"titel"_qs).toString(), u"A-Seite.wav"_qs);
    QCOMPARE(einstellungen.value(u"lautstaerke"_qs).toDouble(), 0.8);
    // The loop mode is stored as a number; the "Playlist" set above is 1.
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
    // An unreadable position is NaN, so it fails here instead of passing as zero.
    QCOMPARE(m_fern.position(), 0.0);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"LoopStatus"_qs).toString(), u"Playlist"_qs);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Shuffle"_qs).toBool(), false);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble(), 0.8);
    QString bild;
    // pruefeBild returns an empty text when the picture is fine. Its result is kept outside the
    // lambda so that a timeout reports what the last try found.
    QVERIFY2(QTest::qWaitFor([&] {
                 bild = pruefeBild(m_fern.metadaten().value(u"mpris:artUrl"_qs).toString(), u"restored title"_qs, false);
                 return bild.isEmpty();
             }, 3000),
             qPrintable(bild));
    // The foreign title is remembered too.
    QCOMPARE(listen(0, 100, false).namen, listenDerBibliothek + QStringList{listeFremde});

    // The loudest value is compared, not the median, so even a short burst of sound fails the
    // step.
    const auto still = m_aufnahme.miss(1000);
    QVERIFY2(still && still->lautestes < stilleSchwelle,
             qPrintable(u"silent after a start without autostart: "_qs + (still ? still->text() : u"nothing recorded"_qs)));

    PLAYERCTL(spiel, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Zweiter Sinus"_qs, 5000,
          "playerctl play: the restored title plays");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the restored title sounds");
    // Without a measured full level there is nothing to divide by, and the ratio is left
    // unchecked.
    if (m_vollPegel > 0) {
        const auto m = m_aufnahme.miss(1000);
        QVERIFY2(m, "one second at the restored volume recorded");
        qInfo().noquote() << "restored Volume 0.8:" << m->text() << "— ratio to full" << m->median / m_vollPegel;
        // The ratio may lie between 0.72 and 0.88: a median of 0.4 against a full level of 0.5
        // gives 0.8 and passes.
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

// Resume: a long title quit at 30 s comes back at 30 s, paused, and plays on from there.
void TestEnde::fortsetzenWoEsEndete()
{
    const QString buecher = m_tmp.path() + u"/Hörbücher"_qs;
    // Sixty seconds leave about half the title after the seek to 30 s, so the later checks do not
    // run into its end.
    QVERIFY(Musikordner::lege(buecher + u"/Kapitel 1.wav"_qs,
                              Musikordner::sinusWav(60, 330, tonAmplitude, "Kapitel 1", "Sprecher")));
    const QString heim = neuesHeim();
    QString fehler;
    QVERIFY2(starte(u"Hörbuch"_qs, heim, {u"KLANGOR_AUTOSTART=1"_qs}, &fehler, buecher),
             qPrintable(u"starting Klangor on a folder with a long title: "_qs + fehler));
    // The length is awaited too, so that the seek goes to a title whose duration is already known.
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Kapitel 1"_qs
              && m_fern.metadaten().contains(u"mpris:length"_qs),
          startFristMs, "the long title plays");
    PLAYERCTL(spulen, u"position"_qs, u"30"_qs);
    // Playback runs on after the seek, hence a window instead of exactly 30.
    WARTE(m_fern.position() >= 30.0 && m_fern.position() < 31.5, 5000, "the title stands at 30 s");
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS at 30 s: "_qs + fehler));

    QVERIFY2(starte(u"Hörbuch, wieder"_qs, heim, {}, &fehler, buecher),
             qPrintable(u"starting Klangor again in the same home: "_qs + fehler));
    // Accepts 29.0 to 32.0 s: quitting at 31.2 s is 0.7 off and passes, while a start from zero is
    // 30.5 off and fails.
    WARTE(m_fern.titel() == u"Kapitel 1"_qs && std::abs(m_fern.position() - 30.5) <= 1.5, startFristMs,
          "the title comes back at the position it had at the end");
    // Loaded where it stood, so Play goes on from there: Paused, not Stopped.
    QVERIFY2(m_fern.status() == u"Paused"_qs, qPrintable(m_fern.zustand()));
    // Taken while paused, this is the baseline for both position checks after Play.
    const double gemerkt = m_fern.position();
    qInfo("restored at %.2f s", gemerkt);
    const auto still = m_aufnahme.miss(500);
    QVERIFY2(still && still->lautestes < stilleSchwelle,
             qPrintable(u"silent until Play: "_qs + (still ? still->text() : u"nothing recorded"_qs)));

    PLAYERCTL(spiel, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs, 5000, "playerctl play: the restored title plays");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the restored title sounds");
    WARTE(m_fern.position() > gemerkt + 0.5, 5000, "the position moves on from where it was");
    // With 30.4 s remembered, the position must first pass 30.9 and then still be below 34.4,
    // which rules out a jump ahead.
    QVERIFY2(m_fern.position() < gemerkt + 4.0,
             qPrintable(QStringLiteral("Play goes on from %1 s, not from elsewhere: now %2")
                            .arg(gemerkt)
                            .arg(m_fern.zustand())));
    const auto m = m_aufnahme.miss(1000);
    // Two percent of 330 is 6.6 Hz, so 323.4 to 336.6 Hz passes.
    QVERIFY2(m && std::abs(m->frequenz - 330) <= 330 * 0.02,
             qPrintable(u"the sound is the long title's 330 Hz: "_qs + (m ? m->text() : u"nothing recorded"_qs)));
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS after resuming: "_qs + fehler));
}
