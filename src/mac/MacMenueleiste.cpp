#include "mac/MacMenueleiste.h"

#include "ansicht/Formen.h"
#include "ansicht/Palette.h"

#include <QApplication>
#include <QConicalGradient>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

constexpr char aktivierungsVariable[] = "XDG_ACTIVATION_TOKEN";

QPointer<QSystemTrayIcon> gEintrag;
QPointer<QMenu> gMenue;

// Makes the icon (anew, for the tray there is now) and shows it.
void anlegen();

// Keeps the icon in the desktop's tray, which may start after Klangor or restart while it runs.
// An XEmbed tray on X11 is watched by Qt itself once the icon exists (the X selection's owner); a
// status-notifier tray (on the session bus) is watched here by its name, and when it comes or goes
// the icon is made anew, because the kind of tray decides how Qt makes it. Nothing is polled.
class TrayWache : public QObject
{
public:
    static TrayWache& shared()
    {
        static QPointer<TrayWache> wache;
        if (!wache)
            wache = new TrayWache;
        return *wache;
    }

    // Makes the icon anew when a tray may show it now or later.
    void pruefe()
    {
        // On X11 the icon waits for an XEmbed tray by itself; elsewhere only a tray that is there
        // takes it.
        if (QGuiApplication::platformName() == QLatin1String("xcb") || QSystemTrayIcon::isSystemTrayAvailable())
            anlegen();
    }

private:
    TrayWache() : QObject(qApp)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        auto* name = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(name, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayWache::pruefe);
    }
};

void anlegen()
{
    delete gEintrag;
    QIcon icon;
    for (const int kante : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(MacMenueleiste::symbol(kante));
    gEintrag = new QSystemTrayIcon(icon, qApp);
    gEintrag->setToolTip(QStringLiteral("Klangor"));
    if (!gMenue) {
        gMenue = new QMenu();
        QObject::connect(qApp, &QObject::destroyed, gMenue, [] { delete gMenue; });
        gMenue->addAction(QStringLiteral("Klangor zeigen"), [] { MacMenueleiste::nachVorn(); });
        QAction* beenden = gMenue->addAction(QStringLiteral("Klangor beenden"), qApp, &QCoreApplication::quit);
        beenden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
    gEintrag->setContextMenu(gMenue);
    QObject::connect(gEintrag, &QSystemTrayIcon::activated, gEintrag, [](QSystemTrayIcon::ActivationReason grund) {
        if (grund == QSystemTrayIcon::Trigger || grund == QSystemTrayIcon::DoubleClick)
            MacMenueleiste::nachVorn();
    });
    gEintrag->show();
}

} // namespace

namespace MacMenueleiste {

QPixmap symbol(int kante)
{
    // A small device front: chrome bezel, dark face, amber lit knob.
    QPixmap bild(kante, kante);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kante / 64.0, kante / 64.0);
    const QRectF rahmen(2, 6, 60, 52);
    p.fillPath(Formen::kontinuierlich(rahmen, 12), Chrom::rand(rahmen));
    const QRectF gesicht = rahmen.adjusted(3, 3, -3, -3);
    p.fillPath(Formen::kontinuierlich(gesicht, 9), Color::weiss(0.08));
    const QRectF lcd(10, 13, 44, 12);
    p.fillPath(Formen::kontinuierlich(lcd, 3), Color::lcdGrund);
    p.setPen(QPen(Color::lcd, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(14, 22), QPointF(20, 16), QPointF(25, 21), QPointF(31, 15), QPointF(37, 20),
                             QPointF(43, 16), QPointF(50, 20)});
    const QRectF knopf(22, 30, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(Chrom::ring(knopf));
    p.drawEllipse(knopf);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Color::lcd, 2.4));
    p.drawEllipse(knopf.adjusted(-1.5, -1.5, 1.5, 1.5));
    return bild;
}

QSystemTrayIcon* eintrag()
{
    return gEintrag;
}

QMenu* menueObjekt()
{
    return gMenue;
}

void zeigen()
{
    TrayWache& wache = TrayWache::shared();
    if (!gEintrag)
        wache.pruefe();
}

void menue()
{
    if (!gEintrag || !gMenue)
        return;
    const QRect wo = gEintrag->geometry();
    gMenue->popup(wo.isValid() ? wo.bottomLeft() : QCursor::pos());
}

void nachVorn()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() != QLatin1String("Klangor") || w->parentWidget() || !w->isWindow())
            continue;
        if (w->windowType() == Qt::Dialog || w->windowType() == Qt::Sheet || w->windowType() == Qt::Popup)
            continue;
        nachVorn(w);
        return;
    }
}

void nachVorn(QWidget* fenster, const QString& aktivierung)
{
    if (!fenster)
        return;
    // Only Wayland takes the token, and only from the environment. Changing the environment while
    // other threads read theirs (the playback engine opens its sound output, a library looks up
    // its settings) can crash them, so it is done only where the token is taken, and undone only
    // where it was done.
    const bool mitMarke = !aktivierung.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland");
    if (mitMarke)
        qputenv(aktivierungsVariable, aktivierung.toUtf8());
    if (fenster->isMinimized())
        fenster->showNormal();
    else
        fenster->show();
    fenster->raise();
    fenster->activateWindow();
    // A token is good for one activation; one the platform did not take must not linger.
    if (mitMarke && qEnvironmentVariableIsSet(aktivierungsVariable))
        qunsetenv(aktivierungsVariable);
}

QString siehAktivierung()
{
    return qEnvironmentVariable(aktivierungsVariable);
}

QString nimmAktivierung()
{
    const QString marke = qEnvironmentVariable(aktivierungsVariable);
    qunsetenv(aktivierungsVariable);
    return marke;
}

} // namespace MacMenueleiste
