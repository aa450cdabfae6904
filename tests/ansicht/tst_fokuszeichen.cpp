// The focus look on every kind of control of the real screens: a chrome key, the list switch, the
// settings key, "FERTIG" and a key of the settings page, the volume knob and a row of the list box,
// each unlit and lit (current, playing). The focused control, as its widget draws it, differs from
// the same control without focus and from its other state; focus changes nothing inside the control
// and adds no colour anywhere: what it adds is the chrome-white ring.

#include "gemeinsam/FensterAnlage.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/Formen.h"
#include "ansicht/LautKnopf.h"
#include "ansicht/Listenkasten.h"
#include "ansicht/Palette.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Tastaturfokus.h"
#include "ansicht/Tastenreihe.h"
#include "ansicht/Zeilenfeld.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"

#include <QSettings>
#include <QtTest>

#include <functional>

namespace {

// A pixel's colourfulness as it shows (premultiplied): amber is far from grey, the ring is grey.
int buntheit(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
}

int abstand(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

bool ringHell(QRgb p)
{
    const QColor ring = Color::fokus;
    return qAlpha(p) > 200 && std::abs(qRed(p) - ring.red()) < 30 && std::abs(qGreen(p) - ring.green()) < 30
        && std::abs(qBlue(p) - ring.blue()) < 30;
}

// How a control's picture with focus differs from one without.
struct Unterschied
{
    int geaendert = 0;   // pixels that differ
    int imKoerper = 0;   // of them inside the control itself
    int ringPixel = 0;   // pixels that became the ring's chrome white
    int bunter = 0;      // pixels that became more colourful (amber, a state's colour)
};

Unterschied vergleiche(const QImage& ohne, const QImage& mit, const std::function<bool(QPoint)>& imKoerper)
{
    Unterschied u;
    const QImage a = ohne.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = mit.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (abstand(pa, pb) <= 24)
                continue;
            ++u.geaendert;
            if (imKoerper(QPoint(x, y)))
                ++u.imKoerper;
            if (ringHell(pb) && !ringHell(pa))
                ++u.ringPixel;
            if (buntheit(pb) > buntheit(pa) + 16)
                ++u.bunter;
        }
    }
    return u;
}

// One control of the screens: its picture, the part of the picture that is the control itself,
// how its state is switched, and how the focus comes and goes.
struct Teil
{
    std::function<QImage()> bild;
    std::function<bool(QPoint)> koerper;
    std::function<void(bool)> zustand;
    QWidget* widget = nullptr;
    std::function<bool()> fokusFertig;    // the focused look is fully drawn
    std::function<bool()> ohneFokus;      // none of it is left
    std::function<void()> fokusNehmen = [] {};
};

// The main screen, shown and active, on two lists of silent titles; the first list open.
struct Schirm
{
    Schirm()
    {
        Tastaturfokus::shared().setzeSichtbar(false);
        legeTitel(baum, {u"A/a.wav"_qs, u"A/b.wav"_qs, u"A/c.wav"_qs, u"A/d.wav"_qs, u"B/e.wav"_qs}, stilleWav(60));
        starteBibliothek(fenster.anlage.bibliothek, baum.wurzel());
        s().oeffne(fenster.anlage.bibliothek.ordner().constFirst());
        a().activateWindow();
    }
    PlayerAnsicht& a() { return *fenster.ansicht; }
    Spieler& s() { return fenster.anlage.s(); }

    Teil taste(ChromTaste* k)
    {
        Teil t;
        t.widget = k;
        t.bild = [k] { return k->grab().toImage(); };
        t.koerper = [k](QPoint p) {
            const QRectF rahmen = k->rahmen().translated(-QPointF(k->pos()));
            return Formen::kontinuierlich(rahmen, k->radius()).contains(QPointF(p) + QPointF(0.5, 0.5));
        };
        t.zustand = [k](bool an) { k->setzeAn(an); };
        t.fokusFertig = [k] { return k->zustand().fokus == 1.0; };
        t.ohneFokus = [k] { return k->zustand().fokus == 0.0; };
        return t;
    }

    Teil knopf()
    {
        LautKnopf* k = &a().tastenreihe()->knopf();
        Teil t;
        t.widget = k;
        t.bild = [k] { return k->grab().toImage(); };
        t.koerper = [k](QPoint p) {
            const QPointF d = QPointF(p) + QPointF(0.5, 0.5) - k->knopfRahmen().center();
            return std::hypot(d.x(), d.y()) <= LautKnopf::aussenRadius(k->f());
        };
        t.zustand = [this](bool spielt) {
            if (spielt) {
                s().weiter();
                QTRY_VERIFY(s().spielt());
            } else {
                s().pause();
                QTRY_VERIFY(!s().spielt());
            }
        };
        t.fokusFertig = [k] { return Tastaturfokus::zeigt(k); };
        t.ohneFokus = [k] { return !Tastaturfokus::zeigt(k); };
        return t;
    }

