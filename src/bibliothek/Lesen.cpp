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
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

enum class Art { datei, ordner, sonst };

// What a file is, whatever path leads to it: its device and inode. Two links to one file, or two
// names of it, are one file.
struct Kennung
{
    dev_t geraet = 0;
    ino_t knoten = 0;

    friend bool operator==(const Kennung&, const Kennung&) = default;
};

// The files met so far. Per device, its inodes in one block with open addressing: a node per file
// would cost an allocation each for the tens of thousands of a large library.
class Gesehen
{
public:
    // True the first time a file is offered.
    bool neu(const Kennung& k)
    {
        if (k.knoten == 0)
            return true; // marks a free place; no file has inode 0
        if (!m_zuletzt || m_zuletzt->geraet != k.geraet) {
            auto it = std::find_if(m_geraete.begin(), m_geraete.end(),
                                   [&](const Geraet& g) { return g.geraet == k.geraet; });
            if (it == m_geraete.end())
                it = m_geraete.insert(it, Geraet{k.geraet});
            m_zuletzt = &*it;
        }
        return m_zuletzt->neu(k.knoten);
    }

private:
    struct Geraet
    {
        dev_t geraet;
        std::vector<ino_t> feld = {};
        int schiebe = 64; // 64 less the bits of a place's number
        size_t anzahl = 0;

        bool neu(ino_t k)
        {
            // At most half full, so that a free place is always near.
            if ((anzahl + 1) * 2 > feld.size())
                wachse();
            const size_t maske = feld.size() - 1;
            size_t i = size_t((std::uint64_t(k) * 0x9E3779B97F4A7C15ull) >> schiebe);
            for (;; i = (i + 1) & maske) {
                if (feld[i] == k)
                    return false;
                if (feld[i] == 0) {
                    feld[i] = k;
                    ++anzahl;
                    return true;
                }
            }
        }

        void wachse()
        {
            std::vector<ino_t> alt(feld.empty() ? 1024 : feld.size() * 2);
            alt.swap(feld);
            schiebe = 64 - std::countr_zero(feld.size());
            anzahl = 0;
            for (const ino_t k : alt) {
                if (k != 0)
                    neu(k);
            }
        }
    };

    std::vector<Geraet> m_geraete;
    Geraet* m_zuletzt = nullptr;
};

// Folders by device and inode.
using Ordnerkennungen = std::set<std::pair<dev_t, ino_t>>;

// Regular files and folders count, symbolic links by what they point to; a dangling link, a device,
// a pipe or a socket is neither. For a file, `kennung` gets what it is: a regular file's inode comes
// with the listing (its device is the folder's, `geraet`), a link's target is looked up anyway.
Art artVon(int ordnerFd, const dirent* e, dev_t geraet = 0, Kennung* kennung = nullptr)
{
    switch (e->d_type) {
    case DT_REG:
        if (kennung)
            *kennung = {geraet, e->d_ino};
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
    if (S_ISREG(st.st_mode)) {
        if (kennung)
            *kennung = {st.st_dev, st.st_ino};
        return Art::datei;
    }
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
    if (endung.size() < 2 || endung.size() > 4) // the lengths of the accepted extensions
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

// The folder at `pfad` and every folder above it: by the path as written, and by the path its links
// resolve to (a music folder reached through a link has other folders above it on disk).
Ordnerkennungen mitAllenDarueber(const QString& pfad)
{
    Ordnerkennungen k;
    const auto hinauf = [&k](QByteArray p) {
        for (;;) {
            struct stat st;
            if (::stat(p.isEmpty() ? "/" : p.constData(), &st) == 0)
                k.insert({st.st_dev, st.st_ino});
            if (p.isEmpty())
                return;
            p.truncate(std::max(qsizetype(0), p.lastIndexOf('/')));
        }
    };
    const QByteArray b = Dateinamen::bytes(pfad);
    if (b.startsWith('/'))
        hinauf(b);
    if (char* echt = ::realpath(b.constData(), nullptr)) {
        hinauf(QByteArray(echt));
        std::free(echt);
    }
    return k;
}

// One title as the walk finds it.
struct Treffer
{
    QString pfad;
    Kennung kennung;
    bool platzhalter = false;
};

// The titles of one folder (with `tief` of all below it too), sorted by full path, each with what
// its file is. Folders in `gesperrt` are not entered, whatever path leads to them.
std::vector<Treffer> funde(const QString& ordnerPfad, bool tief, Ordnerwache::Satz* wache,
                          const Ordnerkennungen& gesperrt)
{
    std::vector<Treffer> gefunden;
    bool mitPlatzhaltern = false;
    std::vector<QString> offen{ordnerPfad};
    // Folders already read, by device and inode: a link back to a parent folder is read only once,
    // so a link loop cannot make the reading go round for ever.
    Ordnerkennungen besucht;

    while (!offen.empty()) {
        const QString ordner = std::move(offen.back());
        offen.pop_back();
        struct stat st;
        DIR* d = oeffneOrdner(ordner, &st);
        if (!d)
            continue;
        if (tief) {
            const std::pair k{st.st_dev, st.st_ino};
            if (gesperrt.count(k) || !besucht.insert(k).second) {
                ::closedir(d);
                continue;
            }
        }
        // Watched before it is listed, so that nothing added meanwhile goes unseen.
        if (wache)
            wache->beobachte(ordner);
        const QString praefix = mitTrenner(ordner);
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..")
                continue;
            Kennung kennung;
            const Art art = artVon(::dirfd(d), e, st.st_dev, &kennung);
            if (art == Art::ordner) {
                if (tief)
                    offen.push_back(mitName(praefix, name));
                continue;
            }
            if (art != Art::datei)
                continue;
            std::string_view ziel = name;
            const bool platzhalter = name.front() == '.';
            if (platzhalter) {
                if (!name.ends_with(platzhalterEndung))
                    continue;
                // ".Song.mp3.icloud" stands for "Song.mp3", whose data is not on the device yet.
                const size_t rest = name.size() - 1 - platzhalterEndung.size();
                ziel = name.size() > platzhalterEndung.size() ? name.substr(1, rest) : std::string_view{};
                mitPlatzhaltern = true;
            }
            if (!hatAudioEndung(ziel))
                continue;
            gefunden.push_back(Treffer{mitName(praefix, ziel), kennung, platzhalter});
        }
        ::closedir(d);
    }

    // All paths share the folder's own path, so sorting by the rest gives the order of the full paths.
    const qsizetype ab = mitTrenner(ordnerPfad).size();
    const Namensvergleich& v = vergleich();
    std::stable_sort(gefunden.begin(), gefunden.end(), [&](const Treffer& a, const Treffer& b) {
        return v.kleiner(QStringView(a.pfad).mid(ab), QStringView(b.pfad).mid(ab));
    });
    // A placeholder and the downloaded file of the same name are one title, the file; sorted, they
    // are neighbours.
    if (mitPlatzhaltern) {
        size_t behalten = 0;
        for (size_t i = 0; i < gefunden.size(); ++i) {
            if (behalten > 0 && gefunden[behalten - 1].pfad == gefunden[i].pfad) {
                if (gefunden[behalten - 1].platzhalter)
                    gefunden[behalten - 1] = std::move(gefunden[i]);
                continue;
            }
            if (behalten != i)
                gefunden[behalten] = std::move(gefunden[i]);
            ++behalten;
        }
        gefunden.resize(behalten);
    }
    return gefunden;
}

QStringList pfade(std::vector<Treffer>&& funde)
{
    QStringList p;
    p.reserve(qsizetype(funde.size()));
    for (Treffer& f : funde)
        p.append(std::move(f.pfad));
    return p;
}

// The places of the titles whose files `gesehen` had already met; it meets the others now.
std::vector<qsizetype> doppelte(const std::vector<Treffer>& funde, Gesehen& gesehen)
{
    std::vector<qsizetype> d;
    for (size_t i = 0; i < funde.size(); ++i) {
        if (!gesehen.neu(funde[i].kennung))
            d.push_back(qsizetype(i));
    }
    return d;
}

} // namespace

