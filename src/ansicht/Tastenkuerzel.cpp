#include "ansicht/Tastenkuerzel.h"

#include "spieler/Spieler.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Tastenkuerzel {

void springeUm(Spieler& s, double sekunden)
{
    const double dauer = s.dauer();
    if (!(dauer > 0))
        return;
    const double ziel = std::clamp(s.position() + sekunden, 0.0, dauer);
    s.spule(ziel / dauer);
}

void lauter(Spieler& s, double schritt)
{
    // Rounded to tenths of a percent, so that a step up and one down come back to the same value.
    const double neu = std::clamp(std::round((s.lautstaerke() + schritt) * 1000.0) / 1000.0, 0.0, 1.0);
    s.setzeLautstaerke(neu);
}

namespace {

QShortcut* kuerzel(QWidget* ansicht, const QKeySequence& folge, std::function<void()> tun)
{
    auto* k = new QShortcut(folge, ansicht);
    k->setContext(Qt::WindowShortcut);
    // Held down, the jump and the volume go on; the next title too, as on a remote.
    k->setAutoRepeat(true);
    QObject::connect(k, &QShortcut::activated, ansicht, std::move(tun));
    return k;
}

} // namespace

Kuerzel einrichten(QWidget* ansicht, Spieler& s)
{
    Spieler* sp = &s;
    Kuerzel k;
    const auto ctrl = Qt::ControlModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    k.geraet = {
        kuerzel(ansicht, QKeySequence(ctrl | Qt::Key_Right), [sp] { sp->vor(); }),
        kuerzel(ansicht, QKeySequence(ctrl | Qt::Key_Left), [sp] { sp->zurueck(); }),
        kuerzel(ansicht, QKeySequence(ctrlShift | Qt::Key_Right), [sp] { springeUm(*sp, sprungSekunden); }),
        kuerzel(ansicht, QKeySequence(ctrlShift | Qt::Key_Left), [sp] { springeUm(*sp, -sprungSekunden); }),
        kuerzel(ansicht, QKeySequence(ctrl | Qt::Key_Up), [sp] { lauter(*sp, lautSchritt); }),
        kuerzel(ansicht, QKeySequence(ctrl | Qt::Key_Down), [sp] { lauter(*sp, -lautSchritt); }),
    };
    const auto umschalten = [sp] {
        if (sp->spielt())
            sp->pause();
        else
            sp->weiter();
    };
    k.medien = {
        kuerzel(ansicht, QKeySequence(Qt::Key_MediaTogglePlayPause), umschalten),
        kuerzel(ansicht, QKeySequence(Qt::Key_MediaPlay),
                [sp] {
                    if (!sp->spielt())
                        sp->weiter();
                }),
        kuerzel(ansicht, QKeySequence(Qt::Key_MediaPause),
                [sp] {
                    if (sp->spielt())
                        sp->pause();
                }),
        kuerzel(ansicht, QKeySequence(Qt::Key_MediaNext), [sp] { sp->vor(); }),
        kuerzel(ansicht, QKeySequence(Qt::Key_MediaPrevious), [sp] { sp->zurueck(); }),
        kuerzel(ansicht, QKeySequence(Qt::Key_MediaStop), [sp] { sp->stoppe(); }),
    };
    // A held media key is one press.
    for (QShortcut* m : std::as_const(k.medien))
        m->setAutoRepeat(false);
    return k;
}

} // namespace Tastenkuerzel
