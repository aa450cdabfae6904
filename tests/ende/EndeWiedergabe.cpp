// The steps that listen: sound at the sink, pause, volume, seeking, skipping, each format, the
// end of a list, the gapless cut, the silent start.

#include "EndeTest.h"

// The steps judge the program from outside in two ways: m_fern reads and drives the player over
// D-Bus, and m_aufnahme records what the sink gives out. A step usually sends a command, waits
// until the desktop sees the new state, and only then measures sound or position, because bus and
// sound do not change at the same instant. Steps share one running program and inherit its title,
// volume and loop mode, so settings such as volume and LoopStatus are put back after use. Failed
// checks return from the step at once. stummBleibtStill differs: it starts and ends a program of
// its own.
void TestEnde::ersterTitelSpielt()
{
    KLANGOR_LAEUFT();
    // The first list is "Alle Titel", and its first title the root's own.
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Erster Sinus"_qs, startFristMs,
          "autostart: the first title plays");
    // The macro declares two names in this scope, `status` and `statusArgumente`, so a name can be
    // used once per block. It fails the step when playerctl exits with a code other than 0.
    PLAYERCTL(status, u"status"_qs);
    QVERIFY2(status.text == u"Playing"_qs, qPrintable(u"playerctl sees it playing: "_qs + status.beschreibung(statusArgumente)));

    // The duration is read after playback starts, the artwork file written in the background.
    WARTE(m_fern.metadaten().contains(u"mpris:length"_qs) && m_fern.metadaten().contains(u"mpris:artUrl"_qs), 5000,
          "the first title's length and artwork are published");
    QString signatur;
    const QVariant roh = m_fern.eigenschaft(Fernsteuerung::spieler, u"Metadata"_qs, &signatur);
    QCOMPARE(signatur, u"a{sv}"_qs);
    // The property arrives as a still marshalled QDBusArgument. The cast unpacks only the outer
    // a{sv}, so the D-Bus type of each value can still be checked below.
    const QVariantMap m = qdbus_cast<QVariantMap>(roh.value<QDBusArgument>());
    // Clients read these values by type: a track id sent as a string instead of an object path, or
    // an artist as a single string instead of a list, would fail here although its text looked
    // right.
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
    // The album told to the desktop is the name of the list being played. Later steps rely on it
    // to tell which list a title plays in.
    QCOMPARE(m.value(u"xesam:album"_qs).toString(), listeAlle);
    const qlonglong laenge = m.value(u"mpris:length"_qs).toLongLong();
    // MPRIS counts in microseconds: 40 s is 40'000'000, and the tolerance of 50'000 is 50 ms.
    QVERIFY2(std::abs(laenge - 40'000'000) <= 50'000, qPrintable(QStringLiteral("length 40 s, got %1 µs").arg(laenge)));
    // pruefeBild answers with an error text, empty when the picture is right. The last argument is
    // false because this title has no embedded cover, and yet artwork is expected for it.
    const QString bild = pruefeBild(m.value(u"mpris:artUrl"_qs).toString(), u"first title"_qs, false);
    QVERIFY2(bild.isEmpty(), qPrintable(bild));

    PLAYERCTL(anzeige, u"metadata"_qs, u"--format"_qs,
              u"{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}"_qs);
    // The length is the value just read over D-Bus, not a fixed 40'000'000, so the text can be
    // compared exactly even if the length is a few milliseconds off.
    QCOMPARE(anzeige.text, u"Erster Sinus|Klangwelt-Interpret|Alle Titel|%1"_qs.arg(laenge));

    // Two readings are needed: a single position above zero would not show that it moves.
    const double vorher = m_fern.position();
    WARTE(m_fern.position() > vorher + 0.5, 3000, "the position moves on while playing");
}

