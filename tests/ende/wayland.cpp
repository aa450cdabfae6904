// The real program on Debian's default desktop stack (tools/klangwelt.sh --wayland): its window as
// the Wayland compositor (sway) has it — app id, title, its size and minimum size, the device's
// colours on a screenshot —, its tray item with waybar's status-notifier host, the return from the
// background (sway's scratchpad, another workspace) with exactly one read of the music folder, and
// coming forward through the activation protocol: from a second start with its launcher's token,
// from the tray with a host's token, and with files handed to the running program. The steps run
// in order against one running program, each putting the window away before it brings it back.

#include "wayland.h"

#include "Aufnahme.h"
#include "Fernsteuerung.h"
#include "Kind.h"
#include "Lesezaehler.h"
#include "Musikordner.h"
#include "Programm.h"
#include "Sway.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int startFristMs = 20000;
constexpr int fensterFristMs = 10000;
constexpr int uebergabeFristMs = 15000;
// How long a window stays put away, as a user leaves it: well past the half second after which the
// program asks whether it is still drawn, and the tenth of a second Qt gives the compositor to answer.
constexpr int wegMs = 2000;
// How long a second read of the folder would take to show after the first.
constexpr int ruheMs = 1500;
constexpr double klangSchwelle = 300.0;

const QString listeFremde = QStringLiteral("Fremde Titel");
const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString eintragSchnittstelle = QStringLiteral("org.kde.StatusNotifierItem");

#ifdef KLANGOR_AKTIVIERUNG
const QString aktivierungsProgramm = QStringLiteral(KLANGOR_AKTIVIERUNG);
#else
const QString aktivierungsProgramm;
#endif

} // namespace

// Waits for the program's window to meet `bedingung` (on `f`); on failure names the step and the
// window as the compositor has it.
#define FENSTER_WARTE(bedingung, schritt)                                                              \
    do {                                                                                               \
        Sway::Fenster f;                                                                               \
        QVERIFY2(QTest::qWaitFor([&] { f = fenster(); return bool(bedingung); }, fensterFristMs),      \
                 qPrintable(QStringLiteral(schritt) + QStringLiteral(" — not within %1 ms; the window: ") \
                                                          .arg(fensterFristMs)                        \
                            + f.text()));                                                              \
    } while (false)

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void fensterErscheint();
    void mindestgroesse();
    void bildschirmfotoZeigtDasGeraet();
    void trayEintragBeimHost();
    void rueckkehrLiestEinmal_data();
    void rueckkehrLiestEinmal();
    void zweiterStartHoltNachVorn();
    void trayHoltNachVorn();
    void dateienSpielenImLaufenden();
    void beendenRaeumtAuf();
    void skaliertNebenDerLeiste();

private:
    Sway::Fenster fenster() const { return Sway::fenster(m_pid); }
    QString neuesHeim();
    QString marke(QString* fehler) const;
    QString wegLegen();
    QString eineLesungSeit(int vorher);
    std::pair<QString, QString> trayEintrag() const;
    QStringList angemeldeteEintraege() const;

    QTemporaryDir m_tmp;
    QString m_wurzel;
    QString m_fremd;
    Fernsteuerung m_fern;
    Aufnahme m_aufnahme;
    std::unique_ptr<Lesezaehler> m_lesungen;
    int m_jeLesung = 0; // how often one read opens the folder
    std::unique_ptr<Programm> m_lauf;
    QList<std::shared_ptr<Programm>> m_zweite; // second starts, for their output on failure
    std::vector<std::unique_ptr<QTemporaryDir>> m_heime;
    qint64 m_pid = 0;
    bool m_fehler = false;
};

#define KLANGOR_LAEUFT()                                                                               \
    QVERIFY2(m_lauf && m_lauf->laeuft(), qPrintable(u"Klangor is not running: "_qs + (m_lauf ? m_lauf->endeText() : QString())))

// ---- Start and end ----------------------------------------------------------------------------

