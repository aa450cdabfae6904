#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Artist and title of every title, keyed by the file's absolute path. Answers at once, from the cache
// or from the file name, and reads the real tags on the background pool: at most four files at a
// time, the newest request first. The cache lives in "tags.json" in the cache folder; it is read when
// the object is made (for the program's instance on the pool, beside the folder read) and written
// 2 s after the last change, encoded and written on a thread of its own. Losing it loses nothing but
// time. State lives on the GUI thread; only the static functions may run elsewhere.
class Tags : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QHash<QString, QStringList> werte READ werte NOTIFY werteChanged)

public:
    // For each path, [artist, title]. Entries of another length may come from the file; they are
    // kept but never used as an answer.
    using Werte = QHash<QString, QStringList>;

    struct Paar
    {
        QString interpret;
        QString titel;
    };

    // Reads [artist, title] for a path, or none. Runs on the pool; must not touch a Tags instance.
    using Leser = std::function<std::optional<QStringList>(const QString&)>;

    // At most this many reads run at once.
    static constexpr int gleichzeitig = 4;
    // Read results are merged into `werte` once this many are pending (or the last read finished).
    static constexpr qsizetype buendel = 12;
    // The cache file is written this long after the last change.
    static constexpr int sicherungsVerzugMs = 2000;
    // A cache file larger than this is no cache of ours (it would only cost memory and start time).
    static constexpr qint64 dateiHoechstens = qint64(64) << 20;

    // The instance of the process, created on first use and never destroyed.
    static Tags& shared();
    // The instance of the process if it was made already, else none (does not create it).
    static Tags* vorhanden();

    // How the cache file is read when the object is made.
    enum class Laden {
        sofort,        // within the constructor
        imHintergrund, // on the pool; the finished table is taken over on the GUI thread
    };

    // A separate instance (tests); reads "tags.json" at once.
    explicit Tags(QObject* parent = nullptr);
    explicit Tags(Laden laden, QObject* parent = nullptr);
    ~Tags() override;

    Werte werte() const;
    // Whether the cache file has been read. Until then fuer() answers from what setze() stored or
    // from the file name and asks for nothing: what it was asked for is asked for once the cache is
    // there, and only where the cache has no answer.
    bool geladen() const { return m_geladen; }

    // The pair to show for a title, at once: the cached one, else the one from the file name, and
    // then the file's tags are asked for (once, and never within this call).
    Paar fuer(const QString& pfad);
    // A pair known from elsewhere (the player's own read of a loaded title).
    void setze(const QString& pfad, const QString& interpret, const QString& titel);
    // Writes the cache file now when a save is still waiting, and waits for a write under way (the
    // program is ending). Before the cache file has been read nothing is written (it would replace
    // the whole cache by the few titles known so far).
    void sichereAusstehendes();
    // Forgets everything; the emptied cache is saved like any change. Reads under way still finish
    // and are merged.
    void leeren();

    // The bookkeeping behind the answers, for reading only.
    const QSet<QString>& angefragt() const { return m_angefragt; } // asked for since the last leeren()
    QStringList wartend() const;                                    // not started, oldest first
    Werte neu() const;                                              // read, not merged yet
    int laeuft() const;                                             // reads under way
    int sichern() const { return m_sichern; }                       // save counter

    // Replaces the reader used for requested titles (tests); an empty one restores lies().
    void setzeLeser(Leser leser);

    // Reads the tags of the file: [artist, title] with the name's parts filling in what the tags
    // lack; none when the file's data is not on this device or it cannot be read. Blocking: call it
    // on the pool. Never downloads anything.
    static std::optional<QStringList> lies(const QString& pfad);
    // Artist and title from the file name: "Artist - Title.mp3"; a "_PN" at the end is dropped.
    static Paar ausDemNamen(const QString& pfad);

    // Where the cache is kept.
    static QString datei();
    // The cache file's content: one JSON object whose members each hold an array of strings. None
    // when the bytes are anything else.
    static std::optional<Werte> ausJson(QByteArrayView json);
    // The cache as compact JSON, with "/" written as "\/".
    static QByteArray alsJson(const Werte& werte);
    // Writes the cache file atomically: the old file stays whole until the new one is complete.
    // False when it could not be written.
    static bool schreibe(const Werte& werte);

signals:
    void werteChanged();
    // The cache file has been read (once, and never for an instance made with Laden::sofort).
    void geladenChanged();

private:
    struct Plan;
    struct Schreiber;

    // The cache file's table, its texts held to the limits of texts read from tags; empty when there
    // is no readable cache. Blocking; any thread.
    static Werte ladeDatei(const QString& pfad);
    static std::shared_ptr<Schreiber> neuerSchreiber();
    void nimmGeladen(Werte geladen);
    // Hands the current table to the writing thread: the newest one handed over is the one written.
    void reicheWeiter();
    // The writing thread has let go of the table: changes kept beside it are entered, a failed
    // write is noted, and a save that waited for the thread is handed over.
    void freigegeben();
    void pruefeGescheitert();
    void nachtragen();
    // The stored value for a path, or none; and storing one.
    const QStringList* gespeichert(const QString& pfad) const;
    void eintragen(const QString& pfad, const QStringList& paar);

    void planeWeiter();
    void weiter();
    void nimmErgebnisse();
    void uebernehmen();
    void speichern();
    static void lese(std::shared_ptr<Plan> plan, QPointer<Tags> ziel, QString pfad);

    Werte m_werte;
    Werte m_nachtrag; // changes made while the writing thread shared m_werte
    QSet<QString> m_angefragt;
    Werte m_neu;
    int m_sichern = 0;
    bool m_ungesichert = false;
    QTimer* m_sicherung = nullptr; // the waiting save
    bool m_weiterGeplant = false;
    bool m_geladen = true;
    bool m_ladenVerworfen = false; // emptied while the file was read: its table is not taken
    QStringList m_vorgemerkt;      // asked for before the cache was there, in order
    QSet<QString> m_vorgemerktMenge;
    std::shared_ptr<Schreiber> m_schreiber;
    quint64 m_uebergeben = 0; // tables handed to the writing thread
    bool m_weiterreichen = false; // a save waits for the writing thread to let go of the table
    // The waiting requests, the count of reads under way and the finished results, shared with the
    // reads on the pool (see Tags.cpp).
    std::shared_ptr<Plan> m_plan;
};