// Waits for sound first and measures afterwards, so that the silence before the output starts does
// not pull the measured second down. Level and frequency together show that it is the file's tone
// at the file's loudness.
void TestEnde::klangKommtHeraus()
{
    KLANGOR_LAEUFT();
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 5000),
             qPrintable(u"sound comes out of the sink while the first title plays — only silence recorded; "_qs
                        + m_fern.zustand()));
    const auto m = m_aufnahme.miss(1000);
    QVERIFY2(m, "one second of sound recorded");
    // Stored before the checks that follow, so the level is kept even when one of them ends the
    // step.
    m_vollPegel = m->median;
    qInfo().noquote() << "full volume:" << m->text();
    const double erwartet = Musikordner::sinusRms(tonAmplitude);
    // A sine that peaks at half of 32767 has an RMS of about 11585, so ten percent allows about
    // 1160 either way.
    QVERIFY2(std::abs(m->median - erwartet) <= 0.1 * erwartet,
             qPrintable(QStringLiteral("at full volume the file's level comes out: expected RMS %1, measured %2")
                            .arg(erwartet, 0, 'f', 1)
                            .arg(m->text())));
    // Two percent of 440 Hz is 8.8 Hz: 431.2 to 448.8 Hz pass.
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
    // Must stand before the kill below. An unset or unreadable KLANGWELT_PID turns into 0, and
    // kill with 0 signals the caller's whole process group; negative numbers address process
    // groups as well.
    QVERIFY2(!standDatei.isEmpty() && welt > 0, "the private desktop can restart its sound server (tools/klangwelt.sh)");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound before the sound server restarts");
    // Read before the signal: the change of this content is the sign that the server is back, and
    // a value read afterwards could already be the new one, leaving the wait below without a
    // change to see.
    const QByteArray vorher = inhalt(standDatei).trimmed();
    // The recording is a client of the server too: it ends with it and starts again.
    m_aufnahme.beende();
    QVERIFY(::kill(welt, SIGUSR1) == 0);
    WARTE(inhalt(standDatei).trimmed() != vorher, 40000, "the sound server is back");
    // Starts once the server has answered, so the time logged below leaves out the restart itself.
    QElapsedTimer seitServer;
    seitServer.start();
    QString fehler;
    // The ".monitor" source of a sink delivers what is played into that sink.
    QVERIFY2(m_aufnahme.starte(qEnvironmentVariable("KLANGWELT_SENKE") + u".monitor"_qs, &fehler),
             qPrintable(u"recording the new server's sink: "_qs + fehler));
    // Checked again because the program could have ended along with the server; the failure then
    // names that instead of a missing sound.
    KLANGOR_LAEUFT();
    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 8000),
             qPrintable(u"the sound comes back by itself after the sound server restarted — only silence; "_qs
                        + m_fern.zustand()));
    qInfo("sound back %lld ms after the sound server answered again", seitServer.elapsed());
    // Sound alone would not prove that the title goes on, so its frequency is measured again.
    const auto m = m_aufnahme.miss(1000);
    QVERIFY2(m && std::abs(m->frequenz - 440) <= 440 * 0.02,
             qPrintable(u"it is the title's tone again: "_qs + (m ? m->text() : u"nothing recorded"_qs)));
    QCOMPARE(m_fern.titel(), u"Erster Sinus"_qs);
}

// Compares three readings of the position: one when the sound has stopped, one after a second of
// recording, one after playing again. The first is the reference for both standing still and
// resuming.
void TestEnde::pauseIstStillUndWeiterKlingt()
{
    KLANGOR_LAEUFT();
    PLAYERCTL(pause, u"pause"_qs);
    WARTE(m_fern.status() == u"Paused"_qs, 3000, "playerctl pause: the player reports Paused");
    PLAYERCTL(status, u"status"_qs);
    QCOMPARE(status.text, u"Paused"_qs);
    // The status changes on the bus while sound already handed over may still be on its way.
    // Waiting here keeps that remainder out of the silent second measured below.
    QVERIFY2(m_aufnahme.warteAufStille(stilleSchwelle, 3000),
             qPrintable(u"pause: the sound stops — still sounding; "_qs + m_fern.zustand()));
    const double vorher = m_fern.position();
    const auto m = m_aufnahme.miss(1000);
    QVERIFY2(m, "one second recorded while paused");
    // Uses the loudest value, not the median as for the level: a short burst in an otherwise
    // silent second would vanish in a median.
    QVERIFY2(m->lautestes < stilleSchwelle, qPrintable(u"silent for a whole second while paused: "_qs + m->text()));
    // Recording took about a second, so a position that went on would be off by far more than 0.05
    // s.
    QVERIFY2(std::abs(m_fern.position() - vorher) < 0.05,
             qPrintable(QStringLiteral("the position stands while paused: %1 s, then %2 s").arg(vorher).arg(m_fern.position())));

    PLAYERCTL(spiel, u"play"_qs);
    WARTE(m_fern.status() == u"Playing"_qs, 3000, "playerctl play: the player reports Playing");
    QCOMPARE(m_fern.titel(), u"Erster Sinus"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000),
             qPrintable(u"play after pause: the sound comes back; "_qs + m_fern.zustand()));
    const double jetzt = m_fern.position();
    // The position already moves again while the status and the sound are awaited; 1.5 s leaves
    // room for that, but not for a restart from a point well into the title.
    QVERIFY2(std::abs(jetzt - vorher) < 1.5,
             qPrintable(QStringLiteral("play resumes where it paused (%1 s), not elsewhere: %2 s").arg(vorher).arg(jetzt)));
}

