#include "app/KlangorApp.h"

#include "ansicht/CoverSchau.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Vorbild.h"
#include "app/Szenenphase.h"
#include "app/Uebergabe.h"
#include "app/Version.h"
#include "mac/Fensterlage.h"
#include "mac/MacEinrichtung.h"
#include "mac/MacMenueleiste.h"
#include "bibliothek/Bibliothek.h"
#include "carplay/CarPlay.h"
#include "plattform/Einstellungen.h"
#include "plattform/Schriften.h"
#include "plattform/Startschalter.h"
#include "spieler/Mpris.h"
#include "spieler/Mpv.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QThreadPool>
#include <QIcon>
#include <QPalette>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QGuiApplication>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {
// How long a second start waits for the running program to answer.
constexpr int uebergabeFristMs = 5000;
}

void KlangorApp::benenne(QCoreApplication& app)
{
    app.setOrganizationName(Einstellungen::organisation);
    app.setApplicationName(Einstellungen::anwendung);
    app.setApplicationVersion(QString::fromLatin1(Programm::version));
    // Desktops match the window to its menu entry (name and icon) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("klangor"));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        if (Tags* tags = Tags::vorhanden())
            tags->sichereAusstehendes();
        if (Spieler* spieler = Spieler::vorhanden())
            spieler->merkePosition();
        Einstellungen::sichern();
    });
    // Set only when it is not: the engine may be starting on another thread already (setlocale is
    // no call to make beside threads that read the locale).
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0)
        std::setlocale(LC_NUMERIC, "C");
}

std::optional<int> KlangorApp::uebergibAnLaufende(const QStringList& argumente, const QString& aktivierung)
{
    // A connection of its own, closed again here, so that the program's own session-bus connection
    // starts afresh with the program's application object.
    const QString name = QStringLiteral("klangor-uebergabe");
    struct Schliessen
    {
        QString name;
        ~Schliessen() { QDBusConnection::disconnectFromBus(name); }
    } schliessen{name};
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Mpris::dienst))
        return std::nullopt;
    const QList<QUrl> orte = Uebergabe::orteAus(argumente, QDir::currentPath());
    QStringList texte;
    for (const QUrl& ort : orte) {
        QString grund;
        if (const auto pfad = Uebergabe::pfadAus(ort, &grund))
            texte.append(QUrl::fromLocalFile(*pfad).toString(QUrl::FullyEncoded));
        else
            Uebergabe::meldeAbgelehnt(ort, grund);
    }
    if (!orte.isEmpty() && texte.isEmpty())
        return 1; // nothing to hand over; the running program is left as it is
    QDBusMessage ruf = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, Mpris::uebergabeSchnittstelle,
                                                      QStringLiteral("Uebernimm"));
    ruf << texte << aktivierung;
    QDBusMessage antwort = bus.call(ruf, QDBus::Block, uebergabeFristMs);
    if (antwort.type() == QDBusMessage::ErrorMessage
        && antwort.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        // A running program of an earlier version: its files, or the desktop's plain request to come
        // forward.
        ruf = texte.isEmpty() ? QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, Mpris::wurzelSchnittstelle,
                                                               QStringLiteral("Raise"))
                              : QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad,
                                                               Mpris::uebergabeSchnittstelle, QStringLiteral("Oeffne"));
        if (!texte.isEmpty())
            ruf << texte;
        antwort = bus.call(ruf, QDBus::Block, uebergabeFristMs);
    }
    // A running program that does not answer is left alone: this one starts on its own instead.
    if (antwort.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return 0;
}

bool KlangorApp::spieltBeimStart(const QStringList& argumente)
{
    if (Startschalter::an(Startschalter::autostart))
        return true;
    const QList<QUrl> orte = Uebergabe::orteAus(argumente, QDir::currentPath());
    return std::any_of(orte.cbegin(), orte.cend(), [](const QUrl& ort) { return Uebergabe::pfadAus(ort).has_value(); });
}

KlangorApp::KlangorApp() = default;
KlangorApp::~KlangorApp() = default;

