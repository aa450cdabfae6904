#pragma once

#include "bibliothek/Ordner.h"
#include "bibliothek/Ordnerwache.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

// The music library: the root folder, where it came from, and the lists read from it. Every
// first-level subfolder of the root is one list, the audio files directly in the root one more;
// "Alle Titel" and "Fremde Titel" are added. The library only reads the file system.
// State lives on the GUI thread; the static functions may run on any thread.
class Bibliothek : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString wurzel READ wurzel NOTIFY wurzelChanged)
    Q_PROPERTY(Quelle quelle READ quelle NOTIFY quelleChanged)
    Q_PROPERTY(QList<Ordner> ordner READ ordner NOTIFY ordnerChanged)
    Q_PROPERTY(bool liest READ liest NOTIFY liestChanged)
    Q_PROPERTY(bool icloudDa READ icloudDa NOTIFY icloudDaChanged)
    Q_PROPERTY(QStringList fremde READ fremde NOTIFY fremdeChanged)
    Q_PROPERTY(QString quelleText READ quelleText NOTIFY quelleTextChanged)
    Q_PROPERTY(bool wurzelFehlt READ wurzelFehlt NOTIFY wurzelFehltChanged)

public:
    // Where the root came from.
    enum class Quelle { keine, test, gewaehlt, icloud, lokal, wolke };
    Q_ENUM(Quelle)

    // A title found in a list: the list and the title's index in it.
    struct Fund
    {
        Ordner ordner;
        int index = 0;
    };

    // The accepted audio file extensions, lower case.
    static const QStringList endungen;

    // Why a single file cannot be a foreign title.
    enum class Ablehnung {
        keinPfad,    // not an absolute path
        fehlt,       // nothing there (and no cloud item)
        ordner,      // a folder
        keineDatei,  // a FIFO, a device, a socket
        keineMusik,  // no accepted extension
        nichtLesbar, // no read access
    };

    // The instance of the process, created on first use.
    static Bibliothek& shared();

    // A separate instance (tests); restores the foreign titles from the settings like shared() does.
    explicit Bibliothek(QObject* parent = nullptr);
    ~Bibliothek() override;

    QString wurzel() const { return m_wurzel; } // empty: no root yet
    Quelle quelle() const { return m_quelle; }
    QList<Ordner> ordner() const { return m_ordner; }
    bool liest() const { return m_liest; }
    bool icloudDa() const { return m_icloudDa; }
    QStringList fremde() const { return m_fremde; }
    QString quelleText() const;
    // The chosen folder was not there at the last accepted read (an unplugged drive, an unmounted
    // share): the library is empty, the reference is kept, and the next read uses it again.
    bool wurzelFehlt() const { return m_wurzelFehlt; }

    // The folder whose access this object holds, and the lists of the last accepted read.
    QString zugriff() const { return m_zugriff; }
    QList<Ordner> gelesen() const { return m_gelesen; }

    // Decides the root (launch switch, stored folder, own folder) and starts the first read. Returns at
    // once; the decision runs from the event loop.
    void start();
    // The user picked this folder.
    void waehle(const QString& ordnerPfad);
    // Reads the root again in the background; the result is applied only while the root is unchanged.
    void neuEinlesen();
    // A single file the program was asked to open. The list and index to play it from, or none when
    // it cannot be taken (see ablehnung()).
    std::optional<Fund> fremd(const QString& datei);
    // Several files at once, in order, as fremd() takes each, with one rebuild of the lists for all
    // of them: the answer for the first one taken.
    std::optional<Fund> fremd(const QStringList& dateien);
    void fremdeVergessen();
    // While held, the lists of an accepted read wait (the newest read's) until they are let go: the
    // program holds its first lists until the tag cache is there, so that they show their cached
    // names from the first time they show.
    void halteListen(bool halten);

    // What follows the root folder for changes (tests look at it and set its limit).
    Ordnerwache& wache() { return *m_wache; }

    // Reads the tree below `wurzel` into lists (without the synthetic ones). Blocking; any thread.
    // With `wache`, every folder read is watched from before its listing on. With `alle`, also the
    // titles of "Alle Titel" when there are two lists or more: each file once, however many paths
    // lead to it. A list does not follow links back to the root, above it or to its own folder.
    static QList<Ordner> lies(const QString& wurzelPfad, Ordnerwache::Satz* wache = nullptr,
                              QStringList* alle = nullptr);
    // The audio files of one folder, sorted as a file browser shows them; with `tief` those of all
    // folders below it too, but not through links to this folder or above it. Blocking; any thread.
    static QStringList titel(const QString& ordnerPfad, bool tief, Ordnerwache::Satz* wache = nullptr);
    // Whether a file of this name is a folder picture: "cover", "folder", "front" or "albumart"
    // with ".jpg", ".jpeg" or ".png", in any case.
    static bool istOrdnerbildName(std::string_view name);
    // The folder pictures directly in this folder, in the order they are tried: "cover" before
    // "folder", "front" and "albumart", each as ".jpg", ".jpeg", ".png". Blocking; any thread.
    static QStringList ordnerBilder(const QString& ordnerPfad);
    // Whether the file's data is on this device. Any thread.
    static bool liegtHier(const QString& datei);
    // None when the path names a file that can be a foreign title: a readable regular file with an
    // accepted extension (or a cloud item not downloaded yet); otherwise why not. Any thread.
    static std::optional<Ablehnung> ablehnung(const QString& datei);
    // Fetches the file, waiting at most `frist` seconds; true when it is on the device. Runs on a pool
    // of its own, so that waiting fetches never hold up folder or tag reading. Cancelling the future
    // ends the wait.
    static QFuture<bool> holen(const QString& datei, double frist);
    // Asks for each file that is not here to be downloaded; does not wait.
    static void vorausladen(const QStringList& dateien);
    // The program's own cloud folder ("Documents" in its container), or empty. Any thread.
    static QString icloudOrdner();
    // The own folder on this device, used when there is no cloud folder.
    static QString lokalerOrdner();