// Measures the level before and after the change in the same way and judges the ratio, so the
// absolute loudness of the recording does not matter.
void TestEnde::lautstaerkeHalbiertDieAmplitude()
{
    KLANGOR_LAEUFT();
    QString signatur;
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs, &signatur).toDouble(), 1.0);
    QCOMPARE(signatur, u"d"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound before the volume change");
    // Taken anew rather than from m_vollPegel, so both halves of the ratio come from the same
    // step.
    const auto voll = m_aufnahme.miss(1000);
    QVERIFY2(voll && voll->median > klangSchwelle, "one second at full volume recorded");

    const QString fehler = m_fern.setze(Fernsteuerung::spieler, u"Volume"_qs, 0.5);
    QVERIFY2(fehler.isEmpty(), qPrintable(u"setting Volume 0.5 over D-Bus: "_qs + fehler));
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble(), 0.5);
    PLAYERCTL(gelesen, u"volume"_qs);
    QCOMPARE(gelesen.text.toDouble(), 0.5);
    // The limit lies midway between full and half. With a full RMS of 11585 the wait ends below
    // about 8689, so the next measurement does not begin while the old level still arrives.
    QVERIFY2(m_aufnahme.warteAufPegel([&](double rms) { return rms < 0.75 * voll->median; }, 3000),
             qPrintable(u"Volume 0.5: the sound gets quieter — still at "_qs + voll->text()));
    const auto halb = m_aufnahme.miss(1000);
    QVERIFY2(halb, "one second at half volume recorded");
    const double verhaeltnis = halb->median / voll->median;
    qInfo().noquote() << "Volume 0.5:" << halb->text() << "— ratio to full" << verhaeltnis;
    // Ratios from 0.45 to 0.55 pass, so Volume has to act linearly on the amplitude: a cubic curve
    // would give 0.125 at 0.5.
    QVERIFY2(std::abs(verhaeltnis - 0.5) <= 0.05,
             qPrintable(QStringLiteral("Volume 0.5 halves the amplitude (within 10 %): ratio %1; full %2; half %3")
                            .arg(verhaeltnis, 0, 'f', 3)
                            .arg(voll->text(), halb->text())));

    // The steps after this one use the same program and listen against klangSchwelle, so the full
    // volume is put back and its return is heard before the step ends.
    PLAYERCTL(zurueck, u"volume"_qs, u"1.0"_qs);
    WARTE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble() == 1.0, 3000,
          "playerctl volume 1.0: Volume reads 1.0");
    QVERIFY2(m_aufnahme.warteAufPegel([&](double rms) { return rms > 0.9 * voll->median; }, 3000),
             "Volume 1.0: the full level comes back");
}

