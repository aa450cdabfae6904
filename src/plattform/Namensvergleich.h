#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>
#include <QStringView>

// The order a file browser shows names in: German collation, case ignored, numbers inside names
// compared by value ("Track 2" before "Track 10"). Names that collate equal ("a01", "a1") are ordered
// by their code points, so the order is total and the same on every run.
//
// Printable ASCII text is compared by a table of the collator's own weights for those characters,
// which gives the collator's answer at a fraction of its cost; anything else goes to the collator.
// One instance per thread: QCollator is not safe to share between threads.
class Namensvergleich
{
public:
    Namensvergleich();

    // Negative, zero or positive as the collator orders a and b (zero for "a01" and "a1").
    int vergleiche(QStringView a, QStringView b) const;
    // The total order: the collator's, then code points.
    bool kleiner(QStringView a, QStringView b) const;
    // Sorts ascending, stable.
    void sortiere(QStringList& namen) const;
    // Sorts texts by the part after the first `ab` characters (all of them share that prefix).
    void sortiereAb(QStringList& texte, qsizetype ab) const;

    // The collator's answer alone, for checking the fast path.
    int vergleicheLangsam(QStringView a, QStringView b) const { return m_collator.compare(a, b); }

private:
    QCollator m_collator;
};
