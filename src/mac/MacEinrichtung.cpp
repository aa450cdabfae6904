#include "mac/MacEinrichtung.h"

#include "mac/Fensterlage.h"
#include "mac/MacMenueleiste.h"
#include "plattform/Einstellungen.h"
#include "plattform/Startschalter.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace MacEinrichtung {

Umbau umbau(bool sichtbar, double breite, double gemerkt, double hoechstens)
{
    // The stored width comes from a file anyone can edit: 1e300, inf or NaN count as nothing stored,
    // and every width is held to the screen in floating point, before it becomes pixels.
    if (!std::isfinite(gemerkt) || gemerkt < 0)
        gemerkt = 0;
    if (!(hoechstens > 0))
        hoechstens = std::numeric_limits<double>::infinity();
    Umbau u;
    if (sichtbar) {
        const double b = gemerkt > 0 ? gemerkt : breite / anteilOhneListe;
        u.breite = std::max(mindestMitListe.width(), std::min(b, hoechstens));
        u.mindest = mindestMitListe;
    } else {
        u.merken = breite;
        u.mindest = mindestOhneListe;
        u.breite = std::max(mindestOhneListe.width(), std::min(std::round(breite * anteilOhneListe), hoechstens));
    }
    return u;
}

void eingerichtet(QWidget* fenster)
{
    if (!fenster)
        return;
    const QVariant liste = Einstellungen::wert(Schluessel::listeZeigen, true);
    const bool mitListe = liste.typeId() == QMetaType::Bool || liste.canConvert<bool>() ? liste.toBool() : true;
    // Held to the screen: a larger minimum would grow the window past it.
    const QScreen* bildschirm = fenster->screen();
    const QSizeF flaeche = bildschirm ? QSizeF(Fensterlage::freiFuerInhalt(fenster)) : QSizeF(1e9, 1e9);
    fenster->setMinimumSize(Fensterlage::mindestImSchirm(mitListe ? mindestMitListe : mindestOhneListe, flaeche));
    fenster->setWindowTitle(QStringLiteral("Klangor"));
    QTimer::singleShot(300, fenster, [] { MacMenueleiste::zeigen(); });
    if (Startschalter::wert(Startschalter::probe) == QLatin1String("menue"))
        QTimer::singleShot(2000, fenster, [] { MacMenueleiste::menue(); });
}

void listeGeschaltet(QWidget* fenster, bool sichtbar)
{
    if (!fenster)
        return;
    const QRect rahmen = fenster->geometry();
    const QScreen* bildschirm = fenster->screen();
    // The window's own screen, without its panels: a window wider than that hides its keys.
    const QSizeF flaeche = bildschirm ? QSizeF(Fensterlage::freiFuerInhalt(fenster)) : QSizeF(1e9, 1e9);
    const double hoechstens = flaeche.width();
    const Umbau u = umbau(sichtbar, rahmen.width(), Einstellungen::wert(Schluessel::breiteMitListe, 0.0).toDouble(),
                          hoechstens);
    if (u.merken > 0)
        Einstellungen::setze(Schluessel::breiteMitListe, u.merken);
    // A screen narrower than the minimum takes the minimum down with it, as when the window opens.
    fenster->setMinimumSize(Fensterlage::mindestImSchirm(u.mindest, flaeche));
    // A maximised or full-screen window keeps its size; only its minimum changes.
    if (fenster->isMaximized() || fenster->isFullScreen())
        return;
    fenster->setGeometry(QRect(rahmen.topLeft(), QSize(int(std::min(u.breite, flaeche.width())), rahmen.height())));
}

} // namespace MacEinrichtung