void TestWayland::initTestCase()
{
    for (const char* name : {"WAYLAND_DISPLAY", "SWAYSOCK", "KLANGWELT_SENKE", "DBUS_SESSION_BUS_ADDRESS"})
        QVERIFY2(!qEnvironmentVariableIsEmpty(name),
                 qPrintable(u"runs inside the Wayland desktop: bash tools/klangwelt.sh --wayland "
                            u"build/tests/ende/klangor-ende (not set: "_qs
                            + QString::fromLatin1(name) + u')'));
    for (const QString& werkzeug : {u"swaymsg"_qs, u"grim"_qs, u"parec"_qs})
        QVERIFY2(!QStandardPaths::findExecutable(werkzeug).isEmpty(),
                 qPrintable(werkzeug + u" is installed (tools/install-deps.sh)"_qs));
    QVERIFY2(!aktivierungsProgramm.isEmpty(),
             "klangor-aktivierung is built (the Wayland client library and protocols from tools/install-deps.sh)");
    QVERIFY2(m_fern.besitzer() == 0, "no other Klangor is on the private session bus");
    QVERIFY(m_tmp.isValid());

    m_wurzel = m_tmp.path() + u"/Musik"_qs;
    QVERIFY(Musikordner::lege(m_wurzel + u"/Liste/Eins.wav"_qs,
                              Musikordner::sinusWav(20, 440, 0.5, "Erster Sinus", "Klangwelt-Interpret")));
    QVERIFY(Musikordner::lege(m_wurzel + u"/Zwei.wav"_qs, Musikordner::sinusWav(20, 440, 0.5, "Zweiter Sinus")));
    m_fremd = m_tmp.path() + u"/Draussen/Fremd.wav"_qs;
    QVERIFY(Musikordner::lege(m_fremd, Musikordner::sinusWav(20, 440, 0.5, "Fremder Sinus", "Fremder Interpret")));
    m_lesungen = std::make_unique<Lesezaehler>(m_wurzel);
    QVERIFY2(m_lesungen->gueltig(), "the music folder is watched (inotify)");

    QString fehler;
    QVERIFY2(m_aufnahme.starte(qEnvironmentVariable("KLANGWELT_SENKE") + u".monitor"_qs, &fehler),
             qPrintable(u"recording the PipeWire sink's monitor: "_qs + fehler));

    // Without autostart: the window stays idle, so nothing it draws by itself tells the compositor's
    // silence; the program has to ask.
    m_lauf = std::make_unique<Programm>(u"Klangor auf Wayland"_qs, neuesHeim());
    QVERIFY2(m_lauf->starte(m_wurzel, {}, m_fern, startFristMs, &fehler), qPrintable(u"starting Klangor: "_qs + fehler));
    m_pid = m_fern.besitzer();

    // The first read: its lists are announced, and the folder has been opened for it.
    QVERIFY2(QTest::qWaitFor([&] {
                 return m_fern.eigenschaft(Fernsteuerung::listen, u"PlaylistCount"_qs).toUInt() >= 2
                        && m_lesungen->anzahl() >= 1;
             }, startFristMs),
             qPrintable(QStringLiteral("the first read of the music folder (opened %1 times)").arg(m_lesungen->anzahl())));
    QTest::qWait(ruheMs);
    m_jeLesung = m_lesungen->anzahl();
    qInfo("one read opens the music folder %d time(s)", m_jeLesung);
}

void TestWayland::cleanup()
{
    if (QTest::currentTestFailed())
        m_fehler = true;
}

void TestWayland::cleanupTestCase()
{
    m_aufnahme.beende();
    if (m_lauf)
        m_lauf->beende();
    if (!m_fehler)
        return;
    QList<std::shared_ptr<Programm>> alle = m_zweite;
    if (m_lauf)
        alle.prepend(std::shared_ptr<Programm>(m_lauf.release()));
    for (const auto& lauf : std::as_const(alle)) {
        QList<QByteArray> zeilen = lauf->ausgabe().split('\n');
        if (zeilen.size() > 40)
            zeilen = zeilen.mid(zeilen.size() - 40);
        qWarning().noquote() << "---- Klangor output," << lauf->name() << "(last lines) ----\n"
                             << QString::fromUtf8(zeilen.join('\n'));
    }
}

QString TestWayland::neuesHeim()
{
    auto heim = std::make_unique<QTemporaryDir>(m_tmp.path() + u"/heim-XXXXXX"_qs);
    const QString p = heim->path();
    m_heime.push_back(std::move(heim));
    return p;
}

// ---- Helpers of the steps ---------------------------------------------------------------------

