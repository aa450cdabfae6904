// The display: time texts, the head and sub line rules, the picture, the layout with long titles, and
// seeking through its scale.

#include "gemeinsam/Baum.h"
#include "gemeinsam/EreignisZaehler.h"
#include "gemeinsam/Id3.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/Display.h"
#include "ansicht/Palette.h"
#include "ansicht/Skala.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "plattform/Textgrenze.h"
#include "spieler/JetztLaeuft.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <limits>



class TestDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void zeit_data();
    void zeit();
    void restzeit_data();
    void restzeit();
    void naechsterTakt_data();
    void naechsterTakt();
    void zeilen_data();
    void zeilen();
    void bildOhneTitelUndMitCover();
    void langerTitelHoechstensDreiZeilen();
    void riesigerTitel();
    void spultUeberDieSkala();
    void sprungZeigtSichGanz_data();
    void sprungZeigtSichGanz();
    void zeitNurWennGesehen();
};

void TestDisplay::initTestCase()
{
    Netz::ohneQuelle();
}

void TestDisplay::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    Netz::shared().melde(true);
}

void TestDisplay::zeit_data()
{
    QTest::addColumn<double>("sekunden");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << u"0:00"_qs;
    QTest::newRow("59.9") << 59.9 << u"0:59"_qs;
    QTest::newRow("59.999") << 59.999 << u"0:59"_qs;
    QTest::newRow("61") << 61.0 << u"1:01"_qs;
    QTest::newRow("3599") << 3599.0 << u"59:59"_qs;
    QTest::newRow("3600") << 3600.0 << u"1:00:00"_qs;
    QTest::newRow("7322.7") << 7322.7 << u"2:02:02"_qs;
    QTest::newRow("100 h") << 360000.0 << u"100:00:00"_qs;
    QTest::newRow("-1") << -1.0 << u"0:00"_qs;
    QTest::newRow("-0") << -0.0 << u"0:00"_qs;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << u"0:00"_qs;
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << u"0:00"_qs;
}

void TestDisplay::zeit()
{
    QFETCH(double, sekunden);
    QFETCH(QString, text);
    QCOMPARE(zeitText(sekunden), text);
}

void TestDisplay::restzeit_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("dauer");
    QTest::addColumn<QString>("text");
    QTest::newRow("ohne Dauer") << 12.0 << 0.0 << u"–:––"_qs;
    QTest::newRow("mitten drin") << 61.5 << 200.0 << u"-2:18"_qs;
    QTest::newRow("hinter dem Ende") << 210.0 << 200.0 << u"-0:00"_qs;
}

void TestDisplay::restzeit()
{
    QFETCH(double, position);
    QFETCH(double, dauer);
    QFETCH(QString, text);
    QCOMPARE(Ansicht::Display::restText(position, dauer), text);
}

// The tick comes just after the shown second changes: never before it, and never more than a
// fraction of a second after it.
void TestDisplay::naechsterTakt_data()
{
    QTest::addColumn<double>("position");
    QTest::newRow("auf der Sekunde") << 12.0;
    QTest::newRow("kurz danach") << 12.001;
    QTest::newRow("mitten drin") << 61.5;
    QTest::newRow("kurz davor") << 61.9996;
    QTest::newRow("am Anfang") << 0.0;
    QTest::newRow("lange Titel") << 35999.25;
}

void TestDisplay::naechsterTakt()
{
    QFETCH(double, position);
    const int ms = Ansicht::Display::naechsterTaktMs(position);
    const double danach = position + ms / 1000.0;
    QVERIFY2(std::floor(danach) == std::floor(position) + 1, qPrintable(QString::number(ms)));
    QVERIFY2(danach - std::floor(danach) <= 0.05, qPrintable(QString::number(ms)));
    QVERIFY(ms <= Ansicht::Display::taktMs + 50);
}