QStringList Bibliothek::titel(const QString& ordnerPfad, bool tief, Ordnerwache::Satz* wache)
{
    // A link up to a folder above this one would bring the whole of it in again, this one included.
    Ordnerkennungen darueber;
    if (tief) {
        darueber = mitAllenDarueber(ordnerPfad);
        struct stat st;
        if (::stat(Dateinamen::bytes(ordnerPfad).constData(), &st) == 0)
            darueber.erase({st.st_dev, st.st_ino});
    }
    return pfade(funde(ordnerPfad, tief, wache, darueber));
}

QList<Ordner> Bibliothek::lies(const QString& wurzelPfad, Ordnerwache::Satz* wache, QStringList* alle)
{
    QList<Ordner> listen;
    if (alle)
        alle->clear();
    if (wurzelPfad.isEmpty())
        return listen;
    const QString wurzel = QDir::cleanPath(wurzelPfad);
    // "Alle Titel" holds each file once, at its first place in list order, however many paths lead
    // to it: two lists linking one folder elsewhere, a list linking another, a link beside its
    // file. The lists themselves keep every path. Lists are made in their order, so each one's
    // titles met before are known when it is made: by list, their places (nearly always none).
    Gesehen gesehen;
    std::vector<std::vector<qsizetype>> schonDa;

    std::vector<Treffer> eigene = funde(wurzel, false, wache, {});
    if (!eigene.empty()) {
        QString name = Dateinamen::lesbar(QFileInfo(wurzel).fileName());
        if (name == QLatin1String("Documents"))
            name = QStringLiteral("Klangor");
        if (alle)
            schonDa.push_back(doppelte(eigene, gesehen));
        listen.append(Ordner{OrdnerId::wurzel, name, pfade(std::move(eigene))});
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

    // A list never goes back up through a link: to the music folder or a folder above it, that
    // would make it hold the whole library (and more) again; to its own folder, its files twice.
    // Links to folders elsewhere (a second disk) and to other lists are followed.
    const Ordnerkennungen gesperrt = mitAllenDarueber(wurzel);
    const QString praefix = mitTrenner(wurzel);
    for (const QString& name : std::as_const(unterordner)) {
        std::vector<Treffer> f = funde(praefix + name, true, wache, gesperrt);
        // The id is the folder's name as it is on disk; the label is what a user can read of it.
        if (!f.empty()) {
            if (alle)
                schonDa.push_back(doppelte(f, gesehen));
            listen.append(Ordner{name, Dateinamen::lesbar(name), pfade(std::move(f))});
        }
    }
    // With fewer than two lists there is no "Alle Titel".
    if (alle && listen.size() >= 2) {
        qsizetype anzahl = 0;
        for (qsizetype i = 0; i < listen.size(); ++i)
            anzahl += listen.at(i).titel.size() - qsizetype(schonDa[size_t(i)].size());
        alle->reserve(anzahl);
        for (qsizetype i = 0; i < listen.size(); ++i) {
            const QStringList& t = listen.at(i).titel;
            const std::vector<qsizetype>& weg = schonDa[size_t(i)];
            if (weg.empty()) {
                alle->append(t);
                continue;
            }
            auto naechster = weg.begin();
            for (qsizetype j = 0; j < t.size(); ++j) {
                if (naechster != weg.end() && *naechster == j)
                    ++naechster;
                else
                    alle->append(t.at(j));
            }
        }
    }
    return listen;
}
