#pragma once

// The soak's music folder and its churn: titles and folders added, removed and renamed at random in
// short bursts, and symbolic links inside the lists to "..", "../..", the list's own folder, a
// folder outside the music folder, another list and nowhere. Every step is written down in a record
// of what the folder must hold; after each burst the folder is compared with it, so that anything
// the program writes, moves or deletes there shows up as a difference.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>

namespace Ordnerumbau {

// Every entry below a folder, by path relative to it (links not followed): "<ordner>", "datei"
// and the SHA-256 of its bytes, or "verweis -> " and the link's text.
using Abdruck = std::map<std::string, std::string>;
Abdruck aufnehmen(const QString& wurzel);
// What differs between what should be and what is, one line each, at most `hoechstens` lines.
QStringList unterschiede(const Abdruck& soll, const Abdruck& ist, int hoechstens, qint64* anzahl = nullptr);

class Umbau
{
public:
    // `musik`: the music folder; `aussen`: a folder outside it the links may point at; `daten`: the
    // committed audio fixtures, copied in beside generated tones.
    Umbau(const QString& musik, const QString& aussen, const QString& daten);

    // Makes both folders with their first titles; false with the reason when that fails.
    bool anlegen(QString* fehler);
    QStringList aussenDateien() const { return m_aussenDateien; }
    QStringList musikDateien() const;

    // Bursts of one to five steps with pauses of up to a few seconds (the program reads a changed
    // folder about a second after the last change), until `ende` or `halt`. `musikNeu` hears the
    // folder's audio files after each burst.
    void lauf(QDeadlineTimer ende, const std::atomic<bool>& halt,
              const std::function<void(const QStringList&)>& musikNeu);
    // Compares the folder with the record; a difference is counted and then taken as the new state,
    // so that each is counted once.
    void pruefe();

    qint64 pruefungen() const { return m_pruefungen; }
    qint64 abweichungen() const { return m_abweichungen; }
    const QStringList& beispiele() const { return m_beispiele; }
    // Steps done by kind, and steps the file system refused.
    const QMap<QString, qint64>& schritte() const { return m_schritte; }
    qint64 misslungen() const { return m_misslungen; }

private:
    void schritt();
    bool neuerTitel();
    bool titelWeg();
    bool titelUmbenennen(bool inAndereListe);
    bool neueListe();
    bool listeWeg();
    bool listeUmbenennen();
    bool neuerVerweis();
    bool verweisWeg();

    QString pfad(const std::string& relativ) const;
    bool schreibe(const std::string& relativ, const QByteArray& inhalt);
    bool neuerOrdner(const std::string& relativ);
    // A generated tone or a copy of a fixture, with a file name to give it.
    std::pair<std::string, QByteArray> titelInhalt();
    std::string neuerName(const char* vorn, const char* endung = "");
    // The record's entries of one kind: real folders (the root is ""), files, links, lists.
    std::vector<std::string> eintraege(const char* art) const;
    std::vector<std::string> listenOrdner() const;
    const std::string& waehle(const std::vector<std::string>& aus);
    // The record after moving or removing `von` and everything below it.
    void verschiebe(const std::string& von, const std::string& nach);
    void entferne(const std::string& relativ);

    QString m_musik;
    QString m_aussen;
    QString m_daten;
    QList<std::pair<std::string, QByteArray>> m_vorlagen; // fixture name and bytes
    QStringList m_aussenDateien;
    Abdruck m_soll;
    std::mt19937_64 m_zufall;
    int m_nummer = 0;
    qint64 m_pruefungen = 0;
    qint64 m_abweichungen = 0;
    QStringList m_beispiele;
    QMap<QString, qint64> m_schritte;
    qint64 m_misslungen = 0;
};

} // namespace Ordnerumbau
