#pragma once

// The player on the desktop's session bus as an MPRIS 2 media player: what plays (from the
// now-playing information), the transport commands (through the remote command centre), shuffle,
// repeat and volume, the open list as a track list and the library's lists as playlists.

#include "spieler/JetztLaeuft.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class Bibliothek;
class QTimer;
class Spieler;
class Tags;

class Mpris : public QObject
{
    Q_OBJECT

public:
    static const QString dienst; // bus name
    static const QString pfad;   // object path
    static const QString wurzelSchnittstelle;
    static const QString spielerSchnittstelle;
    static const QString titellisteSchnittstelle;
    static const QString listenSchnittstelle;
    // Our own interface beside MPRIS: a second start of the program hands over all its files at once
    // and the launcher's activation token, with which the window comes forward.
    static const QString uebergabeSchnittstelle;

    struct Umgebung
    {
        Spieler* spieler = nullptr;         // none: Spieler::shared()
        Bibliothek* bibliothek = nullptr;   // none: Bibliothek::shared()
        Tags* tags = nullptr;               // none: Tags::shared()
        JetztZentrale* jetzt = nullptr;     // none: JetztZentrale::shared()
        Fernbedienung* fernbedienung = nullptr; // none: Fernbedienung::shared()
        QString bildOrdner;                 // where artwork files go; empty: the cache folder
    };

    explicit Mpris(const Umgebung& umgebung, QObject* parent = nullptr);
    ~Mpris() override;

    // Shows the objects on `bus` and takes the bus name. False when there is no bus or the name
    // belongs to another process; the player then works without the desktop.
    bool anmelden(QDBusConnection bus);
    void abmelden();
    // Registers on the session bus at `adresse` (empty: the one of this session) and stays there:
    // when that bus goes away and comes back (a restarted session bus), the service registers again
    // on a new connection within a few seconds.
    void bleibAngemeldet(const QString& adresse = QString());
    static constexpr int busBlickMs = 2000;

    // The MIME types of the accepted file extensions.
    static QStringList mimeTypen();

    // ---- What the interfaces read and do (the adaptors call these) ----
    QString wiedergabeStatus() const;
    QString schleife() const;
    void setzeSchleife(const QString& wert);
    bool zufall() const;
    void setzeZufall(bool an);
    double lautstaerke() const;
    void setzeLautstaerke(double wert);
    void setzeRate(double rate);
    QVariantMap metadaten() const;
    qlonglong position() const; // microseconds
    bool kannSteuern() const;
    bool kannSpulen() const;

    void befehl(Fernbedienung::Befehl befehl);
    void stopp();
    void spule(qlonglong versatz);
    void setzePosition(const QDBusObjectPath& titel, qlonglong position);
    void oeffneOrte(const QStringList& orte);
    // A second start: its files (if any) play, and the window comes forward with `aktivierung`.
    void uebernimm(const QStringList& orte, const QString& aktivierung);

    // What one call from the bus may ask for and get: a client of any kind must not hold the GUI
    // thread long nor make a reply the bus refuses (the bus daemon then drops the connection, and
    // the player with its name). See the files of the interfaces for each reason.
    static const int titelJeAnfrage;  // track ids read from one GetTracksMetadata
    static const int titelJeAntwort;  // titles answered by it
    static const int titelImFenster;  // titles the track list holds of a longer list
    static const int listenJeAntwort; // playlists answered by one GetPlaylists
    static const int orteJeAufruf;    // locations taken from one OpenUri, Oeffne or Uebernimm
    static const int ortLaenge;       // longest location taken, in characters
    static const int aktivierungLaenge; // longest activation token taken

    // A client's list of track ids (D-Bus type "ao"), read only as far as titelJeAnfrage: the rest
    // of a longer one is never turned into ids.
    struct TitelAnfrage
    {
        QList<QDBusObjectPath> ids;
    };

