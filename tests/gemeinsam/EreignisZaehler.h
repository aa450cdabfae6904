#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one kind that reach the objects it is installed on (and lets them pass).
struct EreignisZaehler : QObject
{
    explicit EreignisZaehler(QEvent::Type welche) : art(welche) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        anzahl += e->type() == art;
        return false;
    }
    QEvent::Type art;
    int anzahl = 0;
};
