// Folder pictures: the image files that stand for a folder's titles when a title carries no
// artwork of its own.

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"


#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 4> bildNamen = {"cover", "folder", "front", "albumart"};
constexpr std::array<std::string_view, 3> bildEndungen = {"jpg", "jpeg", "png"};

bool gleichOhneFall(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                  const auto klein = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
                  return klein(x) == klein(y);
              });
}

// The place of a file name in the order folder pictures are looked for (name first, then the
// extension), or -1 for any other name.
int rang(std::string_view name)
{
    const size_t punkt = name.rfind('.');
    if (punkt == std::string_view::npos)
        return -1;
    const std::string_view stamm = name.substr(0, punkt), endung = name.substr(punkt + 1);
    for (size_t n = 0; n < bildNamen.size(); ++n) {
        if (!gleichOhneFall(stamm, bildNamen[n]))
            continue;
        for (size_t e = 0; e < bildEndungen.size(); ++e) {
            if (gleichOhneFall(endung, bildEndungen[e]))
                return int(n * bildEndungen.size() + e);
        }
    }
    return -1;
}

} // namespace

bool Bibliothek::istOrdnerbildName(std::string_view name)
{
    return rang(name) >= 0;
}

QStringList Bibliothek::ordnerBilder(const QString& ordnerPfad)
{
    const int fd = ::open(Dateinamen::bytes(ordnerPfad).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return {};
    }
    struct Fund
    {
        int rang;
        QByteArray name;
    };
    std::vector<Fund> funde;
    while (const dirent* e = ::readdir(d)) {
        const int r = rang(e->d_name);
        if (r < 0)
            continue;
        // Regular files only, also through a link.
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        funde.push_back({r, QByteArray(e->d_name)});
    }
    ::closedir(d);
    // Names that differ only in case share a place; their bytes decide, so the order is the same
    // on every read.
    std::sort(funde.begin(), funde.end(), [](const Fund& a, const Fund& b) {
        return a.rang != b.rang ? a.rang < b.rang : a.name < b.name;
    });
    const QString praefix = ordnerPfad.endsWith(u'/') ? ordnerPfad : ordnerPfad + u'/';
    QStringList pfade;
    pfade.reserve(qsizetype(funde.size()));
    for (const Fund& f : funde)
        pfade.append(praefix + Dateinamen::ausBytes(f.name));
    return pfade;
}