void TestDisplay::zeilen_data()
{
    QTest::addColumn<bool>("aktuell");
    QTest::addColumn<QString>("interpret");
    QTest::addColumn<QString>("meldung");    // empty: none
    QTest::addColumn<bool>("laedt");
    QTest::addColumn<bool>("lautZeigen");
    QTest::addColumn<double>("lautstaerke");
    QTest::addColumn<QString>("kopf");
    QTest::addColumn<QString>("unter");

    QTest::newRow("kein Titel") << false << u""_qs << u""_qs << false << false << 0.5 << u"KLANGOR"_qs << u"TITEL WÄHLEN"_qs;
    QTest::newRow("Titel mit Interpret") << true << u"Die Ärzte"_qs << u""_qs << false << false << 0.5 << u"STRASSE"_qs << u"DIE ÄRZTE"_qs;
    QTest::newRow("ohne Interpret: die Liste") << true << u""_qs << u""_qs << false << false << 0.5 << u"STRASSE"_qs << u"MEINE LISTE"_qs;
    QTest::newRow("lädt") << true << u"X"_qs << u""_qs << true << false << 0.5 << u"STRASSE"_qs << u"LÄDT AUS ICLOUD …"_qs;
    QTest::newRow("Meldung vor Laden") << true << u"X"_qs << u"KEIN NETZ"_qs << true << false << 0.5 << u"STRASSE"_qs << u"KEIN NETZ"_qs;
    QTest::newRow("Lautstärke vor allem") << false << u"X"_qs << u"KEIN NETZ"_qs << true << true << 0.4 << u"KLANGOR"_qs << u"LAUTSTÄRKE 40 %"_qs;
    QTest::newRow("Lautstärke rundet halb weg von 0") << true << u""_qs << u""_qs << false << true << 0.125 << u"STRASSE"_qs << u"LAUTSTÄRKE 13 %"_qs;
}

void TestDisplay::zeilen()
{
    QFETCH(bool, aktuell);
    QFETCH(QString, interpret);
    QFETCH(QString, meldung);
    QFETCH(bool, laedt);
    QFETCH(bool, lautZeigen);
    QFETCH(double, lautstaerke);
    QFETCH(QString, kopf);
    QFETCH(QString, unter);
    Ansicht::Display::Lage l;
    l.aktuell = aktuell;
    l.titel = u"Straße"_qs;
    l.interpret = interpret;
    l.ordnerName = u"Meine Liste"_qs;
    if (!meldung.isEmpty())
        l.meldung = meldung;
    l.laedt = laedt;
    l.lautZeigen = lautZeigen;
    l.lautstaerke = lautstaerke;
    QCOMPARE(Ansicht::Display::kopf(l), kopf);
    QCOMPARE(Ansicht::Display::unterzeile(l), unter);
}

namespace {

QImage bildVon(QWidget& w)
{
    QImage b(w.size(), QImage::Format_ARGB32_Premultiplied);
    b.fill(Qt::transparent);
    w.render(&b, QPoint(), QRegion(), QWidget::DrawChildren);
    return b;
}

bool amberIn(const QImage& b, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = b.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 130 && c.green() < 200 && c.blue() < 80)
                return true;
        }
    }
    return false;
}

} // namespace

void TestDisplay::bildOhneTitelUndMitCover()
{
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Ansicht::Display d(a.s());
    d.setzeF(1.0);
    d.resize(520, 230);
    const QRect bild = d.bildRahmen().toRect();
    QCOMPARE(bild.size(), QSize(92, 92));
    // No title: the music note in amber on black.
    QImage b = bildVon(d);
    QVERIFY(amberIn(b, bild.adjusted(20, 20, -20, -20)));
    QCOMPARE(b.pixelColor(bild.left() + 10, bild.top() + 10), QColor(Qt::black));

    // A title with a picture of its own (16 × 16, red) fills the square with it.
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.mp3"_qs}, testinhalt(u"id3v2-mit-bild.mp3"_qs));
    a.s().spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!a.s().cover().isNull());
    b = bildVon(d);
    const QColor mitte = b.pixelColor(bild.center());
    QVERIFY2(mitte.red() > 240 && mitte.green() < 20, qPrintable(mitte.name()));
    const QColor ecke = b.pixelColor(bild.left() + 6, bild.top() + 6);
    QVERIFY2(ecke.red() > 240 && ecke.green() < 20, qPrintable(ecke.name()));

    // A title without one shows the picture of its folder.
    QImage blau(30, 30, QImage::Format_RGB32);
    blau.fill(Qt::blue);
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    blau.save(&puffer, "PNG");
    baum.lege(u"M/folder.png"_qs, png);
    a.s().spiele(0, liste(u"M"_qs, legeTitel(baum, {u"M/b.wav"_qs}, stilleWav(60))));
    QTRY_VERIFY(!a.s().bild().isNull());
    QVERIFY(a.s().cover().isNull());
    b = bildVon(d);
    const QColor ordner = b.pixelColor(bild.center());
    QVERIFY2(ordner.blue() > 240 && ordner.red() < 20, qPrintable(ordner.name()));

    // The same title in a folder without a picture: its generated cover, not the last folder's picture.
    a.s().spiele(0, liste(u"N"_qs, legeTitel(baum, {u"N/b.wav"_qs}, stilleWav(60))));
    QTRY_VERIFY(a.s().aktuell() && a.s().aktuell()->contains(u"/N/"_qs));
    QVERIFY(a.s().bild().isNull());
    b = bildVon(d);
    const QColor ersatz = b.pixelColor(bild.center());
    QVERIFY2(!(ersatz.blue() > 240 && ersatz.red() < 20), qPrintable(ersatz.name()));
}