    // The third title's row: plain, or current (playing).
    Teil zeile()
    {
        Listenkasten* kasten = a().listenkasten();
        Zeilenfeld* feld = kasten->feld();
        static constexpr int i = 2;
        // The row in the box, which draws the ground under it.
        auto zeile = [feld] { return feld->zeilenRahmen(i).translated(QPointF(feld->pos())); };
        auto rahmen = [zeile] { return zeile().toAlignedRect().adjusted(-2, -2, 2, 2); };
        Teil t;
        t.widget = feld;
        t.bild = [kasten, rahmen] { return kasten->grab(rahmen()).toImage(); };
        t.koerper = [zeile, rahmen](QPoint p) {
            // Inside the row, clear of the band just inside its edge where the ring lies (its
            // rounded corners reach a little further in).
            const QRectF r = zeile().translated(-QPointF(rahmen().topLeft()));
            return r.adjusted(9, 9, -9, -9).contains(QPointF(p) + QPointF(0.5, 0.5));
        };
        t.zustand = [this](bool aktuell) {
            s().spiele(aktuell ? i : 0);
            QTRY_COMPARE(s().index(), std::optional<int>(aktuell ? i : 0));
            s().pause();
        };
        t.fokusFertig = [feld] { return Tastaturfokus::zeigt(feld) && feld->fokusZeile() == i; };
        t.ohneFokus = [feld] { return !Tastaturfokus::zeigt(feld); };
        t.fokusNehmen = [feld] { feld->setzeFokusZeile(i); };
        return t;
    }

    Teil teil(const QString& name)
    {
        if (name == u"zufall")
            return taste(&a().tastenreihe()->taste(Tastenreihe::Taste::zufall));
        if (name == u"schalter")
            return taste(a().listenSchalter());
        if (name == u"ordner")
            return taste(a().ordnerTaste());
        if (name == u"knopf")
            return knopf();
        if (name == u"zeile")
            return zeile();
        a().oeffneEinstellungen();
        EinstellungenAnsicht* seite = a().einstellungenSeite();
        return taste(name == u"fertig" ? seite->fertigTaste() : seite->lesenTaste());
    }

    Baum baum;
    FensterAnlage fenster{QSize(1180, 820), SpielerAnlage::echtzeit};
};

} // namespace

class TestFokuszeichen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }
    void cleanup() { Tastaturfokus::shared().setzeSichtbar(false); }

    void fokusIstKeinZustand_data();
    void fokusIstKeinZustand();
};

void TestFokuszeichen::fokusIstKeinZustand_data()
{
    QTest::addColumn<QString>("teil");
    QTest::addColumn<bool>("an"); // lit, current or playing

    for (const char* teil : {"zufall", "schalter", "ordner", "fertig", "lesen", "knopf", "zeile"}) {
        QTest::addRow("%s", teil) << QString::fromLatin1(teil) << false;
        QTest::addRow("%s, an", teil) << QString::fromLatin1(teil) << true;
    }
}

void TestFokuszeichen::fokusIstKeinZustand()
{
    QFETCH(QString, teil);
    QFETCH(bool, an);
    Schirm schirm;
    QVERIFY(QTest::qWaitForWindowActive(&schirm.a()));
    Teil t = schirm.teil(teil);

    t.zustand(!an);
    const QImage anders = t.bild();
    t.zustand(an);
    const QImage ohne = t.bild();

    t.widget->setFocus(Qt::TabFocusReason);
    t.fokusNehmen();
    Tastaturfokus::shared().setzeSichtbar(true);
    QTRY_VERIFY(t.fokusFertig());
    const QImage mit = t.bild();

    // Focus shows: a ring of chrome white around the control (inside a row), nothing within it
    // changed and no pixel more colourful than before.
    const Unterschied u = vergleiche(ohne, mit, t.koerper);
    const QByteArray zahlen = QStringLiteral("changed %1, inside %2, ring %3, more colourful %4")
                                  .arg(u.geaendert).arg(u.imKoerper).arg(u.ringPixel).arg(u.bunter).toUtf8();
    QVERIFY2(u.geaendert > 40, zahlen.constData());
    QVERIFY2(u.ringPixel > 20, zahlen.constData());
    QVERIFY2(u.imKoerper == 0, zahlen.constData());
    QVERIFY2(u.bunter == 0, zahlen.constData());

    // The focused control does not look like its other state either: lit and unlit still differ
    // inside it, focus or not.
    const Unterschied gegenAnders = vergleiche(anders, mit, t.koerper);
    QVERIFY2(gegenAnders.imKoerper > 40, QByteArray::number(gegenAnders.imKoerper).constData());

    // And it goes again with the focused look.
    Tastaturfokus::shared().setzeSichtbar(false);
    QTRY_VERIFY(t.ohneFokus());
    QTRY_VERIFY(vergleiche(ohne, t.bild(), t.koerper).geaendert == 0);
}

QTEST_MAIN(TestFokuszeichen)
#include "tst_fokuszeichen.moc"