// A fresh activation token from the compositor, as a launcher gets one; empty with the reason.
QString TestWayland::marke(QString* fehler) const
{
    QProcess p;
    Kind::einrichten(p);
    p.start(aktivierungsProgramm, {});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        Kind::beende(p);
        *fehler = u"klangor-aktivierung gave no token: "_qs + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// Switches to an empty workspace: the window is put away and loses the focus. Empty when it is.
QString TestWayland::wegLegen()
{
    const QString fehler = Sway::befehl(u"workspace 2"_qs);
    if (!fehler.isEmpty())
        return fehler;
    Sway::Fenster f;
    if (!QTest::qWaitFor([&] { f = fenster(); return !f.sichtbar && !f.fokussiert; }, fensterFristMs))
        return u"the window is still shown on another workspace: "_qs + f.text();
    // Away for a while, as a user leaves it.
    QTest::qWait(wegMs);
    return {};
}

// Empty when the folder has been read exactly once more since it had been opened `vorher` times.
QString TestWayland::eineLesungSeit(int vorher)
{
    const int erwartet = vorher + m_jeLesung;
    if (!QTest::qWaitFor([&] { return m_lesungen->anzahl() >= erwartet; }, 5000))
        return QStringLiteral("the music folder was not read again within 5 s (opened %1 times, before %2)")
            .arg(m_lesungen->anzahl())
            .arg(vorher);
    // A second read would follow at once.
    QTest::qWait(ruheMs);
    if (m_lesungen->anzahl() != erwartet)
        return QStringLiteral("the music folder was read more than once: opened %1 times since, one read opens it %2 times")
            .arg(m_lesungen->anzahl() - vorher)
            .arg(m_jeLesung);
    return {};
}

QStringList TestWayland::angemeldeteEintraege() const
{
    const QDBusMessage a = QDBusMessage::createMethodCall(watcher, u"/StatusNotifierWatcher"_qs,
                                                          u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs)
                           << watcher << u"RegisteredStatusNotifierItems"_qs;
    const QDBusMessage antwort = m_fern.bus().call(a, QDBus::Block, 5000);
    if (antwort.type() != QDBusMessage::ReplyMessage || antwort.arguments().isEmpty())
        return {};
    return antwort.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
}

// The program's item among those registered with the watcher: its bus name and object path.
std::pair<QString, QString> TestWayland::trayEintrag() const
{
    for (const QString& eintrag : angemeldeteEintraege()) {
        const qsizetype schraeg = eintrag.indexOf(u'/');
        const QString dienst = schraeg < 0 ? eintrag : eintrag.left(schraeg);
        const QString pfad = schraeg < 0 ? u"/StatusNotifierItem"_qs : eintrag.mid(schraeg);
        const QDBusReply<uint> pid = m_fern.bus().interface()->servicePid(dienst);
        if (pid.isValid() && pid.value() == m_pid)
            return {dienst, pfad};
    }
    return {};
}

// ---- The steps --------------------------------------------------------------------------------

// The window is a native Wayland window named like the program, at its own size, and has the focus.
void TestWayland::fensterErscheint()
{
    KLANGOR_LAEUFT();
    FENSTER_WARTE(f.anzahl == 1 && f.sichtbar, "the window maps");
    const Sway::Fenster f = fenster();
    QCOMPARE(f.shell, u"xdg_shell"_qs);
    QCOMPARE(f.appId, u"klangor"_qs);
    QCOMPARE(f.titel, u"Klangor"_qs);
    QCOMPARE(f.groesse, QSize(1180, 820));
    QVERIFY2(f.fokussiert, qPrintable(f.text()));
}

// The compositor keeps the window at its minimum size, whatever it is asked for.
void TestWayland::mindestgroesse()
{
    KLANGOR_LAEUFT();
    QCOMPARE(Sway::befehl(QStringLiteral("[pid=%1] resize set 100 100").arg(m_pid)), QString());
    FENSTER_WARTE(f.groesse == QSize(520, 270), "resized to 100 × 100: the window stays at its minimum 520 × 270");
    QCOMPARE(Sway::befehl(QStringLiteral("[pid=%1] resize set 1180 820").arg(m_pid)), QString());
    FENSTER_WARTE(f.groesse == QSize(1180, 820), "resized back to 1180 × 820");
}

// A screenshot of the window shows the device: the amber display and lit keys, the display's dark
// amber ground, and the chrome of the front plate.
void TestWayland::bildschirmfotoZeigtDasGeraet()
{
    KLANGOR_LAEUFT();
    FENSTER_WARTE(f.sichtbar && f.groesse == QSize(1180, 820), "the window is shown at its size");
    QString fehler;
    QImage bild;
    int bernstein = 0, grund = 0, chrom = 0;
    const int flaeche = 1180 * 820;
    // The first frame after the resize may still be on its way.
    const bool passt = QTest::qWaitFor(
        [&] {
            bild = Sway::bild(fenster().rahmen, &fehler);
            if (bild.isNull())
                return false;
            bernstein = grund = chrom = 0;
            for (int y = 0; y < bild.height(); ++y) {
                for (int x = 0; x < bild.width(); ++x) {
                    const QColor c = bild.pixelColor(x, y);
                    const int r = c.red(), g = c.green(), b = c.blue();
                    if (r > 215 && g > 140 && g < 215 && b < 90)
                        ++bernstein; // the LCD's amber (255, 179, 31)
                    else if (r >= 10 && r <= 32 && g >= 5 && g <= 22 && b <= 8 && r > g)
                        ++grund;     // its dark amber ground (18, 11, 0)
                    else if (r > 150 && std::abs(r - g) < 14 && std::abs(g - b) < 14)
                        ++chrom;     // light, colourless chrome
                }
            }
            return bild.size() == QSize(1180, 820) && bernstein > flaeche / 500 && grund > flaeche / 20
                   && chrom > flaeche / 200;
        },
        5000);
    qInfo("screenshot %d × %d: amber %d, display ground %d, chrome %d pixels", bild.width(), bild.height(), bernstein,
          grund, chrom);
    QVERIFY2(!bild.isNull(), qPrintable(u"grim takes the window: "_qs + fehler));
    QVERIFY2(passt, qPrintable(QStringLiteral("the screenshot shows the device's colours (of %1 pixels: amber %2, "
                                              "display ground %3, chrome %4)")
                                   .arg(bild.width() * bild.height())
                                   .arg(bernstein)
                                   .arg(grund)
                                   .arg(chrom)));
}

// The tray item registers with waybar's watcher by itself and names itself.
void TestWayland::trayEintragBeimHost()
{
    KLANGOR_LAEUFT();
    std::pair<QString, QString> eintrag;
    QVERIFY2(QTest::qWaitFor([&] { eintrag = trayEintrag(); return !eintrag.first.isEmpty(); }, 5000),
             qPrintable(u"the tray item is registered with the status-notifier watcher; registered: "_qs
                        + angemeldeteEintraege().join(u", ")));
    const QDBusMessage a = m_fern.bus().call(
        QDBusMessage::createMethodCall(eintrag.first, eintrag.second, u"org.freedesktop.DBus.Properties"_qs, u"GetAll"_qs)
            << eintragSchnittstelle,
        QDBus::Block, 5000);
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(a.errorMessage()));
    const QVariantMap werte = qdbus_cast<QVariantMap>(a.arguments().constFirst().value<QDBusArgument>());
    QCOMPARE(werte.value(u"Title"_qs).toString(), u"Klangor"_qs);
    QCOMPARE(werte.value(u"Status"_qs).toString(), u"Active"_qs);
}

