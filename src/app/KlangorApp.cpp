#include "app/KlangorApp.h"

#include "app/Uebergabe.h"
#include "bibliothek/Bibliothek.h"
#include "carplay/CarPlay.h"
#include "plattform/Einstellungen.h"
#include "plattform/Startschalter.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>

#include <clocale>

namespace {
// How long a second start waits for the running program to answer.
constexpr int uebergabeFristMs = 5000;
}

void KlangorApp::benenne(QCoreApplication& app)
{
    app.setOrganizationName(Einstellungen::organisation);
    app.setApplicationName(Einstellungen::anwendung);
    // Desktops match the window to its menu entry (name and icon) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("klangor"));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        if (Tags* tags = Tags::vorhanden())
            tags->sichereAusstehendes();
        Einstellungen::sichern();
    });
    std::setlocale(LC_NUMERIC, "C");
}

bool KlangorApp::uebergibAnLaufende(const QStringList& argumente)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Mpris::dienst))
        return false;
    QDBusMessage ruf;
    const QList<QUrl> orte = Uebergabe::orteAus(argumente, QDir::currentPath());
    if (orte.isEmpty()) {
        ruf = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, Mpris::wurzelSchnittstelle,
                                             QStringLiteral("Raise"));
    } else {
        QStringList texte;
        for (const QUrl& ort : orte)
            texte.append(ort.toString(QUrl::FullyEncoded));
        ruf = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, Mpris::uebergabeSchnittstelle,
                                             QStringLiteral("Oeffne"));
        ruf << texte;
    }
    // A running program that does not answer is left alone: this one starts on its own instead.
    return bus.call(ruf, QDBus::Block, uebergabeFristMs).type() == QDBusMessage::ReplyMessage;
}

KlangorApp::KlangorApp() = default;
KlangorApp::~KlangorApp() = default;

void KlangorApp::starte(const QStringList& argumente)
{
    // The player listens for the library's first lists, so it is set up before the library exists.
    Spieler::shared().einrichten();
    Bibliothek& bibliothek = Bibliothek::shared();
    bibliothek.start();

    m_fenster = std::make_unique<QWidget>();
    m_fenster->setWindowTitle(QStringLiteral("Klangor"));
    m_fenster->resize(1180, 820);
    m_fenster->show();
    // A car display to see and drive the car scene on the desktop.
    if (Startschalter::an(Startschalter::autofenster)) {
        m_auto = std::make_unique<Autofenster>(Autofenster::Umgebung{});
        m_auto->show();
    }

    // Without a session bus the program runs all the same, only unseen by the desktop.
    m_mpris = std::make_unique<Mpris>(Mpris::Umgebung{});
    QObject::connect(m_mpris.get(), &Mpris::hochholenVerlangt, m_fenster.get(), [this] { hochholen(); });
    QObject::connect(m_mpris.get(), &Mpris::beendenVerlangt, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(m_mpris.get(), &Mpris::oeffnenVerlangt, &Uebergabe::shared(), &Uebergabe::nimm);
    m_mpris->anmelden(QDBusConnection::sessionBus());

    const QList<QUrl> orte = Uebergabe::orteAus(argumente, QDir::currentPath());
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

void KlangorApp::hochholen()
{
    if (!m_fenster)
        return;
    if (m_fenster->isMinimized())
        m_fenster->showNormal();
    else
        m_fenster->show();
    m_fenster->raise();
    m_fenster->activateWindow();
}
