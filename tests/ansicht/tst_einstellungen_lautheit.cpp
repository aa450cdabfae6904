// The settings page's loudness row: the stored mode lit, a key chooses and stores its mode (also by
// keyboard), and the row's keys in their box.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/AngleichenZeile.h"
#include "ansicht/ChromStil.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/LiedtextReihe.h"
#include "app/KlangorApp.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "titel/Tags.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

Q_DECLARE_METATYPE(Angleichen)

class TestEinstellungenLautheit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }
    void gespeicherterModusLeuchtet_data();
    void gespeicherterModusLeuchtet();
    void tasteWaehltUndSpeichert();
    void mitDerTastatur();
    void tastenImKasten();
};

namespace {

struct Seite
{
    Seite()
    {
        starteBibliothek(b, baum.wurzel());
        e.resize(700, 1000);
        e.show();
    }
    Baum baum{{u"A/1.mp3"_qs}};
    Bibliothek b;
    Tags tags;
    EinstellungenAnsicht e{nullptr, &b, &tags};
    AngleichenZeile& zeile() { return *e.angleichenZeile(); }
    QList<Angleichen> leuchtend()
    {
        QList<Angleichen> an;
        for (int m = 0; m < 4; ++m)
            if (zeile().taste(Angleichen(m))->an())
                an.append(Angleichen(m));
        return an;
    }
};

int gespeichert()
{
    Einstellungen::sichern();
    return QSettings(Einstellungen::organisation, Einstellungen::anwendung).value(Schluessel::angleichen, -1).toInt();
}

} // namespace

void TestEinstellungenLautheit::gespeicherterModusLeuchtet_data()
{
    QTest::addColumn<QVariant>("wert");
    QTest::addColumn<Angleichen>("erwartet");
    QTest::newRow("fehlt") << QVariant() << Angleichen::automatisch;
    QTest::newRow("aus") << QVariant(0) << Angleichen::aus;
    QTest::newRow("Album") << QVariant(2) << Angleichen::album;
    QTest::newRow("unlesbar") << QVariant(u"viel"_qs) << Angleichen::automatisch;
}

void TestEinstellungenLautheit::gespeicherterModusLeuchtet()
{
    QFETCH(QVariant, wert);
    QFETCH(Angleichen, erwartet);
    if (wert.isValid())
        Einstellungen::setze(Schluessel::angleichen, wert);
    Seite s;
    QCOMPARE(s.leuchtend(), QList<Angleichen>{erwartet});
    QStringList namen;
    for (ChromTaste* t : s.zeile().tasten())
        namen.append(t->accessibleName());
    QCOMPARE(namen, (QStringList{u"LAUTHEIT ANGLEICHEN: AUS"_qs, u"LAUTHEIT ANGLEICHEN: TITEL"_qs,
                                 u"LAUTHEIT ANGLEICHEN: ALBUM"_qs, u"LAUTHEIT ANGLEICHEN: AUTO"_qs}));
}

void TestEinstellungenLautheit::tasteWaehltUndSpeichert()
{
    Seite s;
    s.zeile().taste(Angleichen::titel)->click();
    QCOMPARE(s.leuchtend(), QList<Angleichen>{Angleichen::titel});
    QCOMPARE(gespeichert(), 1);
    s.zeile().taste(Angleichen::aus)->click();
    QCOMPARE(s.leuchtend(), QList<Angleichen>{Angleichen::aus});
    QCOMPARE(gespeichert(), 0);
    // A page made anew shows what was chosen.
    Seite neu;
    QCOMPARE(neu.leuchtend(), QList<Angleichen>{Angleichen::aus});
}

// Tab goes on from the key before the row (the lyrics switch's last) to the row's, left to right;
// Space chooses.
void TestEinstellungenLautheit::mitDerTastatur()
{
    Seite s;
    QVERIFY(QTest::qWaitForWindowActive(&s.e));
    s.e.liedtextReihe()->ausTaste()->setFocus(Qt::TabFocusReason);
    for (ChromTaste* t : s.zeile().tasten()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), t);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), s.zeile().taste(Angleichen::album));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(s.leuchtend(), QList<Angleichen>{Angleichen::album});
    QCOMPARE(gespeichert(), 2);
}

// Four keys of one width side by side, below the read key and above the last box, none over another.
void TestEinstellungenLautheit::tastenImKasten()
{
    Seite s;
    const QList<ChromTaste*> t = s.zeile().tasten();
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QRectF r = t.at(i)->rahmen();
        QCOMPARE(r.width(), t.at(0)->rahmen().width());
        QCOMPARE(r.top(), t.at(0)->rahmen().top());
        QVERIFY(r.top() > s.e.lesenTaste()->rahmen().bottom());
        if (i > 0)
            QVERIFY(r.left() > t.at(i - 1)->rahmen().right());
    }
    QCOMPARE(t.first()->rahmen().left(), s.e.lesenTaste()->rahmen().left() + 14);
    QCOMPARE(t.last()->rahmen().right(), s.e.lesenTaste()->rahmen().right() - 14);
    QVERIFY(s.e.texte().contains(u"GUT ZU WISSEN"_qs));
}

KLANGOR_TEST_MAIN(QApplication, TestEinstellungenLautheit)
#include "tst_einstellungen_lautheit.moc"