void TestWayland::rueckkehrLiestEinmal_data()
{
    QTest::addColumn<QString>("weg");
    QTest::addColumn<QString>("zurueck");
    // sway's scratchpad takes the window off every workspace; the compositor stops drawing it.
    QTest::newRow("Scratchpad") << u"[pid=%1] move scratchpad"_qs << u"[pid=%1] scratchpad show"_qs;
    QTest::newRow("andere Arbeitsfläche") << u"workspace 2"_qs << u"workspace 1"_qs;
}

// Put away and brought back, the window reads the music folder exactly once; going away reads nothing.
void TestWayland::rueckkehrLiestEinmal()
{
    QFETCH(QString, weg);
    QFETCH(QString, zurueck);
    KLANGOR_LAEUFT();
    FENSTER_WARTE(f.sichtbar && f.fokussiert, "the window is shown and focused");
    // Commands for this window name it by its process.
    const auto mitPid = [this](const QString& befehl) {
        return befehl.contains(u"%1") ? befehl.arg(m_pid) : befehl;
    };
    const int vorher = m_lesungen->anzahl();
    QCOMPARE(Sway::befehl(mitPid(weg)), QString());
    FENSTER_WARTE(!f.sichtbar && !f.fokussiert, "put away: the window is hidden");
    // Away for a while, as a user leaves it.
    QTest::qWait(wegMs);
    QCOMPARE(m_lesungen->anzahl(), vorher);
    QCOMPARE(Sway::befehl(mitPid(zurueck)), QString());
    FENSTER_WARTE(f.sichtbar && f.fokussiert, "brought back: the window is shown and focused");
    const QString lesung = eineLesungSeit(vorher);
    QVERIFY2(lesung.isEmpty(), qPrintable(lesung));
}

