#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

// The record store that publishing talks to: a container named by an identifier, its account status,
// its private database with zones of typed records, the listing of a zone's changes and the atomic
// modification of records. The publishing logic is written against this interface only; the program
// uses an embedded SQLite store, tests an in-memory one.
//
// Every call is made on the GUI thread and answers through the event loop, never within the call.
// An answer for a `kontext` that has been destroyed meanwhile is dropped.

// A record zone: its name and its owner.
struct ZonenID
{
    QString name;
    QString besitzer;
    friend bool operator==(const ZonenID&, const ZonenID&) = default;
};

// The owner name that stands for the signed-in user.
inline const QString aktuellerNutzer = QStringLiteral("__defaultOwner__");

struct DatensatzID
{
    QString name;
    ZonenID zone;
    friend bool operator==(const DatensatzID&, const DatensatzID&) = default;
};

inline size_t qHash(const DatensatzID& id, size_t saat = 0)
{
    return qHashMulti(saat, id.name, id.zone.name, id.zone.besitzer);
}

// A file's bytes that travel with their record. Saving reads the file during the call; a record
// handed out by the store names a file of the store's own.
struct Anhang
{
    QString datei;
    friend bool operator==(const Anhang&, const Anhang&) = default;
};

// A field holds a string, a 64-bit integer or a file.
using Feldwert = std::variant<QString, qint64, Anhang>;

// One record: its type, its ID and keyed fields. `marke` is the store's version of the record as it
// was handed out (empty for a record made here); saving with the policy wennUnveraendert compares it.
class Datensatz
{
public:
    Datensatz() = default;
    Datensatz(QString typ, DatensatzID id)
        : m_typ(std::move(typ))
        , m_id(std::move(id))
    {
    }

    const QString& typ() const { return m_typ; }
    const DatensatzID& id() const { return m_id; }
    const QString& marke() const { return m_marke; }

    const QMap<QString, Feldwert>& felder() const { return m_felder; }
    // The fields set since the record was made or handed out.
    const QSet<QString>& geaendert() const { return m_geaendert; }

    void setze(const QString& schluessel, const Feldwert& wert)
    {
        m_felder.insert(schluessel, wert);
        m_geaendert.insert(schluessel);
    }

    // The field's value if it has that type.
    std::optional<QString> text(const QString& schluessel) const { return hole<QString>(schluessel); }
    std::optional<qint64> zahl(const QString& schluessel) const { return hole<qint64>(schluessel); }
    std::optional<Anhang> anhang(const QString& schluessel) const { return hole<Anhang>(schluessel); }

    // For stores: a record as stored, with its version and no pending changes.
    static Datensatz gespeichert(QString typ, DatensatzID id, QString marke, QMap<QString, Feldwert> felder)
    {
        Datensatz d(std::move(typ), std::move(id));
        d.m_marke = std::move(marke);
        d.m_felder = std::move(felder);
        return d;
    }

private:
    template <typename T> std::optional<T> hole(const QString& schluessel) const
    {
        const auto it = m_felder.constFind(schluessel);
        if (it == m_felder.cend() || !std::holds_alternative<T>(*it))
            return std::nullopt;
        return std::get<T>(*it);
    }

    QString m_typ;
    DatensatzID m_id;
    QString m_marke;
    QMap<QString, Feldwert> m_felder;
    QSet<QString> m_geaendert;
};

// The store's error codes that callers and stores tell apart.
namespace Fehlercode {
constexpr int intern = 1;
constexpr int teilweise = 2;          // some items of an operation failed
constexpr int keinNetz = 3;
constexpr int netzFehler = 4;
constexpr int nichtAngemeldet = 9;
constexpr int unbekannt = 11;         // the record does not exist
constexpr int serverGeaendert = 14;   // the stored record is newer than the one saved
constexpr int dateiFehlt = 16;        // an attached file cannot be read
constexpr int markeAbgelaufen = 21;   // the change token is not (or no longer) valid
constexpr int stapelGescheitert = 22; // an atomic operation failed because another item failed
constexpr int speicherVoll = 25;
constexpr int zoneFehlt = 26;
constexpr int zuViele = 27;           // too many items in one call
} // namespace Fehlercode

// A failure: a store error with its code, or an error from elsewhere (no code) with its description.
struct Fehler
{
    std::optional<int> code;
    QString beschreibung;

    static Fehler speicher(int code, QString beschreibung = {}) { return {code, std::move(beschreibung)}; }
    static Fehler anderer(QString beschreibung) { return {std::nullopt, std::move(beschreibung)}; }
    bool ist(int c) const { return code && *code == c; }
    friend bool operator==(const Fehler&, const Fehler&) = default;
};

// A value or the failure that took its place.
template <typename T> class Ergebnis
{
public:
    Ergebnis(T wert)
        : m_inhalt(std::move(wert))
    {
    }
    Ergebnis(Fehler fehler)
        : m_inhalt(std::move(fehler))
    {
    }
    bool ok() const { return std::holds_alternative<T>(m_inhalt); }
    const T& wert() const { return std::get<T>(m_inhalt); }
    const Fehler& fehler() const { return std::get<Fehler>(m_inhalt); }

private:
    std::variant<T, Fehler> m_inhalt;
};

