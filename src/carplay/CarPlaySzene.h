#pragma once

#include "bibliothek/Ordner.h"
#include "carplay/Vorlagen.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class Bibliothek;
class Spieler;
class Tags;
enum class Wiederholen;

// The car's view of the player: a root list of the library's lists, a title list for the list chosen
// there, and the shared now-playing screen whose shuffle and repeat buttons drive the player. It plays
// and stores nothing itself: it mirrors the library and the player and rebuilds its lists when either
// announces a change that alters what it shows.
class CarPlaySzene : public QObject, public Szenendelegat
{
    Q_OBJECT

public:
    // Everything the scene works with; tests hand in their own.
    struct Umgebung
    {
        Spieler* spieler = nullptr;       // none: Spieler::shared()
        Bibliothek* bibliothek = nullptr; // none: Bibliothek::shared()
        Tags* tags = nullptr;             // none: Tags::shared()
        JetztVorlage* jetzt = nullptr;    // none: JetztVorlage::shared()
    };

    static const QString wurzelTitel;
    static const QString leerTitel;
    static const QString leerUntertitel;
    static const QString titelEinheit; // after the number of titles of a list
    static const QString symbolAlle;   // the image of "Alle Titel"
    static const QString symbolOrdner; // the image of every other list

    explicit CarPlaySzene(const Umgebung& umgebung, QObject* parent = nullptr);
    ~CarPlaySzene() override;

    // The car connected / disconnected.
    void verbunden(Schnittstelle& schnittstelle) override;
    void getrennt(Schnittstelle& schnittstelle) override;

    // Rebuilds the lists when the state's signature changed since the last build, or always when
    // `erzwingen`.
    void aufbauen(bool erzwingen);
    // The now-playing buttons and the mode indicators.
    void knoepfe();
    // Pushes the title list of `ordner`.
    void oeffne(const Ordner& ordner);
    // The section of title rows of `ordner`.
    Abschnitt abschnitt(const Ordner& ordner);
    // Shows the now-playing screen unless it is on top already. What plays is left as it is.
    void zeigeJetzt(bool animiert);
    // Gives the rows of the title list on the car's stack the texts the tag cache holds now, in place,
    // so that the car keeps its place in the list. Runs whenever the tag cache changes.
    void texteNachziehen();

    // The state as one text: for each list its id, ":" and its number of titles, joined with "|";
    // then "#" and the id of the player's open list, its index (-1: none), whether it plays, shuffle
    // and the repeat mode's number. Equal texts mean that nothing shown has changed.
    static QString signatur(const QList<Ordner>& listen, const std::optional<Ordner>& offen,
                            std::optional<int> index, bool spielt, bool zufall, Wiederholen wiederholen);

    // The scene's state, for reading.
    Schnittstelle* schnittstelle() const { return m_schnittstelle; }
    ListenVorlage* wurzel() const { return m_wurzel.get(); }
    ListenVorlage* titelListe() const { return m_titelListe.get(); }
    const std::optional<Ordner>& offen() const { return m_offen; }
    // The announcements listened to (and the tag cache once a title list was built).
    qsizetype beobachter() const { return m_merker.size() + (m_tagsMerker ? 1 : 0); }
    const QString& stand() const { return m_stand; }
    JetztVorlage& jetzt() const { return m_jetzt; }

private:
    QString aktuelleSignatur() const;
    void entferneBeobachter();
    Tags& tags();

    Spieler& m_spieler;
    Bibliothek& m_bibliothek;
    Tags* m_eigeneTags; // none: the shared tag cache, made by the first title lookup
    JetztVorlage& m_jetzt;

    QPointer<Schnittstelle> m_schnittstelle;
    std::shared_ptr<ListenVorlage> m_wurzel;
    std::shared_ptr<ListenVorlage> m_titelListe;
    std::optional<Ordner> m_offen;
    QList<QMetaObject::Connection> m_merker;
    QMetaObject::Connection m_tagsMerker; // made with the first title list while connected
    QString m_stand;
};
