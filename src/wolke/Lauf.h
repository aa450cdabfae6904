#pragma once

#include "wolke/Wolke.h"

#include <QHash>
#include <QList>
#include <QString>

// The state of one sync run (private to Wolke).

// A title that should be in the zone.
struct Wolke::Soll
{
    QString url;        // the title's file, as the library lists it
    QString liste;      // its list's id
    QString listenName; // its list's name
    QString pfad;       // its path below the music folder, or its file name
    qint64 groesse = 0; // its size when the target set was built; 0 when unknown
};

struct Wolke::Lauf
{
    // The target set by record ID, in the order the titles were first met.
    QList<Soll> soll;
    QHash<DatensatzID, qsizetype> sollIndex;
    // The fetched "Titel" records.
    QList<Datensatz> titel;
    QList<DatensatzID> loeschungen;
    QList<Soll> hochladen;
    qsizetype naechster = 0; // index in `hochladen` of the title being uploaded
    int hochgeladen = 0;
    int fehlgeschlagen = 0;
    QString kopie;           // the temporary copy of the title being uploaded
};