void KlangorApp::dunkel(QApplication& app)
{
    // The dark look with the LCD's amber as accent, also for the folder picker and scroll bars.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor grund(0x1c, 0x1c, 0x1e), feld(0x0e, 0x0e, 0x10), text(0xf2, 0xf2, 0xf2);
    p.setColor(QPalette::Window, grund);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, feld);
    p.setColor(QPalette::AlternateBase, grund);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2c, 0x2c, 0x2e));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, feld);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, Color::lcd);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, Color::lcd);
    p.setColor(QPalette::PlaceholderText, Color::weiss(0.5));
    for (auto rolle : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, rolle, Color::weiss(0.45));
    app.setPalette(p);
}

void KlangorApp::vorbereiten(QApplication& app)
{
    QThreadPool::globalInstance()->start([] {
        Schriften::laden();
        Schriftzug::formenVorbereiten();
    });
    QThreadPool::globalInstance()->start([] { Vorzeichnen::bereite(); });
    dunkel(app);
}

namespace {

// Runs `danach` once `inhalt` has shown its first frame, or after a second for a window that is not
// painted (started minimised, say): the work that the first frame need not wait for.
void nachErstemBild(QWidget* inhalt, std::function<void()> danach)
{
    struct ErstesBild : QObject
    {
        std::shared_ptr<std::function<void()>> danach;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                // After this turn of the event loop, when the frame has gone out.
                QTimer::singleShot(0, qApp, [d = danach] { einmal(d); });
                deleteLater();
            }
            return false;
        }
        static void einmal(const std::shared_ptr<std::function<void()>>& d)
        {
            if (*d)
                std::exchange(*d, nullptr)();
        }
    };
    auto geteilt = std::make_shared<std::function<void()>>(std::move(danach));
    // Owned by the view, so it goes with it when the view is never painted.
    auto* waechter = new ErstesBild;
    waechter->danach = geteilt;
    waechter->setParent(inhalt);
    inhalt->installEventFilter(waechter);
    QTimer::singleShot(1000, qApp, [geteilt] { ErstesBild::einmal(geteilt); });
}

} // namespace