    // The track list: the open list's titles from fensterAnfang(), at most titelImFenster of them.
    QList<QDBusObjectPath> titelIds() const;
    // Where the track list of a list of `anzahl` titles begins while `index` plays: a little before
    // it, so that the titles just played are there too, and never so late that it holds fewer than
    // it can; at the start when nothing of the list plays.
    static int fensterAnfang(std::optional<int> index, qsizetype anzahl);
    // Each known id once, in the order asked, at most titelJeAntwort; unknown ids are passed over.
    QList<QVariantMap> titelMetadaten(const QList<QDBusObjectPath>& ids) const;
    void springeZu(const QDBusObjectPath& titel);

    struct Liste
    {
        QDBusObjectPath id;
        QString name;
        QString symbol;
    };
    struct AktiveListe
    {
        bool gueltig = false;
        Liste liste;
    };
    QList<Liste> listen(uint anfang, uint hoechstens, bool umgekehrt) const;
    uint listenAnzahl() const;
    AktiveListe aktiveListe() const;
    void aktiviereListe(const QDBusObjectPath& id);

    // The artwork file last published, if any (tests).
    QString bildDatei() const { return m_bildDatei; }

signals:
    // `aktivierung`: the desktop's activation token that came with the request, if any.
    void hochholenVerlangt(const QString& aktivierung = QString());
    void beendenVerlangt();
    // A client asked to open these locations (meant to be file:// URLs), in this order.
    void oeffnenVerlangt(const QList<QUrl>& orte);
    // Emitted towards the bus.
    void gesprungen(qlonglong position);

private:
    // Each interface's adaptor and the bus types it carries, made in the interface's own file.
    void wurzelAnlegen();
    void spielerAnlegen();
    void titellisteAnlegen();
    void listenAnlegen();

    static constexpr double mikro = 1e6;
    static qlonglong mikrosekunden(double sekunden);

    // Track ids: this text and the index; it changes with the open list.
    QString titelVorn() const;
    QDBusObjectPath titelId(int index) const;
    std::optional<int> indexAus(const QDBusObjectPath& id) const;
    QDBusObjectPath listenId(const QString& ordnerId) const;
    void veroeffentlicht();
    void ordnerGewechselt();
    qsizetype titelAnzahl() const; // of the open list; 0 with none
    void fensterFolgen();
    void ersetzeTitelliste();
    void aktualisiere();
    void meldeAenderungen(const QString& schnittstelle, const QVariantMap& jetzt, QVariantMap& zuletzt,
                          const QStringList& ungueltig = {});
    void bildBereitstellen(const QImage& bild);
    void pruefeBus();
    void beobachte(QDBusConnection bus);
    Q_SLOT void busVerloren();

    Spieler& m_spieler;
    Bibliothek& m_bibliothek;
    Tags* m_eigeneTags; // none: the shared tag cache, made by the first title lookup
    JetztZentrale& m_jetzt;
    Fernbedienung& m_fernbedienung;
    QString m_bildOrdner;

    std::optional<QDBusConnection> m_bus;
    QTimer* m_busWache = nullptr; // looks for the bus again while it is gone, and only then
    std::optional<QDBusConnection> m_busVerbindung; // the connection it looks at
    QString m_busAdresse;
    int m_verbindungen = 0;       // connections made by bleibAngemeldet(), for their names
    bool m_ersetzenGeplant = false;
    quint64 m_generation = 1; // grows with every change of the open list; part of each track id
    int m_fensterAnfang = 0;  // the index of the track list's first title in the open list
    qint64 m_bildSchluessel = 0; // cache key of the image whose file is m_bildDatei or being written
    QString m_bildDatei;
    // The track id of the title last published; its metadata go with this id until the next
    // publishing, whatever the index does meanwhile. Empty: none.
    QDBusObjectPath m_jetztTitel;
    QString m_jetztDatei; // its file, for xesam:url
    QVariantMap m_spielerZuletzt;
    QVariantMap m_listenZuletzt;
};

Q_DECLARE_METATYPE(Mpris::Liste)
Q_DECLARE_METATYPE(Mpris::AktiveListe)
Q_DECLARE_METATYPE(Mpris::TitelAnfrage)