// A second `klangor` hands over to the running one and ends. Started from a terminal it has no
// token, and the running window cannot bring itself forward; started by a launcher, the launcher's
// token comes along and the compositor brings the window forward (and it reads the folder once).
void TestWayland::zweiterStartHoltNachVorn()
{
    KLANGOR_LAEUFT();
    const QString weg = wegLegen();
    QVERIFY2(weg.isEmpty(), qPrintable(weg));
    const int vorher = m_lesungen->anzahl();
    QString fehler;

    auto ohne = std::make_shared<Programm>(u"zweiter Start ohne Marke"_qs, neuesHeim());
    m_zweite.append(ohne);
    QVERIFY2(ohne->uebergibUndEndet(m_wurzel, {}, {}, uebergabeFristMs, &fehler),
             qPrintable(u"a second start without a token hands over and ends: "_qs + fehler));
    KLANGOR_LAEUFT();
    qInfo().noquote() << "after a second start without a token:" << fenster().text();

    const QString m = marke(&fehler);
    QVERIFY2(!m.isEmpty(), qPrintable(fehler));
    auto mit = std::make_shared<Programm>(u"zweiter Start mit Marke"_qs, neuesHeim());
    m_zweite.append(mit);
    QVERIFY2(mit->uebergibUndEndet(m_wurzel, {}, {u"XDG_ACTIVATION_TOKEN="_qs + m}, uebergabeFristMs, &fehler),
             qPrintable(u"a second start with a launcher's token hands over and ends: "_qs + fehler));
    FENSTER_WARTE(f.anzahl == 1 && f.sichtbar && f.fokussiert && f.arbeitsflaeche == u"1"_qs,
                  "with the launcher's token the window comes forward (one window, focused, on its workspace)");
    const QString lesung = eineLesungSeit(vorher);
    QVERIFY2(lesung.isEmpty(), qPrintable(lesung));
}

// Activating the tray item: waybar sends only Activate, and without a token (and no input device to
// ask with) the window stays put; a host that first hands the item a token brings it forward.
void TestWayland::trayHoltNachVorn()
{
    KLANGOR_LAEUFT();
    const auto [dienst, pfad] = trayEintrag();
    QVERIFY2(!dienst.isEmpty(), "the tray item is registered");
    const QString weg = wegLegen();
    QVERIFY2(weg.isEmpty(), qPrintable(weg));
    const int vorher = m_lesungen->anzahl();
    const auto aktiviere = [&] {
        return m_fern.bus().call(QDBusMessage::createMethodCall(dienst, pfad, eintragSchnittstelle, u"Activate"_qs)
                                     << 0 << 0,
                                 QDBus::Block, 5000);
    };

    QDBusMessage a = aktiviere();
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"Activate is answered: "_qs + a.errorMessage()));
    KLANGOR_LAEUFT();
    qInfo().noquote() << "after Activate without a token:" << fenster().text();

    QString fehler;
    const QString m = marke(&fehler);
    QVERIFY2(!m.isEmpty(), qPrintable(fehler));
    a = m_fern.bus().call(QDBusMessage::createMethodCall(dienst, pfad, eintragSchnittstelle, u"ProvideXdgActivationToken"_qs)
                              << m,
                          QDBus::Block, 5000);
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"ProvideXdgActivationToken is answered: "_qs + a.errorMessage()));
    a = aktiviere();
    QVERIFY2(a.type() == QDBusMessage::ReplyMessage, qPrintable(u"Activate is answered: "_qs + a.errorMessage()));
    FENSTER_WARTE(f.sichtbar && f.fokussiert, "with the host's token the tray item brings the window forward");
    const QString lesung = eineLesungSeit(vorher);
    QVERIFY2(lesung.isEmpty(), qPrintable(lesung));
}

