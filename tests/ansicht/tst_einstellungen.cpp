// The settings page: the counts of the folder box, the keys and what they do, the texts, closing.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/Oberflaeche.h"
#include "app/KlangorApp.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "titel/Tags.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

class TestEinstellungen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }
    void zahlen_data();
    void zahlen();
    void texteUndFremdeTitel();
    void neuEinlesen();
    void ordnerWaehlen();
    void waehlenOhneMusikordner();
    void schliessen();
    void rillenHinterDerSpalte();
};

void TestEinstellungen::zahlen_data()
{
    QTest::addColumn<QStringList>("dateien");
    QTest::addColumn<qint64>("listen");
    QTest::addColumn<qint64>("titel");
    QTest::newRow("keine Listen") << QStringList{} << qint64(0) << qint64(0);
    QTest::newRow("eine Liste") << QStringList{u"A/1.mp3"_qs, u"A/2.mp3"_qs} << qint64(1) << qint64(2);
    QTest::newRow("drei Listen und Alle Titel")
        << QStringList{u"A/1.mp3"_qs, u"B/1.mp3"_qs, u"B/2.mp3"_qs, u"C/1.mp3"_qs} << qint64(3) << qint64(4);
    QTest::newRow("Wurzel und eine Liste") << QStringList{u"x.mp3"_qs, u"A/1.mp3"_qs} << qint64(2) << qint64(2);
}

void TestEinstellungen::zahlen()
{
    QFETCH(QStringList, dateien);
    QFETCH(qint64, listen);
    QFETCH(qint64, titel);
    Baum baum(dateien);
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    const auto z = EinstellungenAnsicht::zahlen(b.ordner());
    QCOMPARE(z.listen, listen);
    QCOMPARE(z.titel, titel);
    Tags tags;
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(800, 700);
    QVERIFY(e.texte().contains(QStringLiteral("%1 Listen · %2 Titel").arg(listen).arg(titel)));
}

void TestEinstellungen::texteUndFremdeTitel()
{
    Baum baum({u"A/1.mp3"_qs});
    Baum draussen({u"f.mp3"_qs}, u"Draussen"_qs);
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    Tags tags;
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(700, 900);
    const QString hilfeFremde = u"Titel von außerhalb deines MP3-Ordners, die du mit Klangor geöffnet hast. Die Dateien selbst bleiben, wo sie sind."_qs;
    QStringList t = e.texte();
    QVERIFY(t.contains(u"DEIN MP3-ORDNER"_qs));
    QVERIFY(t.contains(u"TESTORDNER"_qs));
    QVERIFY(t.contains(u"Nimm einfach denselben Ordner wie in Wellino. Jeder Unterordner wird eine eigene Liste."_qs));
    QVERIFY(t.contains(u"GUT ZU WISSEN"_qs));
    QVERIFY(t.contains(u"Deine Musikdateien werden nur gelesen – Klangor verändert nichts daran."_qs));
    for (const QString& text : t)
        QVERIFY2(!text.contains(u"iCloud"_qs), qPrintable(text));
    QVERIFY(!t.contains(hilfeFremde));
    QVERIFY(e.fremdeTaste()->isHidden());

    // A foreign title brings the key and its text; the key forgets them and both go at once.
    QVERIFY(b.fremd(draussen.pfad(u"f.mp3"_qs)));
    QVERIFY(e.texte().contains(hilfeFremde));
    QVERIFY(!e.fremdeTaste()->isHidden());
    QCOMPARE(e.fremdeTaste()->accessibleName(), u"LISTE „FREMDE TITEL“ LEEREN (1)"_qs);
    e.fremdeTaste()->click();
    QVERIFY(b.fremde().isEmpty());
    QVERIFY(!e.texte().contains(hilfeFremde));
    QVERIFY(e.fremdeTaste()->isHidden());
}

