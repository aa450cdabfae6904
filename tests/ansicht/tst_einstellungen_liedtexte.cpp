// The settings page's lyrics row: its keys show the switch in force, change it for the lyrics and
// the stored settings, and are reached by the keyboard like the page's other keys.

#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/LiedtextReihe.h"
#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "titel/Liedtexte.h"
#include "titel/Tags.h"

#include <QApplication>
#include <QtTest>

class TestEinstellungenLiedtexte : public QObject
{
    Q_OBJECT

private slots:
    void schaltet();
    void mitTastatur();
};

void TestEinstellungenLiedtexte::schaltet()
{
    Bibliothek b;
    Tags tags;
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(700, 820);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    LiedtextReihe* reihe = e.liedtextReihe();
    QVERIFY(e.texte().contains(u"LIEDTEXTE"_qs));
    // On by default: "AN" lit.
    QVERIFY(Liedtexte::shared().an());
    QVERIFY(reihe->anTaste()->an() && !reihe->ausTaste()->an());
    // The keys lie in the column, side by side, within the page's width.
    const QRectF an = reihe->anTaste()->rahmen(), aus = reihe->ausTaste()->rahmen();
    QVERIFY(an.right() < aus.left());
    QCOMPARE(an.top(), aus.top());
    QVERIFY(aus.right() <= e.width());

    reihe->ausTaste()->click();
    QVERIFY(!Liedtexte::shared().an());
    QVERIFY(!reihe->anTaste()->an() && reihe->ausTaste()->an());
    QCOMPARE(Einstellungen::wert(Schluessel::liedtexte).toBool(), false);
    // A page made anew shows what is stored.
    {
        EinstellungenAnsicht neu(nullptr, &b, &tags);
        QVERIFY(neu.liedtextReihe()->ausTaste()->an());
    }
    reihe->anTaste()->click();
    QVERIFY(Liedtexte::shared().an());
    QVERIFY(reihe->anTaste()->an() && !reihe->ausTaste()->an());
    QCOMPARE(Einstellungen::wert(Schluessel::liedtexte).toBool(), true);
}

void TestEinstellungenLiedtexte::mitTastatur()
{
    Bibliothek b;
    Tags tags;
    EinstellungenAnsicht e(nullptr, &b, &tags);
    e.resize(700, 820);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QApplication::setActiveWindow(&e);
    QVERIFY(QTest::qWaitForWindowActive(&e));
    LiedtextReihe* reihe = e.liedtextReihe();
    // After the folder keys (no foreign titles): "AN", then "AUS", the last keys of the page.
    e.ordnerTaste()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.ordnerTaste()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() == e.lesenTaste())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reihe->anTaste()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reihe->ausTaste()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!Liedtexte::shared().an());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(Liedtexte::shared().an());
}

KLANGOR_TEST_MAIN(QApplication, TestEinstellungenLiedtexte)
#include "tst_einstellungen_liedtexte.moc"