void TestEnde::spulenVersetztDiePosition()
{
    KLANGOR_LAEUFT();
    // The jumps told so far are counted, so an earlier Seeked signal cannot pass for the answer to
    // this one.
    const qsizetype gesprungenVorher = m_fern.gesprungen().size();
    PLAYERCTL(auf20, u"position"_qs, u"20"_qs);
    // The title plays on while this is polled, so the position is checked against a range: not
    // below the target, and up to 2 s past it.
    WARTE(m_fern.position() >= 20.0 && m_fern.position() < 22.0, 3000, "playerctl position 20: the position is 20 s");
    // The size is compared first: it is greater than an earlier count, hence the list is not empty
    // when constLast reads it. The jump may be off by less than 100 ms.
    WARTE(m_fern.gesprungen().size() > gesprungenVorher
              && std::abs(m_fern.gesprungen().constLast() - 20'000'000) < 100'000,
          3000, "the jump to 20 s is told on the bus (Seeked)");

    // Relative, exactly typed: Seek(x) five seconds back.
    QDBusMessage a = m_fern.ruf(Fernsteuerung::spieler, u"Seek"_qs, {QVariant::fromValue(qlonglong(-5'000'000))});
    // A reply only shows that the call was accepted; whether it took effect is seen from the
    // position below.
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"Seek(x) answered: "_qs + a.errorMessage()));
    // From somewhat over 20 s, five seconds back lands a little over 15 s. The upper bound of 17.5
    // s rules out the position before the call.
    WARTE(m_fern.position() >= 15.0 && m_fern.position() < 17.5, 3000, "Seek -5 s: the position is about 15 s");

    // Absolute on the current track.
    const auto id = m_fern.metadaten().value(u"mpris:trackid"_qs).value<QDBusObjectPath>();
    // Both arguments need their exact types: the track id as an object path, the position as
    // qlonglong, which travels as D-Bus type x. A plain int would be sent as i and not fit the
    // method's signature.
    a = m_fern.ruf(Fernsteuerung::spieler, u"SetPosition"_qs,
                   {QVariant::fromValue(id), QVariant::fromValue(qlonglong(5'000'000))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"SetPosition(o, x) answered: "_qs + a.errorMessage()));
    WARTE(m_fern.position() >= 5.0 && m_fern.position() < 7.5, 3000, "SetPosition 5 s: the position is about 5 s");

    // A position for another track is ignored.
    a = m_fern.ruf(Fernsteuerung::spieler, u"SetPosition"_qs,
                   {QVariant::fromValue(QDBusObjectPath(u"/klangor/kein/titel"_qs)),
                    QVariant::fromValue(qlonglong(30'000'000))});
    // The call for an unknown track is still expected to be answered without an error; only its
    // effect must be missing.
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    // The position was below 7.5 s just before. Had the call been obeyed, it would now be about 30
    // s.
    QVERIFY2(m_fern.position() < 10.0, qPrintable(u"SetPosition for another track id is ignored; "_qs + m_fern.zustand()));

    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound goes on after seeking");
}

void TestEnde::vorUndZurueck()
{
    KLANGOR_LAEUFT();
    // Marks where this step begins in the list of told metadata, so that the check at the end
    // looks only at what next and previous caused.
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
    // The position was at least 10 s before, so a value under 4 s can only come from a jump back;
    // the title compared next shows that it was not a jump to another title.
    WARTE(m_fern.position() < 4.0, 3000, "playerctl previous (10 s into the title): the title starts again");
    QCOMPARE(m_fern.titel(), u"Erster Sinus"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "sound after next and previous");

    // Every Metadata told on the way names one title: its track id, title and length agree.
    const QList<QVariantMap> erzaehlt = m_fern.erzaehlteMetadaten().mid(erzaehltBisher);
    QVERIFY2(erzaehlt.size() >= 2, "next and previous were told in PropertiesChanged");
    // Lengths in seconds by track index: the first title lasts 40 s, the second 20 s.
    const QList<double> laengen{40, 20};
    for (const QVariantMap& m : erzaehlt) {
        const QString id = m.value(u"mpris:trackid"_qs).value<QDBusObjectPath>().path();
        const QString t = m.value(u"xesam:title"_qs).toString();
        const QString text = id + u": \""_qs + t + u"\", length "_qs + m.value(u"mpris:length"_qs).toString();
        QVERIFY2(m.value(u"xesam:album"_qs).toString() == listeAlle, qPrintable(text));
        // The digits after the last "titel" in the track id are the index into alleTitel; the 5
        // skips that word. An id ending in "titel1" gives 1, hence "Zweiter Sinus" with 20 s.
        const int i = id.mid(id.lastIndexOf(u"titel"_qs) + 5).toInt();
        // Only the first two titles were visited, and laengen has no more than two entries, so
        // this must precede the lookups below.
        QVERIFY2(i == 0 || i == 1, qPrintable(text));
        QVERIFY2(t == alleTitel.at(i).titel || t == alleTitel.at(i).ausName, qPrintable(u"title of another track: "_qs + text));
        // Metadata may be told before the length is known. A missing length is accepted, a wrong
        // one is not.
        if (m.contains(u"mpris:length"_qs))
            QVERIFY2(std::abs(m.value(u"mpris:length"_qs).toLongLong() / 1e6 - laengen.at(i)) < 0.1,
                     qPrintable(u"length of another track: "_qs + text));
    }
}

