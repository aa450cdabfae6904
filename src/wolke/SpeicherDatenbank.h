#pragma once

#include "wolke/Datenbank.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// A record store in memory, for tests: it follows the same rules as the SQLite store (change tokens
// from one growing sequence, atomic modifications, save policies, at most so many records a call)
// and can be told to fail. Attached files are copied into a temporary folder of its own when saved.
// Answers come through the event loop; every call is recorded.
class SpeicherDatenbank final : public Behaelter, public Datenbank
{
public:
    enum class Aufruf { kontostand, sichereZone, zonenAenderungen, aendere };

    // What a call asked for.
    struct Protokoll
    {
        Aufruf aufruf;
        std::optional<QByteArray> seit;            // listing
        std::optional<QStringList> schluessel;     // listing
        std::optional<int> hoechstens;             // listing
        QList<DatensatzID> gesichert;              // modification
        QList<DatensatzID> geloescht;              // modification
        Sicherungsregel regel = Sicherungsregel::wennUnveraendert;
        bool atomar = false;
        std::optional<Konfiguration> konfiguration;
    };

    explicit SpeicherDatenbank(QString kennung = QStringLiteral("test"));

    QString kennung() const override { return m_kennung; }
    void kontostand(QObject* kontext, Antwort<Kontostand> fertig) override;
    Datenbank& privateDatenbank() override { return *this; }

    void sichereZone(QObject* kontext, const ZonenID& zone, Antwort<ZonenID> fertig) override;
    void zonenAenderungen(QObject* kontext, const ZonenID& zone, const std::optional<QByteArray>& seit,
                          const std::optional<QStringList>& schluessel, std::optional<int> hoechstens,
                          Antwort<Aenderungen> fertig) override;
    void aendere(QObject* kontext, const QList<Datensatz>& sichern, const QList<DatensatzID>& loeschen,
                 Sicherungsregel regel, bool atomar, const std::optional<Konfiguration>& konfiguration,
                 Antwort<Aenderungsergebnis> fertig) override;

    // ---- Steering ----
    void setzeKontostand(Kontostand stand) { m_kontostand = stand; }
    // The `nummer`-th call of this kind from now on (1: the next one) fails with `fehler`.
    void scheitere(Aufruf aufruf, const Fehler& fehler, int nummer = 1);
    // Every call of this kind fails with `fehler` until this is called with none.
    void scheitereImmer(Aufruf aufruf, const std::optional<Fehler>& fehler);
    // Every save of the record with this name fails with `fehler` (none: no longer).
    void scheitereDatensatz(const QString& name, const std::optional<Fehler>& fehler);
    // Every deletion of the record with this name fails with `fehler` (none: no longer).
    void scheitereLoeschen(const QString& name, const std::optional<Fehler>& fehler);
    // A listing hands out `fehler` in place of the record with this name (none: the record again).
    void scheitereBeimLesen(const QString& name, const std::optional<Fehler>& fehler);
    // A listing returns at most this many changes, then says that more come (0: no limit).
    void setzeSeite(int seite) { m_seite = seite; }
    // Called at each call, before it is answered (for instance to change the caller's state).
    void setzeBeiAufruf(std::function<void(Aufruf)> haken) { m_beiAufruf = std::move(haken); }

    // ---- Inspection ----
    const QList<Protokoll>& protokoll() const { return m_protokoll; }
    int anzahl(Aufruf aufruf) const;
    void vergissProtokoll() { m_protokoll.clear(); }
    bool hatZone(const ZonenID& zone) const { return m_zonen.contains(schluessel(zone)); }
    // The stored records of a zone, by record name.
    QMap<QString, Datensatz> datensaetze(const ZonenID& zone) const;
    // Stores records as they are (sets up a zone's content; creates the zone).
    void lege(const QList<Datensatz>& datensaetze);

private:
    struct Zone
    {
        QMap<QString, Datensatz> datensaetze;
        QHash<QString, qint64> folge;      // record name -> its sequence number
        QHash<QString, qint64> geloescht;  // deleted record name -> the deletion's sequence number
    };

    static QString schluessel(const ZonenID& zone) { return zone.besitzer + u'\x1f' + zone.name; }
    std::optional<Fehler> vorAufruf(Aufruf aufruf);
    Ergebnis<Datensatz> speichereEins(Zone& zone, const Datensatz& d, Sicherungsregel regel);
    template <typename T> static void antworte(QObject* kontext, Antwort<T> fertig, Ergebnis<T> e);

    QString m_kennung;
    Kontostand m_kontostand = Kontostand::verfuegbar;
    QHash<QString, Zone> m_zonen;
    qint64 m_folge = 0;
    int m_seite = 0;
    QHash<Aufruf, QMap<int, Fehler>> m_geplant; // call kind -> (ordinal of that kind -> failure)
    QHash<Aufruf, Fehler> m_immer;
    QHash<Aufruf, int> m_gezaehlt;
    QHash<QString, Fehler> m_datensatzFehler;
    QHash<QString, Fehler> m_loeschFehler;
    QHash<QString, Fehler> m_lesefehler;
    std::function<void(Aufruf)> m_beiAufruf;
    QList<Protokoll> m_protokoll;
    QTemporaryDir m_dateien;
};