// The read key empties the tag cache and reads again; while reading it says so and takes no press.
void TestEinstellungen::neuEinlesen()
{
    Baum baum({u"A/1.mp3"_qs, u"A/2.mp3"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    Tags tags;
    tags.setze(baum.pfad(u"A/1.mp3"_qs), u"Band"_qs, u"Lied"_qs);
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(700, 900);
    QCOMPARE(e.lesenTaste()->accessibleName(), u"ORDNER NEU EINLESEN"_qs);
    QVERIFY(e.lesenTaste()->isEnabled());
    baum.lege(u"A/3.mp3"_qs);
    QSignalSpy liest(&b, &Bibliothek::liestChanged);
    e.lesenTaste()->click();
    QVERIFY(tags.werte().isEmpty());
    QVERIFY(b.liest());
    QCOMPARE(e.lesenTaste()->accessibleName(), u"LIEST …"_qs);
    QVERIFY(!e.lesenTaste()->isEnabled());
    QTRY_VERIFY(!b.liest());
    QVERIFY(e.lesenTaste()->isEnabled());
    QCOMPARE(b.ordner().constFirst().titel.size(), 3);
}

void TestEinstellungen::ordnerWaehlen()
{
    Baum alt({u"A/1.mp3"_qs});
    Baum neu({u"X/1.mp3"_qs, u"Y/1.mp3"_qs}, u"Neu"_qs);
    Bibliothek b;
    starteBibliothek(b, alt.wurzel());
    Tags tags;
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(700, 900);
    // Qt's own dialogs are not translated before the picker is first wanted (the start does not
    // wait for it).
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), u"Look in:"_qs);
    // The key opens a folder picker that offers folders only, in German, at the music folder.
    e.ordnerTaste()->click();
    QVERIFY(e.auswahl());
    QCOMPARE(e.auswahl()->fileMode(), QFileDialog::Directory);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), u"Suchen in:"_qs);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Abbrechen"_qs);
    QVERIFY(!e.auswahl()->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(QDir(e.auswahl()->directory()).canonicalPath(), QDir(alt.wurzel()).canonicalPath());
    e.auswahl()->reject();
    QCOMPARE(b.wurzel(), alt.wurzel());
    // A chosen folder goes to the library, which reads it as the chosen source.
    e.ordnerGewaehlt(neu.wurzel());
    QTRY_VERIFY(!b.liest() && b.wurzel() == neu.wurzel());
    QCOMPARE(b.quelle(), Bibliothek::Quelle::gewaehlt);
    QTRY_VERIFY(e.texte().contains(u"2 Listen · 2 Titel"_qs));
}

// Without a music folder (none yet, or the one in use is gone) the picker opens at the home folder,
// not in the folder the program was started from.
void TestEinstellungen::waehlenOhneMusikordner()
{
    Bibliothek ohne;
    QCOMPARE(EinstellungenAnsicht::startOrdner(ohne), QDir::homePath());
    auto weg = std::make_unique<Baum>(QStringList{u"A/1.mp3"_qs});
    Bibliothek b;
    starteBibliothek(b, weg->wurzel());
    QCOMPARE(EinstellungenAnsicht::startOrdner(b), weg->wurzel());
    weg.reset();
    QCOMPARE(EinstellungenAnsicht::startOrdner(b), QDir::homePath());
}

void TestEinstellungen::schliessen()
{
    Bibliothek b;
    Tags tags;
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(500, 600);
    QSignalSpy fertig(&e, &EinstellungenAnsicht::fertig);
    e.fertigTaste()->click();
    QCOMPARE(fertig.count(), 1);
    QTest::keyClick(&e, Qt::Key_Escape);
    QCOMPARE(fertig.count(), 2);
}

// The grooves show behind the whole column, beside and between its boxes, from the top down.
void TestEinstellungen::rillenHinterDerSpalte()
{
    KlangorApp::dunkel(*qApp); // the program's look, whose window colour is black
    Bibliothek b;
    Tags tags;
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(1180, 820);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    const QImage bild = e.grab().toImage();
    const QImage rillen = Rillen::streifen(e.height(), 5, 1);
    // Left of the column's boxes (at most 640 wide, centred), clear of their glows.
    const int frei = (e.width() - 640) / 2 - 30;
    QVERIFY(frei > 0);
    for (int x = 0; x < frei; x += 7) {
        for (const int y : {3, 10, 41, 42, 43, 44, 300, e.height() - 20}) {
            QVERIFY2(bild.pixelColor(x, y) == rillen.pixelColor(0, y),
                     qPrintable(u"x = %1, y = %2: %3 instead of %4"_qs.arg(x).arg(y).arg(
                         bild.pixelColor(x, y).name(), rillen.pixelColor(0, y).name())));
        }
    }
}

KLANGOR_TEST_MAIN(QApplication, TestEinstellungen)
#include "tst_einstellungen.moc"