void TestEnde::zufallUndWiederholungLesenSichZurueck()
{
    KLANGOR_LAEUFT();
    const QString titel = m_fern.titel();
    // Off comes last: the steps after this one count on next leading to the following title of the
    // list.
    for (const auto& [wert, an] : {std::pair{u"On"_qs, true}, std::pair{u"Off"_qs, false}}) {
        PLAYERCTL(setzen, u"shuffle"_qs, wert);
        QString signatur;
        // The signature is filled in by the property read on the left, so it has to be compared
        // after it, and is fresh on each poll.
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
    // The answer to this call is left unjudged; what counts is the value read afterwards.
    // "Playlist" was set before, so a fallback to "None" would be noticed as well as the unknown
    // word being taken over.
    m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Immer"_qs);
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"LoopStatus"_qs).toString(), u"Playlist"_qs);
    // Back to "None", which listenendeKlingtAus requires: a repeating list would not come to a
    // stop.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"None"_qs), QString());

    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QCOMPARE(m_fern.titel(), titel);
}

// Lets the title before the broken one run out by itself instead of calling next, so the skip is
// tested as it happens in ordinary listening.
void TestEnde::kaputterTitelWirdUebersprungen()
{
    KLANGOR_LAEUFT();
    PLAYERCTL(vor, u"next"_qs);
    // The length is part of the wait because the jump below is computed from it.
    WARTE(m_fern.titel() == u"Zweiter Sinus"_qs && m_fern.metadaten().contains(u"mpris:length"_qs), 5000,
          "the title before the broken one plays, its length known");
    const QVariantMap m = m_fern.metadaten();
    // One second before the end: for the 20 s title, 20'000'000 − 1'000'000 gives 19'000'000 µs.
    const qlonglong ende = m.value(u"mpris:length"_qs).toLongLong() - 1'000'000;
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::spieler, u"SetPosition"_qs,
                                      {m.value(u"mpris:trackid"_qs), QVariant::fromValue(ende)});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));

    // The title plays to its end, and the broken one comes next.
    QElapsedTimer uhr;
    // The right side runs only once the broken title is seen, so the clock starts at that moment;
    // the comma makes the expression true and the wait ends.
    WARTE(m_fern.titel() == u"B-Kaputt"_qs && (uhr.start(), true), 5000,
          "playing on reaches the broken MP3");
    WARTE(m_fern.titel() == u"Ohne Etikett"_qs && m_fern.status() == u"Playing"_qs, 5000,
          "the broken MP3 is skipped: the next title plays");
    qInfo("broken MP3 skipped after %lld ms", uhr.elapsed());
    // The wait above allows 5 s, the limit here is 3 s: a skip that takes 4 s fails with its
    // measured time rather than as a mere timeout.
    QVERIFY2(uhr.elapsed() <= 3000,
             qPrintable(QStringLiteral("the broken MP3 is skipped within 3 s, took %1 ms").arg(uhr.elapsed())));
    // An untagged file shows the parts of its name.
    QCOMPARE(m_fern.metadaten().value(u"xesam:artist"_qs).toStringList(), QStringList{u"Coda"_qs});
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the title after the broken one sounds");
}

void TestEnde::jedesFormatKlingt()
{
    KLANGOR_LAEUFT();
    spieleJedenTitel(listeBeta);
}

// Ogg Vorbis, Opus, Speex, FLAC in Ogg, WavPack, Musepack, WMA, TTA, M4B, ALAC, and an Ogg Vorbis
// file named .mp3: each plays with its tags and cover, and is heard. (Monkey's Audio has no encoder
// on this system, so no file of it that plays.)
void TestEnde::jedesOffeneFormatKlingt()
{
    KLANGOR_LAEUFT();
    spieleJedenTitel(listeDelta);
}

