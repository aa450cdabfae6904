// The program's tag cache reads its file on the pool: until the table is there it answers from what
// it was told and from the file name, asks for nothing and writes nothing; then the table is taken
// over whole, what was told meanwhile kept, and only what the file did not know is asked for.

#include "gemeinsam/TagsAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "titel/Tags.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using Werte = Tags::Werte;
using namespace TagsAnlage;

class TestTagsLaden : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bisZurTabelleAusDemNamen();
    void vorherGesichertesWartet();
    void geleertBevorDieTabelleDaIst();
    void aenderungenNebenDerGeteiltenTabelle();
};

namespace {

const QString a = u"/m/A/Interpret - Eins.mp3"_qs;
const QString b = u"/m/A/zwei.mp3"_qs;
const QString x = u"/m/A/drei.mp3"_qs;

// A reader that knows every file as ("Gelesen", its name).
std::optional<QStringList> gelesen(const QString& pfad)
{
    return QStringList{u"Gelesen"_qs, Tags::ausDemNamen(pfad).titel};
}

} // namespace

void TestTagsLaden::init()
{
    QFile::remove(Tags::datei());
    schreibe(Tags::datei(), R"({"\/m\/A\/Interpret - Eins.mp3":["Aus","Datei"],"\/m\/A\/zwei.mp3":["Alt","Zwei"]})");
}

void TestTagsLaden::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
}

void TestTagsLaden::bisZurTabelleAusDemNamen()
{
    Tags tags(Tags::Laden::imHintergrund);
    tags.setzeLeser(&gelesen);
    QSignalSpy geladen(&tags, &Tags::geladenChanged);
    QSignalSpy geaendert(&tags, &Tags::werteChanged);
    // The table arrives through the event loop, never within the constructor.
    QVERIFY(!tags.geladen());
    QCOMPARE(tags.fuer(a).titel, u"Eins"_qs);
    QCOMPARE(tags.fuer(a).interpret, u"Interpret"_qs);
    QCOMPARE(tags.fuer(x).titel, u"drei"_qs);
    QCOMPARE(tags.fuer(x).titel, u"drei"_qs);
    QVERIFY(tags.angefragt().isEmpty());
    QVERIFY(tags.wartend().isEmpty());

    QTRY_VERIFY(tags.geladen());
    QCOMPARE(geladen.count(), 1);
    QVERIFY(geaendert.count() >= 1);
    QCOMPARE(tags.fuer(a).titel, u"Datei"_qs);
    QCOMPARE(tags.fuer(b).interpret, u"Alt"_qs);
    // Of what was asked for meanwhile, only the title the file did not know is read, once.
    QCOMPARE(tags.angefragt(), QSet<QString>{x});
    QTRY_COMPARE(tags.fuer(x).interpret, u"Gelesen"_qs);
    QCOMPARE(geladen.count(), 1);
}

// A change before the table is there is saved with the table, never instead of it.
void TestTagsLaden::vorherGesichertesWartet()
{
    const QByteArray vorher = inhalt(Tags::datei());
    Tags tags(Tags::Laden::imHintergrund);
    tags.setze(b, u"Neu"_qs, u"Zwei"_qs);
    QCOMPARE(tags.fuer(b).interpret, u"Neu"_qs);
    tags.sichereAusstehendes();
    QCOMPARE(inhalt(Tags::datei()), vorher);

    QTRY_VERIFY(tags.geladen());
    // What was told meanwhile is newer than the file.
    QCOMPARE(tags.fuer(b).interpret, u"Neu"_qs);
    QCOMPARE(tags.fuer(a).titel, u"Datei"_qs);
    tags.sichereAusstehendes();
    const Werte erwartet{{a, {u"Aus"_qs, u"Datei"_qs}}, {b, {u"Neu"_qs, u"Zwei"_qs}}};
    QCOMPARE(Tags().werte(), erwartet);
}

void TestTagsLaden::geleertBevorDieTabelleDaIst()
{
    Tags tags(Tags::Laden::imHintergrund);
    tags.setzeLeser(&gelesen);
    tags.fuer(x);
    tags.leeren();
    QTRY_VERIFY(tags.geladen());
    // The file's table is not taken; what was asked before the emptying is forgotten with it.
    QVERIFY(tags.werte().isEmpty());
    QVERIFY(tags.angefragt().isEmpty());
    QCOMPARE(tags.fuer(a).titel, u"Eins"_qs);
    QCOMPARE(tags.angefragt(), QSet<QString>{a});
    // The emptied cache is written as any change.
    QTRY_COMPARE_WITH_TIMEOUT(Tags().werte(), (Werte{{a, {u"Gelesen"_qs, u"Eins"_qs}}}), 15000);
}

// While the table is shared (as with the writing thread, here with a copy the test holds), changes
// are answered at once and saved with the next write, and the shared table stays as it was.
void TestTagsLaden::aenderungenNebenDerGeteiltenTabelle()
{
    Tags tags;
    const Werte geteilt = tags.werte();
    tags.setze(b, u"Neu"_qs, u"Zwei"_qs);
    tags.setze(x, u"Neu"_qs, u"Drei"_qs);
    QCOMPARE(tags.fuer(b).interpret, u"Neu"_qs);
    QCOMPARE(tags.fuer(a).titel, u"Datei"_qs);
    QCOMPARE(tags.werte().size(), 3);
    QCOMPARE(geteilt.value(b).value(0), u"Alt"_qs);
    // The same value again is no change.
    QSignalSpy geaendert(&tags, &Tags::werteChanged);
    tags.setze(x, u"Neu"_qs, u"Drei"_qs);
    QCOMPARE(geaendert.count(), 0);
    tags.sichereAusstehendes();
    const Werte erwartet{{a, {u"Aus"_qs, u"Datei"_qs}}, {b, {u"Neu"_qs, u"Zwei"_qs}}, {x, {u"Neu"_qs, u"Drei"_qs}}};
    QCOMPARE(Tags().werte(), erwartet);
    QCOMPARE(tags.werte(), erwartet);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestTagsLaden)
#include "tst_tags_laden.moc"