// A long title wraps to three lines at most, the third ending in "…"; the scale and the times stay at
// the bottom whatever the height.
void TestDisplay::langerTitelHoechstensDreiZeilen()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/kurz.wav"_qs,
                                               u"L/ein recht langer Titel der zwei Zeilen braucht.wav"_qs,
                                               u"L/ein sehr sehr langer Titel der bei dieser Breite viel mehr als drei Zeilen fuellen wuerde wenn man ihn liesse, so lang ist er.wav"_qs},
                                        stilleWav(2));
    SpielerAnlage a;
    Ansicht::Display d(a.s());
    d.setzeF(1.0);
    d.resize(420, 230);
    a.s().oeffne(liste(u"L"_qs, pfade));
    const int hoehe = d.mindestHoehe(420);
    QList<int> zeilen;
    for (int i = 0; i < 3; ++i) {
        a.s().spiele(i);
        zeilen.append(int(d.kopfZeilen().size()));
    }
    QCOMPARE(zeilen, (QList<int>{1, 2, 3}));
    QVERIFY(d.kopfZeilen().constLast().endsWith(QChar(0x2026)));
    QVERIFY(d.kopfZeilen().constFirst().startsWith(u"EIN SEHR SEHR LANGER"_qs));
    // Three lines of this size fit beside the picture: the height stays; everything scales with f.
    QCOMPARE(d.mindestHoehe(420), hoehe);
    d.setzeF(2.0);
    QVERIFY(qAbs(d.mindestHoehe(840) - 2 * hoehe) <= 3);

    d.setzeF(1.0);
    d.resize(420, hoehe + 150);
    const QRectF skala = d.skalaStreifen();
    const QRectF zeit = d.zeitZeile();
    QCOMPARE(skala.height(), 18.0);
    QVERIFY(qAbs(zeit.bottom() - (d.height() - 13)) < 0.01);
    QVERIFY(qAbs(zeit.top() - 8 - skala.bottom()) < 0.01);
}

// A title tag of one letter under 200,000 accents (400 KB) used to stall the display's layout for
// minutes: the player shows the text held to its limits, and the display lays it out and paints.
void TestDisplay::riesigerTitel()
{
    Baum baum;
    const QString zalgo = u"Z"_qs + QString(200'000, QChar(0x0301));
    const QStringList pfade = legeTitel(baum, {u"L/a.mp3"_qs},
                                        mitId3({{"TIT2", zalgo}, {"TPE1", u"Band"_qs}}, testinhalt(u"ohne-tags.mp3"_qs)));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Ansicht::Display d(a.s());
    d.setzeF(1.0);
    d.resize(520, 230);
    a.s().spiele(0, liste(u"L"_qs, pfade));
    QTRY_COMPARE(a.s().interpret(), u"Band"_qs);
    QCOMPARE(a.s().titel(), u"Z"_qs + QString(Textgrenze::marken, QChar(0x0301)));
    QCOMPARE(d.kopfZeilen().join(QString()), a.s().titel().toUpper());
    QVERIFY(!bildVon(d).isNull());
}

void TestDisplay::spultUeberDieSkala()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.wav"_qs}, stilleWav(20));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Ansicht::Display d(a.s());
    d.setzeF(1.0);
    d.resize(520, 230);
    a.s().spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!a.s().laedt() && a.s().dauer() > 0);
    a.s().pause();
    QWidget* skala = d.skala();
    const QRectF streifen = d.skalaStreifen();
    QCOMPARE(skala->geometry().left(), int(streifen.left()));
    // A tap at three quarters of the strip seeks there once released.
    const QPoint punkt = skala->mapFromParent(QPointF(streifen.left() + 0.75 * streifen.width(), streifen.center().y()).toPoint());
    QTest::mousePress(skala, Qt::LeftButton, {}, punkt);
    QTest::mouseRelease(skala, Qt::LeftButton, {}, punkt);
    QTRY_VERIFY2(qAbs(a.s().position() - 15.0) < 0.2, qPrintable(QString::number(a.s().position())));
}