// Plays the list's titles one after the other: each shows its own title and artist, sound comes out,
// and a title with an embedded cover publishes it.
void TestEnde::spieleJedenTitel(const QString& liste)
{
    const Listen l = listen(0, 100, false);
    // Names and ids share their index, so the position found among the names picks the id to
    // activate. It is -1 when the list is not offered.
    const qsizetype nummer = l.namen.indexOf(liste);
    QVERIFY2(nummer >= 0, qPrintable(u"the list is offered as a playlist: "_qs + l.namen.join(u", ") + l.fehler));
    // Each title repeats while it is checked: the fixtures last one second.
    QCOMPARE(m_fern.setze(Fernsteuerung::spieler, u"LoopStatus"_qs, u"Track"_qs), QString());
    const QDBusMessage a = m_fern.ruf(Fernsteuerung::listen, u"ActivatePlaylist"_qs, {QVariant::fromValue(l.ids.at(nummer))});
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));

    QList<Titel> formate;
    for (const Titel& t : alleTitel) {
        // The slash limits the match to the list's own folder. alleTitel keeps the order of the
        // library, so calling next moves in step with this selection.
        if (t.datei.startsWith(liste + u'/'))
            formate.append(t);
    }
    // With no title selected the loop below would check nothing and the step would pass.
    QVERIFY(!formate.isEmpty());
    for (qsizetype i = 0; i < formate.size(); ++i) {
        const Titel& t = formate.at(i);
        QVERIFY2(QTest::qWaitFor([&] { return m_fern.album() == liste && m_fern.titel() == t.titel
                                              && m_fern.status() == u"Playing"_qs; }, 8000),
                 qPrintable(u"format "_qs + t.datei + u": plays with the title \""_qs + t.titel + u"\"; now "_qs
                            + m_fern.zustand()));
        // A title without an artist publishes none.
        if (t.interpret.isEmpty())
            QVERIFY(!m_fern.metadaten().contains(u"xesam:artist"_qs));
        else
            QCOMPARE(m_fern.metadaten().value(u"xesam:artist"_qs).toStringList(), QStringList{t.interpret});
        // The address tells files apart that carry the same tags, such as "02 Roh.aac" and "07 Mit
        // Bild.mp3", both "Der Titel". It is compared in encoded form: "01 Köln.m4a" ends as
        // "01%20K%C3%B6ln.m4a".
        QCOMPARE(m_fern.metadaten().value(u"xesam:url"_qs).toString(), QUrl::fromLocalFile(pfad(t.datei)).toString(QUrl::FullyEncoded));
        QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 4000),
                 qPrintable(u"format "_qs + t.datei + u": sound comes out; "_qs + m_fern.zustand()));
        if (t.bild) {
            QString bild;
            // Polled because the picture can arrive after the title has started; bild keeps the
            // reason of the latest attempt.
            QVERIFY2(QTest::qWaitFor([&] {
                         bild = pruefeBild(m_fern.metadaten().value(u"mpris:artUrl"_qs).toString(),
                                           u"format "_qs + t.datei, true);
                         return bild.isEmpty();
                     }, 3000),
                     qPrintable(bild));
        }
        // No next after the last title, so the step ends inside the list. With LoopStatus "Track"
        // an explicit next must still move on instead of repeating.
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
    // Guards the access to index 1 below, the list's second title.
    QVERIFY2(titel.size() > 1, "the list's tracks");
    const QDBusMessage gehe = m_fern.ruf(Fernsteuerung::titelliste, u"GoTo"_qs, {QVariant::fromValue(titel.at(1))});
    QVERIFY2(gehe.type() == QDBusMessage::ReplyMessage, qPrintable(gehe.errorMessage()));
    WARTE(m_fern.album() == listeBeta && m_fern.titel() == u"Der Titel"_qs && m_fern.status() == u"Playing"_qs
              && m_fern.metadaten().contains(u"mpris:length"_qs),
          8000, "the raw AAC plays with the title and length the desktop is told");
    QVariantMap m = m_fern.metadaten();
    QCOMPARE(m.value(u"xesam:artist"_qs).toStringList(), QStringList{u"Der Interpret"_qs});
    const double laenge = m.value(u"mpris:length"_qs).toLongLong() / 1e6;
    // Five percent of 8.704 s is about 0.44 s, so roughly 8.27 to 9.14 s pass.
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
    // The target leaves about 2.7 s before the end, so the title does not run out while the
    // position is polled.
    WARTE(m_fern.position() >= 6.0 && m_fern.position() < 8.0, 3000, "SetPosition 6 s in the raw AAC");
    PLAYERCTL(zurueck, u"previous"_qs);
    WARTE(m_fern.position() < 4.0, 3000, "playerctl previous 6 s into the raw AAC: it starts again");
    // The title before would also begin near 0 s; the unchanged title shows that previous
    // restarted this one.
    QCOMPARE(m_fern.titel(), u"Der Titel"_qs);
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 3000), "the raw AAC sounds");
    // Without the pause this short title would run on into the next one.
    PLAYERCTL(pause, u"pause"_qs);
}

