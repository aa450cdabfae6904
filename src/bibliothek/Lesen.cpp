// Reading the music folder into lists. Directories are read with the C library directly: the entry
// type from readdir spares a stat call for nearly every entry, which matters on trees of many
// thousands of files.

#include "bibliothek/Bibliothek.h"

#include "plattform/Dateinamen.h"
#include "plattform/Namensvergleich.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

enum class Art { datei, ordner, sonst };

// Regular files and folders count, symbolic links by what they point to; a dangling link, a device,
// a pipe or a socket is neither.
Art artVon(int ordnerFd, const dirent* e)
{
    switch (e->d_type) {
    case DT_REG:
        return Art::datei;
    case DT_DIR:
        return Art::ordner;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return Art::sonst;
    }
    struct stat st;
    if (::fstatat(ordnerFd, e->d_name, &st, 0) != 0)
        return Art::sonst;
    if (S_ISREG(st.st_mode))
        return Art::datei;
    if (S_ISDIR(st.st_mode))
        return Art::ordner;
    return Art::sonst;
}

bool hatAudioEndung(std::string_view name)
{
    const size_t punkt = name.rfind('.');
    if (punkt == std::string_view::npos)
        return false;
    const std::string_view endung = name.substr(punkt + 1);
    if (endung.size() < 3 || endung.size() > 4)
        return false;
    char klein[5] = {};
    for (size_t i = 0; i < endung.size(); ++i) {
        const char c = endung[i];
        klein[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    const QLatin1StringView k(klein, qsizetype(endung.size()));
    for (const QString& e : Bibliothek::endungen) {
        if (e == k)
            return true;
    }
    return false;
}

// `praefix` followed by a file name, in a text that maps back to exactly the name's bytes, so that the
// title is opened by its path later even when the name is no UTF-8.
QString mitName(const QString& praefix, std::string_view name)
{
    bool ascii = true;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    QString pfad;
    pfad.reserve(praefix.size() + qsizetype(name.size()));
    pfad.append(praefix);
    if (ascii)
        pfad.append(QLatin1StringView(name.data(), qsizetype(name.size())));
    else
        pfad.append(Dateinamen::ausBytes(QByteArrayView(name.data(), qsizetype(name.size()))));
    return pfad;
}

QString mitTrenner(const QString& ordner)
{
    return ordner.endsWith(QLatin1Char('/')) ? ordner : ordner + QLatin1Char('/');
}

// Opens a folder for listing; nullptr when it cannot be read (missing, no permission, not a folder).
DIR* oeffneOrdner(const QString& pfad, struct stat* st = nullptr)
{
    const int fd = ::open(Dateinamen::bytes(pfad).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (st && ::fstat(fd, st) != 0) {
        ::close(fd);
        return nullptr;
    }
    DIR* d = ::fdopendir(fd);
    if (!d)
        ::close(fd);
    return d;
}

constexpr std::string_view platzhalterEndung = ".icloud";

// Reads run on pool threads; each keeps one comparison for all the folders it sorts.
const Namensvergleich& vergleich()
{
    thread_local const Namensvergleich v;
    return v;
}

} // namespace

QStringList Bibliothek::titel(const QString& ordnerPfad, bool tief, Ordnerwache::Satz* wache)
{
    QStringList gefunden;
    bool mitPlatzhaltern = false;
    std::vector<QString> offen{ordnerPfad};
    // Folders already read, by device and inode: a link back to a parent folder is read only once,
    // so a link loop cannot make the reading go round for ever.
    std::set<std::pair<dev_t, ino_t>> besucht;

    while (!offen.empty()) {
        const QString ordner = std::move(offen.back());
        offen.pop_back();
        struct stat st;
        DIR* d = oeffneOrdner(ordner, tief ? &st : nullptr);
        if (!d)
            continue;
        if (tief && !besucht.insert({st.st_dev, st.st_ino}).second) {
            ::closedir(d);
            continue;
        }
        // Watched before it is listed, so that nothing added meanwhile goes unseen.
        if (wache)
            wache->beobachte(ordner);
        const QString praefix = mitTrenner(ordner);
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const Art art = artVon(::dirfd(d), e);
            if (art == Art::ordner) {
                if (tief)
                    offen.push_back(mitName(praefix, name));
                continue;
            }
            if (art != Art::datei)
                continue;
            std::string_view ziel = name;
            if (name.front() == '.') {
                if (!name.ends_with(platzhalterEndung))
                    continue;
                // ".Song.mp3.icloud" stands for "Song.mp3", whose data is not on the device yet.
                const size_t rest = name.size() - 1 - platzhalterEndung.size();
                ziel = name.size() > platzhalterEndung.size() ? name.substr(1, rest) : std::string_view{};
                mitPlatzhaltern = true;
            }
            if (!hatAudioEndung(ziel))
                continue;
            gefunden.append(mitName(praefix, ziel));
        }
        ::closedir(d);
    }

    // All paths share the folder's own path, so sorting by the rest gives the order of the full paths.
    vergleich().sortiereAb(gefunden, mitTrenner(ordnerPfad).size());
    // A placeholder and the downloaded file of the same name are one title; sorted, they are neighbours.
    if (mitPlatzhaltern)
        gefunden.erase(std::unique(gefunden.begin(), gefunden.end()), gefunden.end());
    return gefunden;
}

QList<Ordner> Bibliothek::lies(const QString& wurzelPfad, Ordnerwache::Satz* wache)
{
    QList<Ordner> listen;
    if (wurzelPfad.isEmpty())
        return listen;
    const QString wurzel = QDir::cleanPath(wurzelPfad);

    QStringList eigene = titel(wurzel, false, wache);
    if (!eigene.isEmpty()) {
        QString name = Dateinamen::lesbar(QFileInfo(wurzel).fileName());
        if (name == QLatin1String("Documents"))
            name = QStringLiteral("Klangor");
        listen.append(Ordner{OrdnerId::wurzel, name, std::move(eigene)});
    }

    QStringList unterordner;
    if (DIR* d = oeffneOrdner(wurzel)) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name.front() == '.' || artVon(::dirfd(d), e) != Art::ordner)
                continue;
            const QString text = mitName(QString(), name);
            const QString klein = text.toLower();
            if (klein == QLatin1String("jingles") || klein == QLatin1String("jingle"))
                continue;
            unterordner.append(text);
        }
        ::closedir(d);
    }
    vergleich().sortiere(unterordner);

    const QString praefix = mitTrenner(wurzel);
    for (const QString& name : std::as_const(unterordner)) {
        QStringList t = titel(praefix + name, true, wache);
        // The id is the folder's name as it is on disk; the label is what a user can read of it.
        if (!t.isEmpty())
            listen.append(Ordner{name, Dateinamen::lesbar(name), std::move(t)});
    }
    return listen;
}
