#include "plattform/Zustandsdatei.h"

#include "plattform/Dateinamen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zustandsdatei {

namespace {
// Removes what stands at `name` when it is neither a folder nor (after links) a regular file.
// True when it is a regular file afterwards.
bool entferneBesonderes(const QByteArray& name, struct stat* ziel = nullptr)
{
    struct stat eintrag = {}, z = {};
    if (::lstat(name.constData(), &eintrag) != 0 || S_ISDIR(eintrag.st_mode))
        return false;
    if (::stat(name.constData(), &z) == 0 && S_ISREG(z.st_mode)) {
        if (ziel)
            *ziel = z;
        return true;
    }
    ::unlink(name.constData());
    return false;
}
} // namespace

void raeume(const QString& pfad, qint64 hoechstens)
{
    struct stat ziel = {};
    if (entferneBesonderes(QFile::encodeName(pfad), &ziel) && ziel.st_size > hoechstens) {
        const QString beiseite = pfad + QStringLiteral(".zu-gross");
        QFile::remove(beiseite);
        QFile::rename(pfad, beiseite);
    }
}

std::optional<QByteArray> lies(const QString& pfad, qint64 hoechstens)
{
    if (pfad.isEmpty())
        return std::nullopt;
    // Opened without waiting (a FIFO would wait for a writer) and judged by what was opened, not by
    // the name, so nothing can be swapped in between.
    const int fd = ::open(Dateinamen::bytes(pfad).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > hoechstens) {
        ::close(fd);
        return std::nullopt;
    }
    // The size may still change while reading: never take more than the limit.
    QByteArray daten;
    daten.resize(qsizetype(st.st_size) + 1);
    qsizetype gelesen = 0;
    for (;;) {
        if (gelesen == daten.size()) {
            if (daten.size() > hoechstens)
                break;
            daten.resize(std::min<qsizetype>(daten.size() * 2, qsizetype(hoechstens) + 1));
        }
        const ssize_t n = ::read(fd, daten.data() + gelesen, size_t(daten.size() - gelesen));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        gelesen += n;
    }
    ::close(fd);
    if (gelesen > hoechstens)
        return std::nullopt;
    daten.truncate(gelesen);
    return daten;
}

bool ordnerImWeg(const QString& pfad)
{
    struct stat eintrag = {};
    if (::lstat(QFile::encodeName(pfad).constData(), &eintrag) != 0 || !S_ISDIR(eintrag.st_mode))
        return false;
    // Cover images are written on the pool, the rest on the GUI thread.
    static QMutex sperre;
    static QSet<QString> gesagt;
    const QMutexLocker locker(&sperre);
    if (!gesagt.contains(pfad)) {
        gesagt.insert(pfad);
        qWarning("Sichern: an der Stelle von %s steht ein Ordner; dort wird nichts gesichert, solange er da ist",
                 qPrintable(pfad));
    }
    return true;
}

bool schreibe(const QString& pfad, QByteArrayView daten)
{
    if (ordnerImWeg(pfad))
        return false;
    if (!QDir().mkpath(QFileInfo(pfad).path()))
        return false;
    // A FIFO, a device or a link to one in the file's place is no state of ours: it is replaced by a
    // regular file (the save file would otherwise write through a link to wherever it points).
    entferneBesonderes(QFile::encodeName(pfad));
    // Unbuffered, so that every failed write is seen by the save file: a buffered write that fails
    // only when the buffer is flushed on commit would otherwise still replace the old file.
    QSaveFile f(pfad);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (f.write(daten.data(), daten.size()) != daten.size() || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace Zustandsdatei
