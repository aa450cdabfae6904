// Finding titles by typed words: how names are folded, which titles match a text, that each title
// is found once and in the library's order, and the search object's hand-over of hits (a newer text
// wins, a re-read goes on with the new lists).

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Suche.h"
#include "bibliothek/Titelsuche.h"
#include "titel/Tags.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A library as the reader makes it: "Alle Titel" first, holding each file once; the link
// "Rock/Kopie.mp3" is the same file as one in "Deutsch" and so not in "Alle Titel".
QList<Ordner> bibliothek()
{
    const QStringList deutsch{u"/m/Deutsch/01 Reinhard Mey - Über den Wolken.mp3"_qs, u"/m/Deutsch/track07.mp3"_qs,
                              u"/m/Deutsch/Udo Lindenberg - Straße.mp3"_qs};
    const QStringList rock{u"/m/Rock/Queen - Bohemian Rhapsody.mp3"_qs, u"/m/Rock/Kopie.mp3"_qs,
                           u"/m/Rock/Nirvana - Come as You Are.mp3"_qs};
    const QStringList hoer{u"/m/Hörspiele/Pumuckl.mp3"_qs};
    QStringList alle = deutsch + hoer;
    alle << rock.at(0) << rock.at(2);
    return {Ordner{OrdnerId::alle, u"Alle Titel"_qs, alle}, Ordner{u"Deutsch"_qs, u"Deutsch"_qs, deutsch},
            Ordner{u"Hörspiele"_qs, u"Hörspiele"_qs, hoer}, Ordner{u"Rock"_qs, u"Rock"_qs, rock},
            Ordner{OrdnerId::fremde, u"Fremde Titel"_qs, {u"/x/Café del Mar.flac"_qs, rock.at(0)}}};
}

// Tags known for two of them: the one without shows only by its file name.
Tags::Werte werte()
{
    return {{u"/m/Deutsch/track07.mp3"_qs, {u"Die Ärzte"_qs, u"Schrei nach Liebe"_qs}},
            {u"/m/Hörspiele/Pumuckl.mp3"_qs, {u"Ellis Kaut"_qs, u"Das verschwundene Fahrrad"_qs}},
            {u"/m/Rock/Queen - Bohemian Rhapsody.mp3"_qs, {u"Queen"_qs, u"Bohemian Rhapsody"_qs, u"extra"_qs}}};
}

// Hits as "list id/file name".
QStringList namen(const Suche::Index& index, const std::vector<std::int32_t>& treffer)
{
    QStringList n;
    for (const std::int32_t e : treffer)
        n << index.liste(e).id + u'/' + QFileInfo(index.pfad(e)).fileName();
    return n;
}

QStringList finde(const QString& text)
{
    const Suche::Index index = Suche::baue(bibliothek(), werte());
    return namen(index, Suche::finde(index, Suche::woerter(text)).value());
}

} // namespace

class TestSuche : public QObject
{
    Q_OBJECT

private slots:
    void falten_data();
    void falten();
    void finden_data();
    void finden();
    void jederTitelEinmal();
    void weitertippenEngtEin_data();
    void weitertippenEngtEin();
    void ueberholtEndetFrueh();

    void neuererTextGewinnt();
    void neuEinlesenSuchtWeiter();
    void gelesteneNamenZaehlen();
};

void TestSuche::falten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("gefaltet");
    QTest::newRow("plain ASCII") << u"AbC 12-x"_qs << u"abc 12-x"_qs;
    QTest::newRow("umlaut") << u"Über Öl"_qs << u"uber ol"_qs;
    QTest::newRow("sharp s") << u"Straße"_qs << u"strasse"_qs;
    QTest::newRow("capital sharp s") << u"STRAẞE"_qs << u"strasse"_qs;
    QTest::newRow("accents") << u"Café Ångström çà"_qs << u"cafe angstrom ca"_qs;
    QTest::newRow("composed already decomposed") << u"Cafe\u0301"_qs << u"cafe"_qs;
    QTest::newRow("ligature") << u"ﬁnal"_qs << u"final"_qs;
    QTest::newRow("Greek") << u"Ωμέγα"_qs << u"ωμεγα"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestSuche::falten()
{
    QFETCH(QString, text);
    QFETCH(QString, gefaltet);
    QCOMPARE(QString::fromStdString(Suche::falte(text)), gefaltet);
}