void KlangorApp::starte(const QStringList& argumente, const QString& aktivierung)
{
    // The player listens for the library's first lists, so it is set up before the library exists.
    // With something to play at once (files handed over, autostart) its engine loads beside the
    // window, so that the sound does not wait for the first frame; otherwise once the window is on
    // screen, so that the first frame does not wait for the dynamic linker.
    const QList<QUrl> orte = Uebergabe::orteAus(argumente, QDir::currentPath());
    if (orte.isEmpty() && !Startschalter::an(Startschalter::autostart))
        Mpv::halteZurueck();
    // The file the hand-over will play (the first one it accepts) is opened by the engine as soon as
    // that has started, ahead of the library and the window, and it sounds from then on unless the
    // player would start it elsewhere than at its beginning.
    for (const QUrl& ort : orte) {
        if (const auto pfad = Uebergabe::pfadAus(ort)) {
            MedienSpieler::oeffneBeimStart(*pfad, Spieler::sofortBeimStart(*pfad), Spieler::pegelBeimStart(*pfad));
            break;
        }
    }
    Spieler::shared().einrichten();
    Bibliothek& bibliothek = Bibliothek::shared();
    // The tag cache is read on the pool beside the first folder read, and the lists wait for it, so
    // that they show their names from the first time they show.
    Tags& tags = Tags::shared();
    if (!tags.geladen()) {
        bibliothek.halteListen(true);
        QObject::connect(
            &tags, &Tags::geladenChanged, &bibliothek, [&bibliothek] { bibliothek.halteListen(false); },
            Qt::SingleShotConnection);
    }
    bibliothek.start();

    m_fenster = std::make_unique<QWidget>();
    m_fenster->setWindowTitle(QStringLiteral("Klangor"));
    // Without a session bus the program runs all the same, only unseen by the desktop. Registered
    // before the view is made: the view waits for the faces, which load on a thread of their own
    // meanwhile, and the round trips to the bus need none. Calls from the bus are answered once the
    // event loop runs, when the window is up.
    m_mpris = std::make_unique<Mpris>(Mpris::Umgebung{});
    QObject::connect(m_mpris.get(), &Mpris::hochholenVerlangt, m_fenster.get(),
                     [this](const QString& marke) { hochholen(marke); });
    QObject::connect(m_mpris.get(), &Mpris::beendenVerlangt, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(m_mpris.get(), &Mpris::oeffnenVerlangt, &Uebergabe::shared(), &Uebergabe::nimm);
    m_mpris->bleibAngemeldet();
    // The engine (when nothing plays at once) and the window's icon, drawn at 128 pixels, come after
    // the first frame: the desktop takes a new icon of a shown window as well.
    QPointer<QWidget> fenster = m_fenster.get();
    const auto danach = [fenster] {
        Mpv::freigeben();
        if (fenster)
            fenster->setWindowIcon(QIcon(MacMenueleiste::symbol(128)));
    };
    auto* inhalt = new QVBoxLayout(m_fenster.get());
    inhalt->setContentsMargins(0, 0, 0, 0);
    if (Startschalter::wert(Startschalter::probe) == QLatin1String("cover")) {
        // The preview of all cover designs instead of the player; no re-read on coming back.
        auto* schau = new CoverSchau();
        inhalt->addWidget(schau);
        nachErstemBild(schau, danach);
        Fensterlage::richteEin(m_fenster.get(), QSizeF(900, 1150), MacEinrichtung::mindestOhneListe, false);
    } else {
        // Laid out once, at the window's size (where it was last, fitted to its screen), and its parts
        // drawn ahead on helper threads while the window is being shown.
        PlayerAnsicht::Umgebung umgebung;
        const bool liste = PlayerAnsicht::listeGemerkt();
        umgebung.groesse = Fensterlage::richteEin(m_fenster.get(), QSizeF(liste ? 1180 : 566, 820),
                                                  liste ? MacEinrichtung::mindestMitListe
                                                        : MacEinrichtung::mindestOhneListe);
        auto* player = new PlayerAnsicht(umgebung);
        inhalt->addWidget(player);
        nachErstemBild(player, danach);
        player->zeichneVoraus();
        QObject::connect(player, &PlayerAnsicht::listeGeschaltet, m_fenster.get(),
                         [this](bool sichtbar) { MacEinrichtung::listeGeschaltet(m_fenster.get(), sichtbar); });
        // Back from the background (un-minimised or shown again, and focused): read the folder again.
        auto* phase = new Szenenphase(m_fenster.get());
        QObject::connect(phase, &Szenenphase::gewechselt, phase, [](Szenenphase::Phase alt, Szenenphase::Phase neu) {
            if (alt == Szenenphase::Phase::hintergrund && neu == Szenenphase::Phase::aktiv)
                Bibliothek::shared().neuEinlesen();
        });
    }
    auto* beenden = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), m_fenster.get());
    beenden->setContext(Qt::ApplicationShortcut);
    QObject::connect(beenden, &QShortcut::activated, qApp, &QCoreApplication::quit);
    m_fenster->show();
    // The launcher's token presents the new window (Wayland), where the compositor asks for one.
    if (!aktivierung.isEmpty())
        MacMenueleiste::nachVorn(m_fenster.get(), aktivierung);
    MacEinrichtung::eingerichtet(m_fenster.get());
    // A car display to see and drive the car scene on the desktop.
    if (Startschalter::an(Startschalter::autofenster)) {
        m_auto = std::make_unique<Autofenster>(Autofenster::Umgebung{});
        m_auto->show();
    }

    if (!orte.isEmpty()) {
        auto verbindung = std::make_shared<QMetaObject::Connection>();
        *verbindung = QObject::connect(&bibliothek, &Bibliothek::liestChanged, &bibliothek, [verbindung, orte] {
            if (Bibliothek::shared().liest())
                return;
            QObject::disconnect(*verbindung);
            Uebergabe::shared().nimm(orte);
        });
    }
}

void KlangorApp::hochholen(const QString& aktivierung)
{
    MacMenueleiste::nachVorn(m_fenster.get(), aktivierung);
}
