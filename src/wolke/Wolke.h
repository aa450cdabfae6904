#pragma once

#include "wolke/Datenbank.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Bibliothek;

// The record schema shared with the TV edition: one zone, a provider claim and one record per title.
// These names are a wire format and never change.
namespace TvSchema {
inline const QString zone = QStringLiteral("Musik");
inline const QString typQuelle = QStringLiteral("Quelle");
inline const QString typTitel = QStringLiteral("Titel");
inline const QString quelle = QStringLiteral("quelle"); // the claim's record name

namespace Feld {
inline const QString liste = QStringLiteral("liste");           // string: list id
inline const QString listenName = QStringLiteral("listenName"); // string: list name
inline const QString pfad = QStringLiteral("pfad");             // string: path below the music folder
inline const QString name = QStringLiteral("name");             // string: file name
inline const QString interpret = QStringLiteral("interpret");   // string, may be empty
inline const QString titel = QStringLiteral("titel");           // string
inline const QString groesse = QStringLiteral("groesse");       // integer: bytes; 0 when unknown
inline const QString datei = QStringLiteral("datei");           // file: the audio bytes
inline const QString geraet = QStringLiteral("geraet");         // string: the provider's identity
inline const QString geraetName = QStringLiteral("geraetName"); // string: the provider's name
} // namespace Feld

// The fields a listing asks for, in this order: all but the audio file, so it downloads no audio.
QStringList gewuenschteSchluessel();
} // namespace TvSchema

// Publishes the lists chosen for the TV: holds the switch, the chosen list ids and a one-line status
// text, decides when a run starts, and runs it against the record store. State lives on the GUI
// thread; each observed property notifies only when its value changes. Nothing runs while the switch
// is off, and the switch starts off in every process.
class Wolke : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString stand READ stand NOTIFY standChanged)
    Q_PROPERTY(bool arbeitet READ arbeitet NOTIFY arbeitetChanged)
    Q_PROPERTY(bool an READ an WRITE setzeAn NOTIFY anChanged)
    Q_PROPERTY(QSet<QString> listen READ listen WRITE setzeListen NOTIFY listenChanged)

public:
    // Everything a run works with; tests hand in their own library, store and delays.
    struct Umgebung
    {
        Bibliothek* bibliothek = nullptr; // none: Bibliothek::shared()
        Behaelter* behaelter = nullptr;   // none: the SQLite store of `behaelterKennung`, made by the first run
        int verzugMs = 3000;              // a run starts this long after the last request
        double holFrist = 120.0;          // seconds a title may take to become available
        QString kopienOrdner;             // none: "tv-kopien" in the program's cache folder
    };

    // The container that holds the published records.
    static inline const QString behaelterKennung = QStringLiteral("klangor.tv");
    static constexpr int loeschenJeAufruf = 200;
    static constexpr double zeitlimitHochladen = 900.0; // seconds for one title's upload
    // The folder name, in the program's cache folder, of the copies that titles are uploaded from.
    static inline const QString kopienName = QStringLiteral("tv-kopien");

    static Wolke& shared();
    explicit Wolke(const Umgebung& umgebung, QObject* parent = nullptr);
    ~Wolke() override;

    const QString& stand() const { return m_stand; }
    bool arbeitet() const { return m_arbeitet; }
    bool an() const { return m_an; }
    const QSet<QString>& listen() const { return m_listen; }

    // Writes "tvAn" every time. Switching on takes over another device's claim at the next run and
    // requests a run; switching off clears the status text, and a run under way stops before its
    // next upload.
    void setzeAn(bool an);
    // Writes "tvListen" every time and requests a run.
    void setzeListen(const QSet<QString>& listen);

    bool uebernehmen() const { return m_uebernehmen; }
    bool nochmal() const { return m_nochmal; }
    quint64 warte() const { return m_warte; }

    // Requests a run: a burst of requests gives one run, `verzugMs` after the last; requests during a
    // run give exactly one more after it. Does nothing while the switch is off.
    void anstossen();

    // The zone of the published records and the claim's record ID, in the signed-in user's database.
    static const ZonenID& zone();
    static const DatensatzID& quelleID();
    // The record ID of a title: "t-" and the first 16 bytes of SHA-256(list id, U+0001, path) in hex.
    static DatensatzID kennung(const QString& liste, const QString& pfad);
    // This installation's publishing identity: a UUID made once and kept in the settings.
    static QString geraet();
    // The status text for a failure.
    static QString text(const Fehler& fehler);

    // The folder that belongs to the runs: each upload is made from a copy there, and each run
    // empties it when it starts, so a copy left by a run that was cut short does not stay.
    QString kopienOrdner() const;

signals:
    void standChanged();
    void arbeitetChanged();
    void anChanged();
    void listenChanged();

private:
    struct Soll;
    struct Lauf;

    // The run and its steps (Abgleich.cpp).
    void abgleichen();
    void kontoGeprueft(const Ergebnis<Kontostand>& stand);
    void alle(std::function<void(const Ergebnis<QList<Datensatz>>&)> fertig);
    void alleAb(std::shared_ptr<QList<Datensatz>> bisher, const std::optional<QByteArray>& marke,
                std::function<void(const Ergebnis<QList<Datensatz>>&)> fertig);
    void geholt(const QList<Datensatz>& datensaetze);
    void anspruchGeklaert();
    void loescheAb(qsizetype ab);
    void ladeHoch();
    void titelDa(bool da);
    void titelGesichert(const std::optional<Fehler>& fehler);
    void naechsterTitel();
    void endeText();
    void stoppe(const QString& text);

    Behaelter& behaelter();
    void setzeStand(const QString& stand);
    void setzeArbeitet(bool arbeitet);

    Bibliothek& m_bibliothek;
    Umgebung m_umgebung;
    std::unique_ptr<Behaelter> m_eigenerBehaelter;

    QString m_stand;
    bool m_arbeitet = false;
    bool m_an = false;
    QSet<QString> m_listen;
    bool m_uebernehmen = false;
    bool m_nochmal = false;
    quint64 m_warte = 0;

    std::unique_ptr<Lauf> m_lauf;
};