void TestSuche::finden_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("treffer");
    const QString mey = u"Deutsch/01 Reinhard Mey - Über den Wolken.mp3"_qs;
    const QString udo = u"Deutsch/Udo Lindenberg - Straße.mp3"_qs;
    const QString aerzte = u"Deutsch/track07.mp3"_qs;
    const QString queen = u"Rock/Queen - Bohemian Rhapsody.mp3"_qs;
    const QString nirvana = u"Rock/Nirvana - Come as You Are.mp3"_qs;
    const QString pumuckl = u"Hörspiele/Pumuckl.mp3"_qs;
    const QString cafe = u"+/Café del Mar.flac"_qs;
    QTest::newRow("without the umlaut") << u"uber"_qs << QStringList{mey};
    QTest::newRow("ss for ß") << u"strasse"_qs << QStringList{udo};
    QTest::newRow("ß for ß, in capitals") << u"STRASSE"_qs << QStringList{udo};
    QTest::newRow("typed with the accent") << u"Über"_qs << QStringList{mey};
    QTest::newRow("artist from the tags") << u"arzte"_qs << QStringList{aerzte};
    QTest::newRow("title from the tags") << u"liebe"_qs << QStringList{aerzte};
    QTest::newRow("file name beside the tags") << u"track07"_qs << QStringList{aerzte};
    QTest::newRow("list name") << u"horspiele"_qs << QStringList{pumuckl};
    QTest::newRow("foreign title") << u"cafe"_qs << QStringList{cafe};
    QTest::newRow("list name of the foreign titles") << u"fremde"_qs << QStringList{cafe};
    QTest::newRow("two words in any order") << u"wolken mey"_qs << QStringList{mey};
    QTest::newRow("two words in two fields") << u"rock queen"_qs << QStringList{queen};
    QTest::newRow("words in the library's order") << u"r"_qs
                                                  << QStringList{mey, aerzte, udo, pumuckl, queen, nirvana, cafe};
    QTest::newRow("several spaces") << u"  come   you "_qs << QStringList{nirvana};
    QTest::newRow("one word misses") << u"wolken queen"_qs << QStringList{};
    QTest::newRow("no hit") << u"xyz"_qs << QStringList{};
    QTest::newRow("only space") << u"   "_qs << QStringList{};
    QTest::newRow("a word does not reach across fields") << u"reinhard mey - uber den wolken.mp3deutsch"_qs
                                                         << QStringList{};
    QTest::newRow("the list of all titles is no list to find") << u"alle titel"_qs << QStringList{};
    QTest::newRow("an entry of another length is no name") << u"extra"_qs << QStringList{};
}

void TestSuche::finden()
{
    QFETCH(QString, text);
    QFETCH(QStringList, treffer);
    QCOMPARE(finde(text), treffer);
}

// A file reached by two paths, and a foreign title that is in a list as well, are found once.
void TestSuche::jederTitelEinmal()
{
    const Suche::Index index = Suche::baue(bibliothek(), werte());
    QCOMPARE(index.anzahl(), 7);
    QCOMPARE(finde(u"kopie"_qs), QStringList{});
    QCOMPARE(finde(u"bohemian"_qs), QStringList{u"Rock/Queen - Bohemian Rhapsody.mp3"_qs});
    // Without "Alle Titel" (a single list) every path is a title.
    const Suche::Index eine = Suche::baue({Ordner{u"A"_qs, u"A"_qs, {u"/a/x.mp3"_qs, u"/a/y.mp3"_qs}}}, {});
    QCOMPARE(eine.anzahl(), 2);
    QCOMPARE(namen(eine, *Suche::finde(eine, Suche::woerter(u".mp3"_qs))), (QStringList{u"A/x.mp3"_qs, u"A/y.mp3"_qs}));
}

void TestSuche::weitertippenEngtEin_data()
{
    QTest::addColumn<QString>("alt");
    QTest::addColumn<QString>("neu");
    QTest::addColumn<bool>("enger");
    QTest::newRow("a letter more") << u"que"_qs << u"quee"_qs << true;
    QTest::newRow("a word more") << u"queen"_qs << u"queen bo"_qs << true;
    QTest::newRow("a space more") << u"queen"_qs << u"queen "_qs << true;
    QTest::newRow("a letter taken back") << u"quee"_qs << u"que"_qs << false;
    QTest::newRow("another word") << u"queen"_qs << u"mey"_qs << false;
    QTest::newRow("the words swapped") << u"a b"_qs << u"b a"_qs << true;
}

