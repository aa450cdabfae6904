#include "plattform/Textgrenze.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace Textgrenze {

namespace {

bool istMarke(char32_t c)
{
    if (c < 0x300) // below the first combining marks: the common case, without a table lookup
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The code point at `i` and the number of UTF-16 units it takes (a lone surrogate counts as itself).
char32_t zeichen(QStringView s, qsizetype i, int& einheiten)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        einheiten = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    einheiten = 1;
    return c.unicode();
}

} // namespace

bool innerhalb(QStringView text)
{
    if (text.size() > laenge)
        return false;
    int folge = 0;
    for (qsizetype i = 0; i < text.size();) {
        int n = 1;
        folge = istMarke(zeichen(text, i, n)) ? folge + 1 : 0;
        if (folge > marken)
            return false;
        i += n;
    }
    return true;
}

QString kappe(const QString& text)
{
    return innerhalb(text) ? text : kappe(QStringView(text));
}

QString kappe(QStringView text)
{
    if (innerhalb(text))
        return text.toString();
    QString r;
    r.reserve(std::min(text.size(), laenge) + 1);
    int folge = 0;
    qsizetype i = 0;
    bool abgeschnitten = false;
    while (i < text.size()) {
        int n = 1;
        const char32_t c = zeichen(text, i, n);
        folge = istMarke(c) ? folge + 1 : 0;
        if (folge <= marken) {
            if (r.size() + n > laenge) {
                abgeschnitten = true;
                break;
            }
            r.append(text.sliced(i, n));
        }
        i += n;
    }
    if (!abgeschnitten)
        return r;
    // Room for the "…"; and the cut where a character ends, not inside one (between a letter and its
    // marks, say), judged with what follows in the text.
    QString blick = r;
    blick.append(text.sliced(i, std::min<qsizetype>(text.size() - i, 2 * marken + 2)));
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, blick);
    grenzen.setPosition(laenge - 1);
    if (!grenzen.isAtBoundary())
        grenzen.toPreviousBoundary();
    r.truncate(std::max<qsizetype>(grenzen.position(), 0));
    r.append(QChar(0x2026));
    return r;
}

} // namespace Textgrenze
