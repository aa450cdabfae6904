#include "plattform/Mitteilungen.h"

Mitteilungen& Mitteilungen::zentrale()
{
    static Mitteilungen* instanz = new Mitteilungen; // lives for the whole process
    return *instanz;
}

#include "moc_Mitteilungen.cpp"
