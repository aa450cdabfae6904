#pragma once

// What the reader makes of a fixture, as lines of text that a test compares whole. The fixtures and
// their tags are listed in tests/daten/erzeugen.sh.

#include "titel/Asset.h"

#include <QFile>
#include <QImage>
#include <QStringList>

inline QString daten(const QString& name)
{
    return QString::fromUtf8(KLANGOR_TESTDATEN "/") + name;
}

inline QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// One line per item: its key, then its value: a text in quotes, "bild.png" for the bytes of the
// fixtures' cover, W x H for another image, a byte count for bytes that are no image, "ohne Wert" for
// none. A value of the other kind (bytes on a text item, text on a picture) is shown too.
inline QStringList beschreibe(const QList<Asset::Eintrag>& eintraege)
{
    static const QByteArray cover = inhalt(daten(u"bild.png"_qs));
    QStringList r;
    for (const Asset::Eintrag& e : eintraege) {
        QString z;
        if (!e.schluessel)
            z = u"ohne Schluessel"_qs;
        else if (*e.schluessel == Asset::Schluessel::titel)
            z = u"titel"_qs;
        else if (*e.schluessel == Asset::Schluessel::interpret)
            z = u"interpret"_qs;
        else
            z = u"bild"_qs;
        const bool bild = e.schluessel == Asset::Schluessel::bild;
        if (e.text)
            z += u" \""_qs + *e.text + u'"';
        if (e.daten) {
            const QImage b = QImage::fromData(*e.daten);
            if (*e.daten == cover)
                z += u" bild.png"_qs;
            else if (!b.isNull())
                z += u' ' + QString::number(b.width()) + u'x' + QString::number(b.height());
            else
                z += u' ' + QString::number(e.daten->size()) + u" Bytes"_qs;
        }
        if ((bild && !e.daten) || (!bild && !e.text))
            z += u" ohne Wert"_qs;
        r.append(z);
    }
    return r;
}

// Both loads of one file in one line each, for comparing whole results.
inline QStringList ergebnis(const QString& pfad)
{
    const Asset a(pfad);
    const std::optional<double> d = a.ladeDauer();
    const std::optional<QList<Asset::Eintrag>> m = a.ladeMetadaten();
    QStringList r{d ? QString::number(*d, 'g', 17) : u"keine Dauer"_qs};
    if (m)
        r += beschreibe(*m);
    else
        r += u"keine Metadaten"_qs;
    return r;
}
