#pragma once

// What the library tests compare: the lists as short texts, and where the user's own music folder
// lies in the test's home.

#include "bibliothek/Ordner.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// "id|name|count" for each list, in order.
inline QStringList namen(const QList<Ordner>& listen)
{
    QStringList n;
    for (const Ordner& o : listen)
        n.append(o.id + u'|' + o.name + u'|' + QString::number(o.titel.size()));
    return n;
}

inline QString musikOrdner()
{
    return qEnvironmentVariable("HOME") + u"/Music"_qs;
}
