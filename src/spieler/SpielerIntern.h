#pragma once

// What the player's own source files share: the kinds of work it queues for itself, the metadata
// of a loaded title, and the small text helpers. Not for use outside the player.

#include "spieler/Spieler.h"

#include <QEvent>
#include <QImage>
#include <QString>

#include <functional>
#include <utility>

// What the metadata of a loaded title gave, walked in the file's order: the last title, artist and
// decodable artwork item win.
struct Spieler::Metadaten
{
    bool gelesen = false; // false: the metadata could not be loaded at all
    QString titel;
    QString interpret;
    QImage cover;
};

namespace SpielerIntern {

// A piece of work for the player's own event queue, so that it can be given a priority.
class Auftrag : public QEvent
{
public:
    static QEvent::Type art()
    {
        static const auto typ = QEvent::Type(QEvent::registerEventType());
        return typ;
    }
    explicit Auftrag(std::function<void()> arbeit) : QEvent(art()), m_arbeit(std::move(arbeit)) {}
    void ausfuehren() { m_arbeit(); }

private:
    std::function<void()> m_arbeit;
};

inline QString dateiname(const QString& pfad)
{
    return pfad.mid(pfad.lastIndexOf(u'/') + 1);
}

// Whether a tag holds anything but spaces and tabs.
inline bool hatInhalt(const QString& s)
{
    for (const QChar c : s) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

} // namespace SpielerIntern

template <typename T> void Spieler::setze(T& feld, const T& wert, void (Spieler::*signal)())
{
    if (feld == wert)
        return;
    feld = wert;
    emit(this->*signal)();
}
