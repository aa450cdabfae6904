#pragma once

// The settings page's row for loudness levelling: a titled box like the page's others, holding one
// chrome key per mode side by side; the key of the mode in use is lit. The keys are children of the
// page's column (their glow reaches beyond their frames); the column lays the row out and paints its
// box, the keys paint themselves.

#include "spieler/Angleichen.h"

#include <QList>
#include <QObject>
#include <QRectF>

class ChromTaste;
class QPainter;
class QWidget;

class AngleichenZeile : public QObject
{
    Q_OBJECT

public:
    static const QString titel;

    explicit AngleichenZeile(QWidget* spalte);

    // Lays the box out at (links, y), `breite` wide; returns its bottom.
    qreal legeAus(qreal links, qreal y, qreal breite);
    // The box with its title, under the keys.
    void male(QPainter& p) const;

    // The keys in the order shown: "AUS", "TITEL", "ALBUM", "AUTO".
    const QList<ChromTaste*>& tasten() const { return m_tasten; }
    ChromTaste* taste(Angleichen modus) const { return m_tasten.at(int(modus)); }
    Angleichen modus() const { return m_modus; }
    // The key's label for a mode.
    static QString name(Angleichen modus);

    // Chooses the mode: the player takes it (and stores it), or, without a player yet, the settings.
    void waehle(Angleichen modus);

private:
    void zeige();

    QList<ChromTaste*> m_tasten;
    Angleichen m_modus;
    QRectF m_kasten;
    QRectF m_titel;
};
