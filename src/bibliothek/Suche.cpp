#include "bibliothek/Suche.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace Suche {

namespace {

// Entries between two looks at whether a newer keystroke came.
constexpr std::size_t block = 4096;

bool ueberholt(const std::atomic<int>* lauf, int meiner)
{
    return lauf && lauf->load(std::memory_order_relaxed) != meiner;
}

void falteAn(std::string& ziel, QStringView text)
{
    // Most names are plain ASCII: they only need lower case.
    const char16_t* z = text.utf16();
    const qsizetype n = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = z[i] < 0x80;
    if (ascii) {
        for (qsizetype i = 0; i < n; ++i) {
            const char c = char(z[i]);
            ziel.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
        }
        return;
    }
    const QString zerlegt = text.toString().normalized(QString::NormalizationForm_KD);
    QString ohne;
    ohne.reserve(zerlegt.size());
    for (const QChar c : zerlegt) {
        if (c.category() != QChar::Mark_NonSpacing)
            ohne.append(c);
    }
    // Qt folds case one character to one: "ß" (and "ẞ", folded to it) stays and is written out.
    QString gefaltet = ohne.toCaseFolded();
    gefaltet.replace(QChar(0x00DF), QLatin1String("ss"));
    ziel += gefaltet.toStdString();
}

// Whether the entry's text holds the word.
bool enthaelt(const Index& index, std::int32_t e, const std::string& wort)
{
    const char* anfang = index.text.data() + index.anfang[size_t(e)];
    const std::size_t laenge = index.anfang[size_t(e) + 1] - index.anfang[size_t(e)];
    return ::memmem(anfang, laenge, wort.data(), wort.size()) != nullptr;
}

} // namespace

std::string falte(const QString& text)
{
    std::string s;
    falteAn(s, text);
    return s;
}

std::vector<std::string> woerter(const QString& anfrage)
{
    std::vector<std::string> w;
    for (const QString& teil : anfrage.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        std::string g = falte(teil);
        if (!g.empty())
            w.push_back(std::move(g));
    }
    return w;
}

Index baue(const QList<Ordner>& listen, const Tags::Werte& werte, const std::atomic<int>* lauf, int meiner)
{
    Index index;
    index.listen = listen;
    QSet<QString> inAllen;
    bool mitAllen = false;
    for (const Ordner& o : listen) {
        if (o.id == OrdnerId::alle) {
            inAllen = QSet<QString>(o.titel.cbegin(), o.titel.cend());
            mitAllen = true;
            break;
        }
    }
    qsizetype geschaetzt = 0;
    for (const Ordner& o : listen)
        geschaetzt += o.id == OrdnerId::alle ? 0 : o.titel.size();
    index.eintraege.reserve(size_t(geschaetzt));
    index.anfang.reserve(size_t(geschaetzt) + 1);
    index.text.reserve(size_t(geschaetzt) * 64);

    QSet<QString> genommen;
    genommen.reserve(geschaetzt);
    for (qsizetype l = 0; l < listen.size(); ++l) {
        const Ordner& o = listen.at(l);
        if (o.id == OrdnerId::alle)
            continue;
        const std::string name = falte(o.name);
        // Lists of the folder are in "Alle Titel"; the foreign titles never are.
        const bool pruefeAlle = mitAllen && o.id != OrdnerId::fremde;
        for (qsizetype t = 0; t < o.titel.size(); ++t) {
            if (index.eintraege.size() % block == 0 && ueberholt(lauf, meiner))
                return Index{};
            const QString& pfad = o.titel.at(t);
            if ((pruefeAlle && !inAllen.contains(pfad)) || genommen.contains(pfad))
                continue;
            genommen.insert(pfad);
            index.eintraege.push_back({std::int32_t(l), std::int32_t(t)});
            index.anfang.push_back(std::uint32_t(index.text.size()));
            const auto wert = werte.constFind(pfad);
            if (wert != werte.cend() && wert->size() == 2) {
                falteAn(index.text, wert->at(1));
                index.text.push_back('\n');
                falteAn(index.text, wert->at(0));
                index.text.push_back('\n');
            }
            index.text += name;
            index.text.push_back('\n');
            falteAn(index.text, QStringView(pfad).mid(pfad.lastIndexOf(QLatin1Char('/')) + 1));
            index.text.push_back('\0');
        }
    }
    index.anfang.push_back(std::uint32_t(index.text.size()));
    return index;
}

std::optional<std::vector<std::int32_t>> finde(const Index& index, const std::vector<std::string>& woerter,
                                               const std::vector<std::int32_t>* innerhalb,
                                               const std::atomic<int>* lauf, int meiner)
{
    std::vector<std::int32_t> treffer;
    if (woerter.empty())
        return treffer;
    // The longest word is the rarest, as a rule: it goes through all titles, the others only
    // through its hits.
    std::vector<const std::string*> reihe;
    for (const std::string& w : woerter)
        reihe.push_back(&w);
    std::stable_sort(reihe.begin(), reihe.end(), [](const std::string* a, const std::string* b) {
        return a->size() > b->size();
    });
    const std::string& erstes = *reihe.front();

    if (innerhalb) {
        for (std::size_t i = 0; i < innerhalb->size(); ++i) {
            if (i % block == 0 && ueberholt(lauf, meiner))
                return std::nullopt;
            if (enthaelt(index, (*innerhalb)[i], erstes))
                treffer.push_back((*innerhalb)[i]);
        }
    } else {
        // One pass over the joined texts, a block of entries at a time: a hit skips the rest of
        // its entry.
        const std::size_t n = index.eintraege.size();
        const char* text = index.text.data();
        for (std::size_t von = 0; von < n; von += block) {
            if (ueberholt(lauf, meiner))
                return std::nullopt;
            const std::size_t bis = std::min(n, von + block);
            std::size_t e = von;
            const char* ende = text + index.anfang[bis];
            const char* p = text + index.anfang[von];
            while (p < ende) {
                const char* f = static_cast<const char*>(
                    ::memmem(p, std::size_t(ende - p), erstes.data(), erstes.size()));
                if (!f)
                    break;
                const auto stelle = std::uint32_t(f - text);
                e = std::size_t(std::upper_bound(index.anfang.begin() + std::ptrdiff_t(e),
                                                 index.anfang.begin() + std::ptrdiff_t(bis), stelle)
                                - index.anfang.begin())
                    - 1;
                treffer.push_back(std::int32_t(e));
                p = text + index.anfang[e + 1];
                ++e;
            }
        }
    }

    for (std::size_t w = 1; w < reihe.size(); ++w) {
        if (ueberholt(lauf, meiner))
            return std::nullopt;
        const std::string& wort = *reihe[w];
        std::erase_if(treffer, [&](std::int32_t e) { return !enthaelt(index, e, wort); });
    }
    return treffer;
}

bool engerAls(const std::vector<std::string>& neu, const std::vector<std::string>& alt)
{
    return std::all_of(alt.begin(), alt.end(), [&](const std::string& a) {
        return std::any_of(neu.begin(), neu.end(), [&](const std::string& n) { return n.find(a) != std::string::npos; });
    });
}

} // namespace Suche
