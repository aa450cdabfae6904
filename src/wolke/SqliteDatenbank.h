#pragma once

#include "wolke/Datenbank.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;

// The record store on this computer: one SQLite file with zones, records and typed fields, and the
// attached files copied into a folder beside it. Blocking; any thread, one call at a time (a mutex
// orders them). Use one instance per folder.
//
// A modification is one transaction. Attached files are written completely under a new name before
// the commit and the files they replace are removed only after it, so a crash at any point leaves
// either the old or the new state whole; files no record names are removed when the store opens.
// Change tokens are positions in one growing sequence: every saved or deleted record takes the next
// number, and a listing returns what has a higher number than its token.
//
// The file carries its layout's version (SQLite's user version). Opening refuses a newer or unknown
// version and a layout that differs from the one it knows, touching nothing, and brings an older
// file up to date through one table of steps. Every query at opening is checked: the store is
// unusable, with an error that says why, rather than half open. A deletion is remembered only for
// the change tokens of the session that made it: opening forgets earlier ones, and refuses a token
// from before as expired.
class SqliteSpeicher
{
public:
    // `ordner` holds "datenbank.sqlite" and the folder "dateien"; both are made when needed.
    // A listing returns at most `seite` records when the caller sets no smaller limit.
    explicit SqliteSpeicher(QString ordner, int seite = 400);
    ~SqliteSpeicher();
    SqliteSpeicher(const SqliteSpeicher&) = delete;
    SqliteSpeicher& operator=(const SqliteSpeicher&) = delete;

    const QString& ordner() const { return m_ordner; }
    QString dateienOrdner() const;
    QString datei() const;

    Ergebnis<ZonenID> sichereZone(const ZonenID& zone);
    Ergebnis<Aenderungen> zonenAenderungen(const ZonenID& zone, const std::optional<QByteArray>& seit,
                                           const std::optional<QStringList>& schluessel,
                                           std::optional<int> hoechstens);
    Ergebnis<Aenderungsergebnis> aendere(const QList<Datensatz>& sichern, const QList<DatensatzID>& loeschen,
                                         Sicherungsregel regel, bool atomar);

    // Called inside a modification right before its commit, with every file in place (tests end the
    // process there to check that nothing half-written remains).
    void setzeVorAbschluss(std::function<void()> haken) { m_vorAbschluss = std::move(haken); }

private:
    struct Schritt;
    std::optional<Fehler> oeffne();
    std::optional<Fehler> richteEin();
    std::optional<Fehler> raeumeAuf();
    void schliesse();
    // Rolls the open transaction back.
    void verwirf();
    std::optional<Fehler> ausfuehren(const char* sql);
    Fehler sqlFehler() const;
    Ergebnis<std::optional<qint64>> zonenNummer(const ZonenID& zone);

    QString m_ordner;
    int m_seite;
    QMutex m_mutex;
    sqlite3* m_db = nullptr;
    qint64 m_vergessenBis = 0; // deletions up to this number were forgotten when the store opened
    std::function<void()> m_vorAbschluss;
};

// The store as the publishing code uses it: each call runs on the background pool and answers on the
// GUI thread. The account is always available: the store belongs to the local user.
class SqliteDatenbank final : public Behaelter, public Datenbank
{
public:
    // The store of the container `kennung` in the program's data folder.
    explicit SqliteDatenbank(const QString& kennung);
    // A store in the given folder (tests).
    SqliteDatenbank(const QString& kennung, const QString& ordner, int seite = 400);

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

    SqliteSpeicher& speicher() { return *m_speicher; }

    // Where the store of a container lives.
    static QString ordnerFuer(const QString& kennung);

private:
    QString m_kennung;
    std::shared_ptr<SqliteSpeicher> m_speicher;
};
