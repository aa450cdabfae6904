#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string_view>

class QSocketNotifier;

// Follows the music folder with the kernel's file notifications (inotify): a file or folder added,
// removed or renamed anywhere the library's read went asks for one re-read, a quiet second after
// the last such change. The watches are set while the read walks the tree, on its thread; this
// object takes over the set of an accepted read on the GUI thread and listens to it there. Where
// the kernel's limit of watches is reached nothing is followed, and the library is read only when
// it is asked to, as without this object.
class Ordnerwache : public QObject
{
    Q_OBJECT

public:
    // Milliseconds without a further change before the re-read is asked for.
    static constexpr int ruheMs = 1000;

    // The watches of one read: one inotify instance and a watch on every folder the read opened.
    // Filled by one thread at a time (the read's); any thread may destroy it.
    class Satz
    {
    public:
        // At most `hoechstens` folders are watched; one more counts as the kernel's limit.
        explicit Satz(qsizetype hoechstens);
        ~Satz();
        Satz(const Satz&) = delete;
        Satz& operator=(const Satz&) = delete;

        // Watches this folder (an absolute path) from now on. Does nothing once the set is full.
        void beobachte(const QString& ordner);

        // Whether every folder offered was watched; false when the limit was reached or the
        // kernel gave no instance.
        bool vollstaendig() const { return m_fd >= 0 && !m_voll; }
        bool ohneInstanz() const { return m_fd < 0; }
        bool ueberGrenze() const { return m_voll; }
        qsizetype anzahl() const { return m_anzahl; }
        int fd() const { return m_fd; }
        // The folder (as the file system names it) of a watch number, or empty.
        QByteArray ordner(int wd) const;

    private:
        int m_fd = -1;
        qsizetype m_hoechstens;
        qsizetype m_anzahl = 0;
        int m_hoechsteWd = 0;
        bool m_voll = false;
        QHash<int, QByteArray> m_ordner;
    };

private:
    struct Ablage;

public:
    // What one read does for the watches. Only the newest read sets any, and a finished read's set
    // waits in one place until its result is applied, replacing an older one there: reads started
    // in quick succession never hold a kernel instance each.
    class Auftrag
    {
    public:
        quint64 nummer() const { return m_nummer; }
        // On the read's thread, before it lists anything: the set to fill, or none when a newer
        // read has started or nothing is followed.
        std::shared_ptr<Satz> beginne() const;
        // On the read's thread, when it is done.
        void ablegen(std::shared_ptr<Satz> satz) const;

    private:
        friend class Ordnerwache;
        quint64 m_nummer = 0;
        qsizetype m_hoechstens = 0;
        std::shared_ptr<Ablage> m_ablage;
    };

    explicit Ordnerwache(QObject* parent = nullptr);
    ~Ordnerwache() override;

    // For a read about to start (GUI thread).
    Auftrag auftrag();
    // The read was accepted: follow the folders it watched from now on, instead of the previous
    // set's, if it was the newest read. A set that hit the limit is dropped, and that is said once
    // on stderr; no further set is made until the root changes (beende). A set without a kernel
    // instance (too many of them open) is dropped too, and the next read tries again.
    void uebernimm(const Auftrag& auftrag);
    // Follows nothing any more (the root changed); the next read may try again.
    void beende();

    // Whether reads set watches at all.
    bool folgt() const { return !m_grenzeErreicht; }
    // Folders followed now.
    qsizetype anzahl() const { return m_satz ? m_satz->anzahl() : 0; }
    // Notifications that counted as a change, since this object was made (tests).
    quint64 gezaehlt() const { return m_gezaehlt; }

    // The most watches one set may hold: the kernel's limit, read from
    // /proc/sys/fs/inotify/max_user_watches (tests set a smaller one).
    qsizetype hoechstens() const { return m_hoechstens; }
    void setzeHoechstens(qsizetype n) { m_hoechstens = n; }
    static qsizetype kernelGrenze();

    // Whether a notification can change the lists: a folder or an audio file (or the cloud
    // placeholder of one, or a folder picture) added, removed or renamed, its content written (data
    // or size), the watched folder itself gone or the queue overflowing. Reading, opening and
    // closing never can; attribute changes are looked at by the file's times (see zeitGesetzt).
    static bool zaehlt(std::uint32_t maske, std::string_view name);

signals:
    // The folder changed and has been quiet for ruheMs since.
    void geaendert();

private:
    void lesbar();
    void loslassen();
    // For an attribute change of a file in a watched folder: whether its modification time was set
    // (touched), which may stand for a changed content; a change of rights or owner alone is not.
    bool zeitGesetzt(int wd, std::string_view name) const;

    std::shared_ptr<Ablage> m_ablage;
    quint64 m_auftraege = 0;
    std::shared_ptr<Satz> m_satz;
    QSocketNotifier* m_melder = nullptr;
    QTimer m_ruhe;
    qsizetype m_hoechstens;
    quint64 m_gezaehlt = 0;
    bool m_grenzeErreicht = false;
    bool m_grenzeGesagt = false;
};