// A file handed to a second start plays in the running program, at the PipeWire sink, in "Fremde
// Titel", and the window comes forward with the launcher's token.
void TestWayland::dateienSpielenImLaufenden()
{
    KLANGOR_LAEUFT();
    const QString weg = wegLegen();
    QVERIFY2(weg.isEmpty(), qPrintable(weg));
    const int vorher = m_lesungen->anzahl();
    QString fehler;
    const QString m = marke(&fehler);
    QVERIFY2(!m.isEmpty(), qPrintable(fehler));
    auto zweiter = std::make_shared<Programm>(u"zweiter Start mit Datei"_qs, neuesHeim());
    m_zweite.append(zweiter);
    QVERIFY2(zweiter->uebergibUndEndet(m_wurzel, {m_fremd}, {u"XDG_ACTIVATION_TOKEN="_qs + m}, uebergabeFristMs, &fehler),
             qPrintable(u"a second start with a file hands it over and ends: "_qs + fehler));
    QVERIFY2(QTest::qWaitFor([&] { return m_fern.album() == listeFremde && m_fern.titel() == u"Fremder Sinus"_qs
                                          && m_fern.status() == u"Playing"_qs; }, 8000),
             qPrintable(u"the handed file plays in \"Fremde Titel\"; now "_qs + m_fern.zustand()));
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 5000),
             qPrintable(u"the handed file sounds at the PipeWire sink; "_qs + m_fern.zustand()));
    FENSTER_WARTE(f.sichtbar && f.fokussiert, "with the file the window comes forward");
    const QString lesung = eineLesungSeit(vorher);
    QVERIFY2(lesung.isEmpty(), qPrintable(lesung));
}

// Quit from the desktop ends the program; its window and its tray item go with it.
void TestWayland::beendenRaeumtAuf()
{
    KLANGOR_LAEUFT();
    const std::pair<QString, QString> eintrag = trayEintrag();
    QString fehler;
    QVERIFY2(m_lauf->beendeUeberMpris(m_fern, 3000, &fehler), qPrintable(u"Quit over MPRIS: "_qs + fehler));
    FENSTER_WARTE(f.anzahl == 0, "the window is gone");
    QVERIFY2(QTest::qWaitFor([&] {
                 const QStringList eintraege = angemeldeteEintraege();
                 return std::none_of(eintraege.cbegin(), eintraege.cend(),
                                     [&](const QString& e) { return e.startsWith(eintrag.first + u'/'); });
             }, 5000),
             qPrintable(u"the tray item is gone from the watcher: "_qs + angemeldeteEintraege().join(u", ")));
}

// At twice the scale the wished window (2360 × 1640 of the compositor's pixels) is larger than the
// output: it opens fitted to the area the bar leaves free, not under the bar.
void TestWayland::skaliertNebenDerLeiste()
{
    const QRect frei = Sway::freieFlaeche();
    QVERIFY2(frei.isValid() && frei.top() > 0, "sway names the area below waybar's bar");
    Programm gross(u"scale 2"_qs, neuesHeim());
    QString fehler;
    QVERIFY2(gross.starte(m_wurzel, {u"QT_SCALE_FACTOR=2"_qs}, m_fern, startFristMs, &fehler),
             qPrintable(u"starting Klangor at scale 2: "_qs + fehler));
    const qint64 pid = m_fern.besitzer();
    Sway::Fenster f;
    QVERIFY2(QTest::qWaitFor([&] { f = Sway::fenster(pid); return f.anzahl == 1 && f.sichtbar; }, fensterFristMs),
             qPrintable(u"the window maps: "_qs + f.text()));
    const QRect rahmen = f.rahmen;
    QVERIFY2(frei.contains(rahmen),
             qPrintable(QStringLiteral("the window %1,%2 %3×%4 lies in the free area %5,%6 %7×%8")
                            .arg(rahmen.x()).arg(rahmen.y()).arg(rahmen.width()).arg(rahmen.height())
                            .arg(frei.x()).arg(frei.y()).arg(frei.width()).arg(frei.height())));
    QVERIFY2(gross.beendeUeberMpris(m_fern, 3000, &fehler), qPrintable(u"Quit over MPRIS: "_qs + fehler));
}

int pruefeWayland(int argc, char* argv[])
{
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "wayland.moc"