// The last title of a list plays to its very end: its tail reaches the sound server before the player
// stops, and the desktop then sees it stopped, ready to play.
void TestEnde::listenendeKlingtAus()
{
    KLANGOR_LAEUFT();
    // With "Track" or "Playlist" the player would start over and not report Stopped at the end.
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"LoopStatus"_qs).toString(), u"None"_qs);
    // Set before the title is opened, so that all of its sound lies after the mark.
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
    // Sixteen windows of 50 ms are 0.8 s of further recording, enough for the tail to come
    // through.
    QVERIFY(QTest::qWaitFor([&] { return m_aufnahme.fenster().size() >= bisher + 16; }, 5000));
    int tief = 0;
    int hoch = 0;
    // A 50 ms window of 440 Hz has 22 rising zero crossings, one of 1760 Hz has 88. Windows with
    // 31 to 69, such as one that holds the change of tone, count for neither, and quiet ones are
    // left out because their crossings say nothing about a tone.
    for (const Aufnahme::Fenster& f : m_aufnahme.fenster()) {
        if (f.rms < klangSchwelle)
            continue;
        if (f.aufwaerts >= 15 && f.aufwaerts <= 30)
            ++tief;
        else if (f.aufwaerts >= 70)
            ++hoch;
    }
    qInfo("end of the list: %d windows of 440 Hz, %d of %g Hz (the last 0.3 s: 6)", tief, hoch, hoherTon);
    // Twenty windows are one second of the lower tone.
    QVERIFY2(tief >= 20, qPrintable(QStringLiteral("the title was heard: %1 windows of 440 Hz").arg(tief)));
    // The higher tone lasts 0.3 s, six windows of 50 ms. Four suffice, since windows at its edges
    // also hold the lower tone or silence.
    QVERIFY2(hoch >= 4, qPrintable(QStringLiteral("the tail of the last title was heard: %1 windows of the higher "
                                                  "tone, 6 expected").arg(hoch)));
}