// Typing on only searches among the last hits, and finds what a whole search finds.
void TestSuche::weitertippenEngtEin()
{
    QFETCH(QString, alt);
    QFETCH(QString, neu);
    QFETCH(bool, enger);
    const std::vector<std::string> a = Suche::woerter(alt), n = Suche::woerter(neu);
    QCOMPARE(Suche::engerAls(n, a), enger);
    if (!enger)
        return;
    const Suche::Index index = Suche::baue(bibliothek(), werte());
    const std::vector<std::int32_t> vorher = *Suche::finde(index, a);
    QCOMPARE(*Suche::finde(index, n, &vorher), *Suche::finde(index, n));
}

// A search or an index whose generation moved on stops and hands back nothing of use.
void TestSuche::ueberholtEndetFrueh()
{
    const std::atomic<int> lauf = 2;
    const Suche::Index index = Suche::baue(bibliothek(), werte());
    QVERIFY(Suche::finde(index, Suche::woerter(u"queen"_qs), nullptr, &lauf, 2).has_value());
    QVERIFY(!Suche::finde(index, Suche::woerter(u"queen"_qs), nullptr, &lauf, 1).has_value());
    QCOMPARE(Suche::baue(bibliothek(), werte(), &lauf, 1).anzahl(), 0);
}

// Two texts one after the other: only the hits of the newer one ever arrive.
void TestSuche::neuererTextGewinnt()
{
    Baum baum;
    legeTitel(baum, {u"A/Queen - Bohemian Rhapsody.mp3"_qs, u"B/Reinhard Mey - Über den Wolken.mp3"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    Tags tags;
    Titelsuche suche(b, &tags);
    QSignalSpy treffer(&suche, &Titelsuche::trefferChanged);
    suche.setzeText(u"queen"_qs);
    suche.setzeText(u"uber"_qs);
    QTRY_VERIFY(suche.fertig());
    QCOMPARE(treffer.count(), 1);
    QCOMPARE(suche.anzahl(), 1);
    QCOMPARE(QFileInfo(suche.pfad(0)).fileName(), u"Reinhard Mey - Über den Wolken.mp3"_qs);
    QCOMPARE(suche.liste(0).id, u"B"_qs);
    QCOMPARE(suche.position(0), 0);
    suche.setzeText(QString());
    QVERIFY(!suche.offen());
    QCOMPARE(suche.anzahl(), 0);
}

// A search open while the folder is read again goes on with the new lists.
void TestSuche::neuEinlesenSuchtWeiter()
{
    Baum baum;
    legeTitel(baum, {u"A/Wolken eins.mp3"_qs, u"B/Regen.mp3"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    Tags tags;
    Titelsuche suche(b, &tags);
    suche.setzeText(u"wolken"_qs);
    QTRY_VERIFY(suche.fertig());
    QCOMPARE(suche.anzahl(), 1);

    baum.lege(u"B/Wolken zwei.mp3"_qs);
    // From the new lists on, the hits shown are not yet theirs.
    bool fertigBeiNeu = true;
    connect(&b, &Bibliothek::ordnerChanged, &suche, [&] { fertigBeiNeu = suche.fertig(); });
    b.neuEinlesen();
    QTRY_COMPARE(suche.anzahl(), 2);
    QVERIFY(!fertigBeiNeu);
    QTRY_VERIFY(suche.fertig());
    QCOMPARE(suche.text(), u"wolken"_qs);
    QCOMPARE(suche.liste(1).id, u"B"_qs);
    QCOMPARE(suche.liste(1).titel.at(suche.position(1)), suche.pfad(1));
    QVERIFY(suche.index()->listen == b.ordner());
}

// Names read from the tags after the index was made are found from the next search on.
void TestSuche::gelesteneNamenZaehlen()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/track01.mp3"_qs, u"B/track02.mp3"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    Tags tags;
    Titelsuche suche(b, &tags);
    suche.setzeText(u"sehnsucht"_qs);
    QTRY_VERIFY(suche.fertig());
    QCOMPARE(suche.anzahl(), 0);
    suche.setzeText(QString());

    tags.setze(pfade.at(1), u"Udo Lindenberg"_qs, u"Straße der Sehnsucht"_qs);
    suche.setzeText(u"sehnsucht"_qs);
    QTRY_COMPARE(suche.anzahl(), 1);
    QCOMPARE(suche.pfad(0), pfade.at(1));
}

KLANGOR_TEST_MAIN(QCoreApplication, TestSuche)
#include "tst_suche.moc"
