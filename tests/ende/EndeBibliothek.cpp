// The steps on the library: the track list, titles handed over, stream lists, the order of the
// lists, the folder followed while running, folder pictures, the music folder left untouched.

#include "EndeTest.h"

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
             (QStringList{listeAlle, wurzelName, listeAlpha, listeBeta, listeDelta, listeGamma, listeFremde}));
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