// The account's state; the numbers are the platform's.
enum class Kontostand { unbestimmt = 0, verfuegbar = 1, eingeschraenkt = 2, keinKonto = 3, zeitweiseWeg = 4 };

// How a save treats the stored record; the numbers are the platform's.
enum class Sicherungsregel {
    wennUnveraendert = 0,    // only when the stored record is the version handed out; changed fields
    geaenderteSchluessel = 1, // the changed fields, whatever is stored
    alleSchluessel = 2,       // every field of the record, whatever is stored
};

// Transfer settings for one call.
struct Konfiguration
{
    bool mobilfunk = true;            // may use cellular access
    double zeitlimitRessource = 7 * 24 * 3600.0; // seconds the whole transfer may take
    friend bool operator==(const Konfiguration&, const Konfiguration&) = default;
};

// One page of a zone's changes.
struct Aenderungen
{
    // Each changed record, or the failure that took its place.
    QList<std::pair<DatensatzID, Ergebnis<Datensatz>>> geaendert;
    QList<DatensatzID> geloescht;
    QByteArray marke;        // the change token to ask from next
    bool mehrKommt = false;  // another page follows
};

// The outcome of a modification, item by item. A record saved has the stored record as its result.
struct Aenderungsergebnis
{
    QHash<DatensatzID, Ergebnis<Datensatz>> gesichert;
    QHash<DatensatzID, std::optional<Fehler>> geloescht; // none: deleted

    // Whether an item failed, and why: an item's own failure rather than the failure of an item that
    // was only undone with it (of several, the one with the smallest record name). None when every
    // item went through. An atomic call with a failure applied nothing.
    std::optional<Fehler> fehler() const;
};

// The private database of a container.
class Datenbank
{
public:
    template <typename T> using Antwort = std::function<void(const Ergebnis<T>&)>;

    virtual ~Datenbank() = default;

    // Creates the zone if it is missing.
    virtual void sichereZone(QObject* kontext, const ZonenID& zone, Antwort<ZonenID> fertig) = 0;
    // The changes of a zone since `seit` (none: from the start): at most `hoechstens` records (none:
    // the store decides), with only the `schluessel` given (none: every field).
    virtual void zonenAenderungen(QObject* kontext, const ZonenID& zone, const std::optional<QByteArray>& seit,
                                  const std::optional<QStringList>& schluessel, std::optional<int> hoechstens,
                                  Antwort<Aenderungen> fertig) = 0;
    // Saves and deletes records. With `atomar` either every item succeeds or none is applied (each
    // item's result says why). Deleting names records by ID alone. A failure of the store itself
    // rather than of one item fails the whole call, and nothing of it is applied.
    virtual void aendere(QObject* kontext, const QList<Datensatz>& sichern, const QList<DatensatzID>& loeschen,
                         Sicherungsregel regel, bool atomar, const std::optional<Konfiguration>& konfiguration,
                         Antwort<Aenderungsergebnis> fertig) = 0;
};

// The container of the program's records, named by an identifier.
class Behaelter
{
public:
    virtual ~Behaelter() = default;
    virtual QString kennung() const = 0;
    virtual void kontostand(QObject* kontext, Datenbank::Antwort<Kontostand> fertig) = 0;
    virtual Datenbank& privateDatenbank() = 0;
};

// Rules both stores follow.
namespace Speicherregel {
// One call saves and deletes at most this many records together.
constexpr int hoechstensJeAufruf = 400;
// The fields a save writes: every field, or those set since the record was handed out.
QMap<QString, Feldwert> zuSchreiben(const Datensatz& datensatz, Sicherungsregel regel);
// Whether a save may go ahead, given the stored record's version (none: nothing stored).
std::optional<Fehler> pruefe(const Datensatz& datensatz, const std::optional<QString>& gespeichert,
                             Sicherungsregel regel);
// The fields of a stored record that a listing hands out.
QMap<QString, Feldwert> auswahl(const QMap<QString, Feldwert>& felder, const std::optional<QStringList>& schluessel);

// A change token. Every saved or deleted record takes the next number of one growing sequence; a
// listing goes on after `ab`, and reports deletions only after `loeschungenAb`: a reader that began
// from no token never held what had been deleted before it began, so such a listing and its later
// pages leave those deletions out.
struct Marke
{
    qint64 ab = 0;
    qint64 loeschungenAb = 0;
};
// The token to hand out: where the next page starts (the sequence number reached when none follows).
QByteArray markeText(const Marke& marke);
// The token a listing was asked with, given the store's sequence number now and the number up to
// which it forgot deletions: none starts at the beginning; a token it cannot have handed out, or one
// that would need forgotten deletions, fails with markeAbgelaufen.
Ergebnis<Marke> leseMarke(const std::optional<QByteArray>& seit, qint64 stand, qint64 vergessenBis);
} // namespace Speicherregel
