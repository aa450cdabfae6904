#include "titel/Liedtext.h"

#include <QStringDecoder>
#include <QStringView>

#include <algorithm>

namespace {

// Minutes beyond this are no time stamp (they would reach past any title long before).
constexpr int minutenStellenHoechstens = 5;
constexpr int versatzStellenHoechstens = 9;
// "mmmmm:ss.xxx"
constexpr qsizetype stempelHoechstens = minutenStellenHoechstens + 7;

// "mm:ss", "mm:ss.x", "mm:ss.xx", "mm:ss.xxx", also with ':' before the fraction; milliseconds.
std::optional<qint64> stempel(QStringView s)
{
    qsizetype i = 0;
    auto ziffern = [&](int hoechstens, qint64& wert) {
        const qsizetype anfang = i;
        wert = 0;
        while (i < s.size() && i - anfang < hoechstens && s[i].isDigit() && s[i].unicode() < 128) {
            wert = wert * 10 + (s[i].unicode() - u'0');
            ++i;
        }
        return int(i - anfang);
    };
    qint64 minuten = 0, sekunden = 0, bruch = 0;
    if (ziffern(minutenStellenHoechstens, minuten) == 0 || i >= s.size() || s[i] != u':')
        return std::nullopt;
    ++i;
    if (ziffern(2, sekunden) == 0 || sekunden >= 60)
        return std::nullopt;
    qint64 ms = (minuten * 60 + sekunden) * 1000;
    if (i == s.size())
        return ms;
    if (s[i] != u'.' && s[i] != u':')
        return std::nullopt;
    ++i;
    const int stellen = ziffern(3, bruch);
    if (stellen == 0 || i != s.size())
        return std::nullopt;
    for (int k = stellen; k < 3; ++k)
        bruch *= 10;
    return ms + bruch;
}

// "offset:+500", "offset:-250": milliseconds.
std::optional<qint64> versatz(QStringView wert)
{
    wert = wert.trimmed();
    qint64 vorzeichen = 1;
    if (!wert.isEmpty() && (wert[0] == u'+' || wert[0] == u'-')) {
        vorzeichen = wert[0] == u'-' ? -1 : 1;
        wert = wert.mid(1);
    }
    if (wert.isEmpty() || wert.size() > versatzStellenHoechstens)
        return std::nullopt;
    qint64 n = 0;
    for (QChar c : wert) {
        if (!c.isDigit() || c.unicode() >= 128)
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return vorzeichen * n;
}

// A tag line: "[ar:Name]" and the like, a key of letters, then ':'.
bool istTag(QStringView inhalt)
{
    const qsizetype doppelpunkt = inhalt.indexOf(u':');
    if (doppelpunkt <= 0)
        return false;
    for (QChar c : inhalt.first(doppelpunkt)) {
        if (!(c.isLetter() && c.unicode() < 128) && c != u'#')
            return false;
    }
    return true;
}

// The line without its word stamps "<mm:ss.xx>".
QString ohneWortstempel(QStringView zeile)
{
    QString aus;
    aus.reserve(zeile.size());
    qsizetype i = 0;
    while (i < zeile.size()) {
        if (zeile[i] == u'<') {
            // A stamp is short: looking further would go over a long line once for every '<' in it.
            const QStringView danach = zeile.sliced(i + 1, std::min<qsizetype>(stempelHoechstens + 1, zeile.size() - i - 1));
            const qsizetype ende = danach.indexOf(u'>');
            if (ende >= 0 && stempel(danach.first(ende))) {
                i += ende + 2;
                continue;
            }
        }
        aus.append(zeile[i]);
        ++i;
    }
    // Words stamped one by one may leave doubled spaces behind.
    return aus.simplified();
}

} // namespace

QString Liedtext::klartext() const
{
    QStringList texte;
    texte.reserve(zeilen.size());
    for (const Zeile& z : zeilen)
        texte.append(z.text);
    return texte.join(u'\n');
}

int Liedtext::zeileBei(qint64 ms) const
{
    if (!synchron)
        return -1;
    const auto nach = std::upper_bound(zeilen.cbegin(), zeilen.cend(), ms,
                                       [](qint64 t, const Zeile& z) { return t < z.ms; });
    return int(nach - zeilen.cbegin()) - 1;
}

qint64 Liedtext::naechsteNach(int zeile) const
{
    if (!synchron || zeile + 1 >= zeilen.size())
        return -1;
    return zeilen.at(std::max(0, zeile + 1)).ms;
}

Liedtext Liedtext::ausText(const QString& text)
{
    struct Gestempelt
    {
        qint64 ms;
        QString text;
    };
    QList<Gestempelt> gestempelt;
    QStringList ohneZeit;
    qint64 versatzMs = 0;

    const QString einheitlich = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (QStringView zeile : QStringView(einheitlich).split(u'\n')) {
        zeile = zeile.trimmed();
        QList<qint64> stempelHier;
        qsizetype pos = 0;
        bool tagZeile = false;
        while (pos < zeile.size() && zeile[pos] == u'[') {
            const qsizetype ende = zeile.indexOf(u']', pos + 1);
            if (ende < 0)
                break;
            const QStringView inhalt = zeile.sliced(pos + 1, ende - pos - 1).trimmed();
            if (const std::optional<qint64> t = stempel(inhalt)) {
                stempelHier.append(*t);
                pos = ende + 1;
                continue;
            }
            // "[ar:…]" standing alone; "[Refrain]" in lyrics without times is a line of them.
            if (stempelHier.isEmpty() && istTag(inhalt) && zeile.sliced(ende + 1).trimmed().isEmpty()) {
                tagZeile = true;
                if (inhalt.startsWith(QLatin1String("offset:"), Qt::CaseInsensitive))
                    versatzMs = versatz(inhalt.sliced(7)).value_or(versatzMs);
            }
            break;
        }
        if (!stempelHier.isEmpty()) {
            const QString rest = ohneWortstempel(zeile.sliced(pos));
            for (qint64 t : stempelHier)
                gestempelt.append({t, rest});
        } else if (!tagZeile) {
            ohneZeit.append(ohneWortstempel(zeile));
        }
    }

    Liedtext l;
    if (!gestempelt.isEmpty()) {
        l.synchron = true;
        std::stable_sort(gestempelt.begin(), gestempelt.end(),
                         [](const Gestempelt& a, const Gestempelt& b) { return a.ms < b.ms; });
        l.zeilen.reserve(gestempelt.size());
        // A positive offset shows the lines sooner; none starts before the title does.
        for (const Gestempelt& g : gestempelt)
            l.zeilen.append({std::max<qint64>(0, g.ms - versatzMs), g.text});
        return l;
    }
    // Without times: the lines as they stand, without the empty ones around them.
    while (!ohneZeit.isEmpty() && ohneZeit.constFirst().isEmpty())
        ohneZeit.removeFirst();
    while (!ohneZeit.isEmpty() && ohneZeit.constLast().isEmpty())
        ohneZeit.removeLast();
    for (const QString& t : std::as_const(ohneZeit))
        l.zeilen.append({0, t});
    return l;
}

std::optional<QString> Liedtext::text(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.sliced(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = utf16(bytes.sliced(2));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
    }
    // Text holds few control characters besides line ends and tabs; binary data holds many, and NULs.
    qsizetype steuer = 0;
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u == 0)
            return std::nullopt;
        if ((u < 0x20 && u != u'\n' && u != u'\r' && u != u'\t') || (u >= 0x7f && u < 0xa0))
            ++steuer;
    }
    if (steuer * 100 > text.size())
        return std::nullopt;
    return text;
}

Liedtext Liedtext::ausBytes(const QByteArray& bytes)
{
    if (bytes.size() > hoechstensBytes)
        return {};
    const std::optional<QString> t = text(bytes);
    return t ? ausText(*t) : Liedtext{};
}