// What the window shows after a seek while paused (only what the display and the scale repainted of
// their own accord) is what a fresh paint of the whole display shows: the needle and both times.
void TestDisplay::sprungZeigtSichGanz_data()
{
    QTest::addColumn<bool>("tippen"); // a tap on the scale, else the desktop's position command
    QTest::newRow("Skala") << true;
    QTest::newRow("Fernbedienung") << false;
}

void TestDisplay::sprungZeigtSichGanz()
{
    QFETCH(bool, tippen);
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.wav"_qs}, stilleWav(20));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    QWidget fenster;
    auto* d = new Ansicht::Display(s, &fenster);
    d->setzeF(1.0);
    d->resize(520, 230);
    fenster.resize(d->size());
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    s.spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0);
    s.pause();

    // On the screen: what was painted so far, piece by piece. Afresh: the whole display painted anew.
    const auto amSchirm = [&] {
        return fenster.screen()->grabWindow(fenster.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto afresh = [&] { return fenster.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QRect zeit = d->zeitZeile().toAlignedRect();
    const QRect skala = d->skalaStreifen().toAlignedRect();
    const auto gleich = [&] {
        const QImage schirm = amSchirm(), ganz = afresh();
        return schirm.copy(zeit) == ganz.copy(zeit) && schirm.copy(skala) == ganz.copy(skala);
    };
    const auto spule = [&](double anteil) {
        if (tippen) {
            QWidget* k = d->skala();
            const QPoint punkt = k->mapFromParent(
                QPointF(d->skalaStreifen().left() + anteil * d->skalaStreifen().width(), d->skalaStreifen().center().y())
                    .toPoint());
            QTest::mouseClick(k, Qt::LeftButton, {}, punkt);
        } else {
            Fernbedienung::shared().ausfuehren(Fernbedienung::Befehl::position, anteil * s.dauer());
        }
    };
    QTRY_VERIFY(gleich());

    // A jump; a pause after playing on from there; a second jump to where the first one went.
    spule(0.5);
    QTRY_VERIFY(qAbs(s.position() - 10.0) < 0.2);
    QTRY_VERIFY(gleich()); // what was posted has been painted
    QCOMPARE(zeitText(s.position()), u"0:10"_qs);
    s.weiter();
    // Paused between two ticks, well after the last one: the needle shows where it stopped.
    QTRY_VERIFY(s.position() > 11.2 && s.position() - d->skala()->anteil() * s.dauer() > 0.4);
    s.pause();
    QTRY_VERIFY(gleich());
    spule(0.5);
    QTRY_VERIFY(qAbs(s.position() - 10.0) < 0.2);
    QTRY_VERIFY(gleich());
}

// The play time is read by a tick that runs only while a title plays and the display is seen; paused,
// minimised or hidden, nothing runs and nothing is painted.
void TestDisplay::zeitNurWennGesehen()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.wav"_qs}, stilleWav(20));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    QWidget fenster;
    auto* d = new Ansicht::Display(s, &fenster);
    d->setzeF(1.0);
    d->resize(520, 230);
    EreignisZaehler maler(QEvent::Paint);
    d->installEventFilter(&maler);
    d->skala()->installEventFilter(&maler);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    QVERIFY(!d->zeigtZeit());

    s.spiele(0, liste(u"L"_qs, pfade));
    QVERIFY(!d->zeigtZeit()); // loading
    QTRY_VERIFY(d->zeigtZeit());
    // The scale follows the clock without the player telling anything.
    QTRY_VERIFY(d->skala()->anteil() > 0.04);

    const auto stehtStill = [&](const char* wie) {
        QVERIFY2(!d->zeigtZeit(), wie);
        QTest::qWait(50);
        maler.anzahl = 0;
        QTest::qWait(Ansicht::Display::taktMs + 300);
        QVERIFY2(maler.anzahl == 0, wie);
    };
    s.pause();
    stehtStill("paused");
    s.weiter();
    QTRY_VERIFY(d->zeigtZeit());

    fenster.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(fenster.isMinimized());
    stehtStill("minimised");
    fenster.setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(d->zeigtZeit());

    d->hide();
    stehtStill("hidden");
    d->show();
    QTRY_VERIFY(d->zeigtZeit());

    s.halt();
    stehtStill("stopped");
}

KLANGOR_TEST_MAIN(QApplication, TestDisplay)
#include "tst_display.moc"