// Two titles cut from one continuous tone follow each other without a gap or a click.
void TestEnde::nahtloserUebergang()
{
    KLANGOR_LAEUFT();
    // The field starts at -1 and holds a sample index only after an earlier step has begun
    // recording the first half; without it there is nothing to cut out below.
    QVERIFY2(m_nahtAb >= 0, "the first half was recorded");
    WARTE(m_fern.titel() == u"Naht hinten"_qs, 10000, "the list goes on to the second half");
    // More than a second of the second half must have played, because the examined stretch reaches
    // 0.5 s beyond the cut.
    WARTE(m_fern.titel() == u"Naht hinten"_qs && m_fern.position() > 1.0, 5000, "the second half sounds");
    const QList<qint16> proben = m_aufnahme.proben().mid(m_nahtAb);
    // Comes after the copy above, which no longer depends on what the recorder keeps.
    m_aufnahme.behalteProben(false);
    QVERIFY2(proben.size() > 2 * Aufnahme::abtastrate, "more than 2 s recorded across the cut");
    // Where the cut is heard: the recording began as the first title stood at m_nahtPosition (give
    // or take the output's and the recorder's latency). The checks hold for the second around it; a
    // dropout of the sound server elsewhere in the recording is reported, not held against the cut.
    const double schnitt = double(nahtFrame) / Musikordner::abtastrate - m_nahtPosition;
    // The cut lies just over 4 s into the tone. If the recording began at 1.5 s, it is expected at
    // about 2.5 s and the stretch from 2.0 to 3.0 s is examined. Clamping keeps both ends inside
    // the recording and bis from falling before von.
    const qsizetype von = std::clamp(qsizetype((schnitt - 0.5) * Aufnahme::abtastrate), qsizetype(0), proben.size());
    const qsizetype bis = std::clamp(qsizetype((schnitt + 0.5) * Aufnahme::abtastrate), von, proben.size());
    const Naht ganz = untersucheNaht(proben, nahtHz);
    // Passing von as the offset makes the reported times count from the start of the whole
    // recording, like those of `ganz`, which only goes into the text.
    const Naht n = untersucheNaht(proben.mid(von, bis - von), nahtHz, von);
    const QString text = QStringLiteral("%1 s recorded, the cut expected at %2 s; around it: %3; over all: %4")
                             .arg(double(proben.size()) / Aufnahme::abtastrate, 0, 'f', 2)
                             .arg(schnitt, 0, 'f', 3)
                             .arg(n.text(), ganz.text());
    qInfo().noquote() << text;
    // A recording that broke off at the expected cut would leave at most half a second here, so
    // more than that is needed to have sound from both sides.
    QVERIFY2(bis - von > Aufnahme::abtastrate / 2, qPrintable(u"the recording holds the cut: "_qs + text));
    // Must come before the next two checks: their limits scale with the crest and would mean
    // little for a recording that is almost silent.
    QVERIFY2(n.spitze > 10 * klangSchwelle, qPrintable(u"the tone sounds across the cut: "_qs + text));
    // Near-silence is below 5 percent of the crest. A 440 Hz tone passes through that band in
    // about 0.04 ms at each zero crossing, so a run of 20 ms, almost nine periods, is a real gap.
    QVERIFY2(n.stilleProben <= qsizetype(Aufnahme::abtastrate * 20 / 1000),
             qPrintable(u"no silence longer than 20 ms at the cut: "_qs + text));
    // The limit follows the tone's own slope. At a rate of 44100, for example, a crest of 16384
    // gives an own step of about 1027 and a limit of about 1288, while a drop from the crest to
    // zero would be a step of 16384.
    QVERIFY2(n.groessterSchritt <= 1.25 * n.eigenerSchritt + 4,
             qPrintable(u"no jump in the waveform beyond the tone's own slope at the cut: "_qs + text));
}

void TestEnde::stummBleibtStill()
{
    QString fehler;
    // A new home keeps settings and position of earlier starts out of this one, so the first title
    // is expected again.
    QVERIFY2(starte(u"stummer Start"_qs, neuesHeim(), {u"KLANGOR_AUTOSTART=1"_qs, u"KLANGOR_STUMM=1"_qs},
                    &fehler),
             qPrintable(u"starting Klangor muted: "_qs + fehler));
    WARTE(m_fern.status() == u"Playing"_qs && m_fern.titel() == u"Erster Sinus"_qs, startFristMs,
          "muted with autostart: the first title plays");
    WARTE(m_fern.position() > 1.0, 5000, "muted: the position moves on");
    // Its stream is on the sound server: the silence is the program's, not a missing stream.
    QString stroeme;
    // The lambda is called anew on each poll, so pactl lists the current streams every time and a
    // stream that appears late is still found. A run without usable output simply does not match.
    WARTE(([&] {
              QProcess pactl;
              Kind::einrichten(pactl);
              pactl.start(u"pactl"_qs, {u"list"_qs, u"sink-inputs"_qs});
              pactl.waitForFinished(5000);
              stroeme = QString::fromUtf8(pactl.readAllStandardOutput());
              return stroeme.contains(u"application.name = \"Klangor\""_qs);
          }()),
          5000, "muted: Klangor's stream is on the sound server");
    // Muting must leave the volume told to the desktop alone: it reads 1.0 although nothing is
    // heard.
    QCOMPARE(m_fern.eigenschaft(Fernsteuerung::spieler, u"Volume"_qs).toDouble(), 1.0);
    const auto m = m_aufnahme.miss(1500);
    if (m)
        qInfo().noquote() << "muted while Playing:" << m->text();
    // An empty measurement fails too, and m is tested before it is read.
    QVERIFY2(m && m->lautestes < stilleSchwelle,
             qPrintable(u"muted: silence while the player reports Playing: "_qs + (m ? m->text() : u"nothing recorded"_qs)));
    // Read once more after the recording: silence would prove nothing if the player had stopped in
    // the meantime.
    QCOMPARE(m_fern.status(), u"Playing"_qs);
    QVERIFY2(beende(&fehler), qPrintable(u"Quit over MPRIS, muted: "_qs + fehler));
}
