#pragma once

// The search of the main screen: the typed text and the titles of the whole library that match it
// (Suche.h). Each keystroke only starts a search on a helper thread and returns; the hits arrive
// through the event loop, and a newer keystroke makes a search still running stop and drop its
// result. The index is made again on a helper thread when the library's lists change, and when names
// read from the tags changed since it was made and a search starts; an open search then goes on
// with the new index. Lives on the GUI thread.

#include "bibliothek/Suche.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class Bibliothek;
class Tags;

class Titelsuche : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    // With the shared tag cache once it exists (its names are used when it has been made).
    explicit Titelsuche(Bibliothek& b, Tags* tags = nullptr, QObject* parent = nullptr);
    ~Titelsuche() override;

    QString text() const { return m_text; }
    // A search is open while there is text.
    bool offen() const { return !m_text.isEmpty(); }
    // Sets the text; empty ends the search (its hits are forgotten).
    void setzeText(const QString& text);

    // The hits shown: those of the last finished search; while a newer one runs, still the older
    // ones. Each hit is an entry of `index()`.
    const std::vector<std::int32_t>& treffer() const { return *m_treffer; }
    qsizetype anzahl() const { return qsizetype(m_treffer->size()); }
    // The index the hits belong to (none before the first one is made).
    const Suche::Index* index() const { return m_trefferIndex.get(); }
    // Hit i's list, position in it and file.
    const Ordner& liste(qsizetype i) const { return m_trefferIndex->liste((*m_treffer)[size_t(i)]); }
    int position(qsizetype i) const { return m_trefferIndex->position((*m_treffer)[size_t(i)]); }
    const QString& pfad(qsizetype i) const { return m_trefferIndex->pfad((*m_treffer)[size_t(i)]); }
    // Counts the changes of the hits.
    int stand() const { return m_stand; }
    // Whether the hits are those of the text and of the library as they are now.
    bool fertig() const { return m_fertig; }

signals:
    void textChanged();
    // The hits (or their library) changed.
    void trefferChanged();
    // The hits became those of the text as it is now (tests and measurements wait for it).
    void fertigChanged(bool fertig);

private:
    void baueIndex();
    void starte();
    void setzeFertig(bool fertig);
    Tags* tags();

    Bibliothek& m_b;
    QPointer<Tags> m_eigeneTags;
    QPointer<Tags> m_verbunden; // the tag cache whose changes are followed
    QString m_text;

    std::shared_ptr<const Suche::Index> m_index; // the newest index made
    bool m_indexAlt = true;                      // the lists or names changed since it was made
    bool m_namenAlt = false;                     // names were read since it was made
    bool m_baut = false;
    int m_indexLauf = 0;
    std::shared_ptr<std::atomic<int>> m_indexZaehler = std::make_shared<std::atomic<int>>(0);

    // The search generation: every new text or index starts one, and a search finding it moved on
    // stops.
    int m_lauf = 0;
    std::shared_ptr<std::atomic<int>> m_zaehler = std::make_shared<std::atomic<int>>(0);

    std::shared_ptr<const Suche::Index> m_trefferIndex;
    std::shared_ptr<const std::vector<std::int32_t>> m_treffer = std::make_shared<std::vector<std::int32_t>>();
    std::vector<std::string> m_trefferWoerter; // the words the hits were found for
    bool m_fertig = true;
    int m_stand = 0;
};
