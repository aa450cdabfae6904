#include "bibliothek/Ordnerwache.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <mutex>

namespace {

// What a watch listens for: entries coming, going and being renamed, files written to, attributes
// (a modification time set), and the folder itself going away. Closing a file is not asked for: a
// reader that opens files read-write (TagLib does) closes each one "written" without writing, and
// every such close would reach this process, tens of thousands of them while another program reads
// the music folder, and overflow the kernel's queue (which counts as a change). A write is told by
// IN_MODIFY instead, which the kernel sends only for data written or a size changed. Reads and
// opens are not asked for at all.
constexpr std::uint32_t wachMaske = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB
                                    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr std::string_view platzhalterEndung = ".icloud";

bool endetAufAudio(std::string_view name)
{
    const size_t punkt = name.rfind('.');
    if (punkt == std::string_view::npos)
        return false;
    const std::string_view endung = name.substr(punkt + 1);
    for (const QString& e : Bibliothek::endungen) {
        if (qsizetype(endung.size()) == e.size()
            && QLatin1StringView(endung.data(), qsizetype(endung.size())).compare(e, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// ---- Satz -------------------------------------------------------------------------------------

Ordnerwache::Satz::Satz(qsizetype hoechstens)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , m_hoechstens(hoechstens)
{
}

Ordnerwache::Satz::~Satz()
{
    if (m_fd < 0)
        return;
    // Closing an instance waits for the kernel to drop every watch, a few milliseconds with
    // thousands of them: that is left to a thread of its own, where it never waits behind a read
    // and never holds up the GUI.
    if (QCoreApplication::instance()) {
        static QThreadPool* schliesser = [] {
            auto* p = new QThreadPool; // lives for the whole process
            p->setMaxThreadCount(1);
            return p;
        }();
        schliesser->start([fd = m_fd] { ::close(fd); });
        return;
    }
    ::close(m_fd);
}

void Ordnerwache::Satz::beobachte(const QString& ordner)
{
    if (m_fd < 0 || m_voll)
        return;
    if (m_anzahl >= m_hoechstens) {
        m_voll = true;
        return;
    }
    const int wd = ::inotify_add_watch(m_fd, Dateinamen::bytes(ordner).constData(), wachMaske);
    if (wd < 0) {
        // Out of watches for this user: the set is of no use, as some folders would go unseen. A
        // folder that vanished meanwhile needs no watch.
        if (errno == ENOSPC)
            m_voll = true;
        return;
    }
    // A folder met twice (the root, a link to a folder already read) keeps its watch number; new
    // watches get numbers above all earlier ones.
    if (wd > m_hoechsteWd) {
        m_hoechsteWd = wd;
        ++m_anzahl;
        m_ordner.insert(wd, Dateinamen::bytes(ordner));
    }
}

QByteArray Ordnerwache::Satz::ordner(int wd) const
{
    return m_ordner.value(wd);
}

// ---- Auftrag ----------------------------------------------------------------------------------

// Shared by the GUI thread and the reads: the number of the newest read, and the set of the newest
// read that finished.
struct Ordnerwache::Ablage
{
    std::atomic<quint64> neueste{0};
    std::mutex sperre;
    quint64 nummer = 0;
    std::shared_ptr<Satz> satz;
};

std::shared_ptr<Ordnerwache::Satz> Ordnerwache::Auftrag::beginne() const
{
    if (m_hoechstens <= 0 || !m_ablage || m_ablage->neueste.load() != m_nummer)
        return nullptr;
    return std::make_shared<Satz>(m_hoechstens);
}

void Ordnerwache::Auftrag::ablegen(std::shared_ptr<Satz> satz) const
{
    if (!satz)
        return;
    {
        std::lock_guard sperre(m_ablage->sperre);
        if (m_nummer > m_ablage->nummer) {
            m_ablage->nummer = m_nummer;
            std::swap(m_ablage->satz, satz);
        }
    }
    // `satz` is now the older one, dropped outside the lock.
}

// ---- Ordnerwache ------------------------------------------------------------------------------

Ordnerwache::Ordnerwache(QObject* parent)
    : QObject(parent)
    , m_ablage(std::make_shared<Ablage>())
    , m_hoechstens(kernelGrenze())
{
    m_ruhe.setSingleShot(true);
    m_ruhe.setInterval(ruheMs);
    connect(&m_ruhe, &QTimer::timeout, this, &Ordnerwache::geaendert);
}

Ordnerwache::~Ordnerwache()
{
    loslassen();
}

qsizetype Ordnerwache::kernelGrenze()
{
    std::ifstream datei("/proc/sys/fs/inotify/max_user_watches");
    long long n = 0;
    if (datei >> n && n > 0)
        return qsizetype(n);
    return INT_MAX;
}

Ordnerwache::Auftrag Ordnerwache::auftrag()
{
    Auftrag a;
    a.m_nummer = ++m_auftraege;
    a.m_hoechstens = m_grenzeErreicht ? 0 : m_hoechstens;
    a.m_ablage = m_ablage;
    m_ablage->neueste.store(a.m_nummer);
    return a;
}

void Ordnerwache::uebernimm(const Auftrag& auftrag)
{
    std::shared_ptr<Satz> satz;
    {
        std::lock_guard sperre(m_ablage->sperre);
        if (m_ablage->nummer == auftrag.nummer() && auftrag.nummer() == m_auftraege)
            satz = std::move(m_ablage->satz);
    }
    if (!satz)
        return;
    if (!satz->vollstaendig()) {
        loslassen();
        m_grenzeErreicht = satz->ueberGrenze();
        if (!m_grenzeGesagt) {
            m_grenzeGesagt = true;
            if (satz->ueberGrenze())
                qWarning("Bibliothek: der Musikordner hat mehr Ordner, als das System beobachten lässt "
                         "(höchstens %lld, fs.inotify.max_user_watches); neue Dateien erscheinen erst beim "
                         "nächsten Einlesen",
                         static_cast<long long>(m_hoechstens));
            else
                qWarning("Bibliothek: das System beobachtet gerade keine weiteren Ordner "
                         "(fs.inotify.max_user_instances); neue Dateien erscheinen erst beim "
                         "nächsten Einlesen");
        }
        return;
    }
    loslassen();
    m_satz = std::move(satz);
    m_melder = new QSocketNotifier(m_satz->fd(), QSocketNotifier::Read, this);
    connect(m_melder, &QSocketNotifier::activated, this, &Ordnerwache::lesbar);
}

void Ordnerwache::beende()
{
    loslassen();
    std::shared_ptr<Satz> abgelegt;
    {
        std::lock_guard sperre(m_ablage->sperre);
        abgelegt = std::move(m_ablage->satz);
    }
    m_grenzeErreicht = false;
}

void Ordnerwache::loslassen()
{
    m_ruhe.stop();
    if (m_melder) {
        m_melder->setEnabled(false);
        delete m_melder;
        m_melder = nullptr;
    }
    m_satz.reset();
}

void Ordnerwache::lesbar()
{
    if (!m_satz)
        return;
    alignas(inotify_event) char puffer[16384];
    bool geaendert = false;
    for (;;) {
        const ssize_t n = ::read(m_satz->fd(), puffer, sizeof puffer);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(puffer + i);
            const std::string_view name = e->len > 0 ? std::string_view(e->name) : std::string_view();
            if (zaehlt(e->mask, name) || ((e->mask & IN_ATTRIB) && zeitGesetzt(e->wd, name))) {
                geaendert = true;
                ++m_gezaehlt;
            }
            i += ssize_t(sizeof(inotify_event)) + ssize_t(e->len);
        }
    }
    // Every change restarts the quiet period, so a burst ends in one re-read.
    if (geaendert)
        m_ruhe.start();
}

bool Ordnerwache::zeitGesetzt(int wd, std::string_view name) const
{
    // Only the files a list can hold; a folder's times say nothing about its titles.
    if (name.empty() || !zaehlt(IN_CREATE, name) || name.find('.') == std::string_view::npos)
        return false;
    const QByteArray ordner = m_satz->ordner(wd);
    if (ordner.isEmpty())
        return false;
    const QByteArray pfad = ordner + '/' + QByteArrayView(name.data(), qsizetype(name.size()));
    struct stat st;
    if (::fstatat(AT_FDCWD, pfad.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true; // gone meanwhile: the read tells
    // Setting the modification time to now sets the change time to the same instant; a change of
    // rights, owner or links alone leaves the modification time behind.
    return st.st_mtim.tv_sec == st.st_ctim.tv_sec && st.st_mtim.tv_nsec == st.st_ctim.tv_nsec;
}

bool Ordnerwache::zaehlt(std::uint32_t maske, std::string_view name)
{
    if (maske & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
        return true;
    if (!(maske & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY)))
        return false;
    // Any folder: files in it may belong to a list, also in a hidden one below a list's folder.
    if (maske & IN_ISDIR)
        return true;
    if (name.empty())
        return false;
    if (name.front() == '.') {
        // Only the cloud placeholder of an audio file among the hidden files.
        return name.size() > platzhalterEndung.size() + 1 && name.ends_with(platzhalterEndung)
               && endetAufAudio(name.substr(1, name.size() - 1 - platzhalterEndung.size()));
    }
    if (endetAufAudio(name) || Bibliothek::istOrdnerbildName(name))
        return true;
    // A name without an extension may be a link to a folder.
    return name.find('.') == std::string_view::npos;
}

#include "moc_Ordnerwache.cpp"