signals:
    void wurzelChanged();
    void quelleChanged();
    void ordnerChanged();
    void liestChanged();
    void icloudDaChanged();
    void fremdeChanged();
    void quelleTextChanged();
    void wurzelFehltChanged();

private:
    // The blocking core of holen(); `abgebrochen` is asked while waiting.
    static bool holenWartend(const QString& datei, double frist,
                             const std::function<bool()>& abgebrochen);

    void setze(const QString& pfad, Quelle quelle);
    // Applies an accepted read of `gemerkt`, unless the root changed since.
    void nimm(const QString& gemerkt, const Ordnerwache::Auftrag& wache, const QList<Ordner>& listen,
              const QStringList& alle, bool da);
    void oeffne(const QString& pfad);
    void eigenerOrdner();
    void baue();
    void fremdeLaden();
    void merkeFremde();
    void meldeNeu();

    void setzeWurzel(const QString& pfad);
    void setzeQuelle(Quelle quelle);
    void setzeLiest(bool liest);
    void setzeIcloudDa(bool da);
    void setzeFremde(const QStringList& fremde);
    void setzeWurzelFehlt(bool fehlt);

    QString m_wurzel;
    Quelle m_quelle = Quelle::keine;
    QList<Ordner> m_ordner;
    bool m_liest = true;
    bool m_icloudDa = true;
    QString m_zugriff;
    QList<Ordner> m_gelesen;
    QStringList m_alle; // "Alle Titel" of the last accepted read
    QStringList m_fremde;
    bool m_wurzelFehlt = false;
    Ordnerwache* m_wache;
    bool m_listenGehalten = false;
    std::function<void()> m_gehalten; // the held read's result, applied when let go
};
