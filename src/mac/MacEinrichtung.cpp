#include "mac/MacEinrichtung.h"

#include "mac/MacMenueleiste.h"
#include "plattform/Einstellungen.h"
#include "plattform/Startschalter.h"

#include <QTimer>
#include <QWidget>

#include <cmath>

namespace MacEinrichtung {

Umbau umbau(bool sichtbar, double breite, double gemerkt)
{
    Umbau u;
    if (sichtbar) {
        const double b = gemerkt > 0 ? gemerkt : breite / anteilOhneListe;
        u.breite = std::max(mindestMitListe.width(), b);
        u.mindest = mindestMitListe;
    } else {
        u.merken = breite;
        u.mindest = mindestOhneListe;
        u.breite = std::max(mindestOhneListe.width(), std::round(breite * anteilOhneListe));
    }
    return u;
}

void eingerichtet(QWidget* fenster)
{
    if (!fenster)
        return;
    const QVariant liste = Einstellungen::wert(Schluessel::listeZeigen, true);
    const bool mitListe = liste.typeId() == QMetaType::Bool || liste.canConvert<bool>() ? liste.toBool() : true;
    fenster->setMinimumSize((mitListe ? mindestMitListe : mindestOhneListe).toSize());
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
    const Umbau u = umbau(sichtbar, rahmen.width(), Einstellungen::wert(Schluessel::breiteMitListe, 0.0).toDouble());
    if (u.merken > 0)
        Einstellungen::setze(Schluessel::breiteMitListe, u.merken);
    fenster->setMinimumSize(u.mindest.toSize());
    // A maximised or full-screen window keeps its size; only its minimum changes.
    if (fenster->isMaximized() || fenster->isFullScreen())
        return;
    fenster->setGeometry(QRect(rahmen.topLeft(), QSize(int(u.breite), rahmen.height())));
}

} // namespace MacEinrichtung
