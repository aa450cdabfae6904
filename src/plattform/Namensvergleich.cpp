#include "plattform/Namensvergleich.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr char16_t erstes = 0x20, letztes = 0x7e;
// ICU splits longer digit runs into segments; such names simply take the collator's path.
constexpr qsizetype laengsteZahl = 200;

QCollator neuerCollator()
{
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

bool einfach(char16_t c)
{
    return c >= erstes && c <= letztes;
}

bool ziffer(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Whether a comparison may start right behind this character: it is no digit (a number may go on),
// and nothing that follows can join with it: plain ASCII, or a precomposed Latin letter such as
// "ü" or "ß", which German collation never contracts with a following character.
bool grenzeDahinter(char16_t c)
{
    if (einfach(c))
        return !ziffer(c);
    return c >= 0xc0 && c <= 0x17f && c != 0xd7 && c != 0xf7;
}

// The collator's primary order of the printable ASCII characters as ranks (equal ranks for
// characters it does not tell apart, such as a and A), and the rank of a number. Case-insensitive
// collation of these characters is decided by that order alone. The table is made from the collator
// itself; if the collator does not behave as expected (numbers by value, digits side by side in the
// order), there is no table and everything goes to the collator.
struct Rangtafel
{
    std::array<int, 128> rang{};
    int zahl = 0;
};

std::optional<Rangtafel> baueTafel()
{
    const QCollator c = neuerCollator();
    if (c.compare(u"2", u"10") >= 0 || c.compare(u"a", u"A") != 0)
        return std::nullopt;
    std::array<char16_t, letztes - erstes + 1> zeichen{};
    for (char16_t z = erstes; z <= letztes; ++z)
        zeichen[z - erstes] = z;
    auto vgl = [&](char16_t x, char16_t y) { return c.compare(QStringView(&x, 1), QStringView(&y, 1)); };
    std::stable_sort(zeichen.begin(), zeichen.end(), [&](char16_t x, char16_t y) { return vgl(x, y) < 0; });
    Rangtafel t;
    int r = 0;
    for (size_t i = 0; i < zeichen.size(); ++i) {
        if (i > 0 && vgl(zeichen[i - 1], zeichen[i]) != 0)
            ++r;
        t.rang[zeichen[i]] = r;
    }
    // The digits must be neighbours in the order, with no other character among them.
    for (char16_t z = erstes; z <= letztes; ++z) {
        if (!ziffer(z) && t.rang[z] >= t.rang[u'0'] && t.rang[z] <= t.rang[u'9'])
            return std::nullopt;
    }
    t.zahl = t.rang[u'0'];
    return t;
}

const std::optional<Rangtafel>& tafel()
{
    static const std::optional<Rangtafel> t = baueTafel();
    return t;
}

enum : int { unentschieden = 2 };

qsizetype zahlEnde(QStringView s, qsizetype i)
{
    while (i < s.size() && ziffer(s.utf16()[i]))
        ++i;
    return i;
}

// After the position that decides, the next character must be plain too (or the text ends), so that
// no combining mark or other digit that the collator would join to it follows.
bool endetSauber(QStringView s, qsizetype i)
{
    return i >= s.size() || einfach(s.utf16()[i]);
}

// The collator's answer for two texts, as far as printable ASCII decides it; `unentschieden` when a
// character outside it is reached first.
int schnell(const Rangtafel& t, QStringView a, QStringView b)
{
    // An identical beginning weighs the same on both sides; start behind it, but never inside a number
    // or right behind a character that may join with what follows.
    qsizetype gleich = 0;
    const qsizetype kuerzer = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    while (gleich < kuerzer && pa[gleich] == pb[gleich])
        ++gleich;
    while (gleich > 0 && !grenzeDahinter(pa[gleich - 1]))
        --gleich;
    qsizetype i = gleich, j = gleich;
    for (;;) {
        if (i == a.size() || j == b.size()) {
            if (i == a.size() && j == b.size())
                return 0;
            if (i == a.size())
                return einfach(b.utf16()[j]) ? -1 : unentschieden;
            return einfach(a.utf16()[i]) ? 1 : unentschieden;
        }
        const char16_t x = a.utf16()[i], y = b.utf16()[j];
        if (!einfach(x) || !einfach(y))
            return unentschieden;
        if (ziffer(x) && ziffer(y)) {
            const qsizetype ea = zahlEnde(a, i), eb = zahlEnde(b, j);
            if (ea - i > laengsteZahl || eb - j > laengsteZahl || !endetSauber(a, ea) || !endetSauber(b, eb))
                return unentschieden;
            // Leading zeros do not count; a run of zeros is the number 0.
            qsizetype sa = i, sb = j;
            while (sa + 1 < ea && a.utf16()[sa] == u'0')
                ++sa;
            while (sb + 1 < eb && b.utf16()[sb] == u'0')
                ++sb;
            if (ea - sa != eb - sb)
                return ea - sa < eb - sb ? -1 : 1;
            for (; sa < ea; ++sa, ++sb) {
                if (a.utf16()[sa] != b.utf16()[sb])
                    return a.utf16()[sa] < b.utf16()[sb] ? -1 : 1;
            }
            i = ea;
            j = eb;
            continue;
        }
        const int rx = ziffer(x) ? t.zahl : t.rang[x];
        const int ry = ziffer(y) ? t.zahl : t.rang[y];
        if (rx != ry) {
            const qsizetype na = ziffer(x) ? zahlEnde(a, i) : i + 1;
            const qsizetype nb = ziffer(y) ? zahlEnde(b, j) : j + 1;
            if (!endetSauber(a, na) || !endetSauber(b, nb))
                return unentschieden;
            return rx < ry ? -1 : 1;
        }
        ++i;
        ++j;
    }
}

} // namespace

Namensvergleich::Namensvergleich()
    : m_collator(neuerCollator())
{
}

int Namensvergleich::vergleiche(QStringView a, QStringView b) const
{
    if (const auto& t = tafel()) {
        const int r = schnell(*t, a, b);
        if (r != unentschieden)
            return r;
    }
    return m_collator.compare(a, b);
}

bool Namensvergleich::kleiner(QStringView a, QStringView b) const
{
    const int c = vergleiche(a, b);
    return c != 0 ? c < 0 : a.compare(b) < 0;
}

void Namensvergleich::sortiere(QStringList& namen) const
{
    sortiereAb(namen, 0);
}

void Namensvergleich::sortiereAb(QStringList& texte, qsizetype ab) const
{
    std::stable_sort(texte.begin(), texte.end(), [&](const QString& a, const QString& b) {
        return kleiner(QStringView(a).mid(ab), QStringView(b).mid(ab));
    });
}
