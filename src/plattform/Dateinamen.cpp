#include "plattform/Dateinamen.h"

#include <QStringDecoder>

#include <sys/stat.h>

namespace {

constexpr char16_t ersatz = 0xFFFD;
constexpr char16_t gehaltenAb = 0xDC80; // U+DC80..U+DCFF keep the bytes 0x80..0xFF
constexpr char16_t gehaltenBis = 0xDCFF;

bool folgeByte(uchar b, uchar von = 0x80, uchar bis = 0xBF)
{
    return b >= von && b <= bis;
}

// The length of the well-formed UTF-8 sequence at `p` (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0.
int utf8Laenge(const uchar* p, qsizetype rest)
{
    const uchar b = p[0];
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return rest >= 2 && folgeByte(p[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (rest < 3)
            return 0;
        const bool zweite = b == 0xE0 ? folgeByte(p[1], 0xA0) : b == 0xED ? folgeByte(p[1], 0x80, 0x9F) : folgeByte(p[1]);
        return zweite && folgeByte(p[2]) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (rest < 4)
            return 0;
        const bool zweite = b == 0xF0 ? folgeByte(p[1], 0x90) : b == 0xF4 ? folgeByte(p[1], 0x80, 0x8F) : folgeByte(p[1]);
        return zweite && folgeByte(p[2]) && folgeByte(p[3]) ? 4 : 0;
    }
    return 0;
}

// Whether the unit at `i` is a surrogate without its partner.
bool allein(QStringView text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(u))
        return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
    return false;
}

bool hatSurrogate(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

struct stat* status(QStringView pfad, struct stat* st)
{
    return ::stat(Dateinamen::bytes(pfad).constData(), st) == 0 ? st : nullptr;
}

} // namespace

namespace Dateinamen {

QString ausBytes(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype gut = i;
        while (gut < n) {
            const int l = utf8Laenge(p + gut, n - gut);
            if (l == 0)
                break;
            gut += l;
        }
        text += QString::fromUtf8(bytes.sliced(i, gut - i));
        if (gut < n)
            text += QChar(char16_t(0xDC00 | p[gut]));
        i = gut + 1;
    }
    return text;
}

QByteArray bytes(QStringView text)
{
    if (!hatSurrogate(text))
        return text.toUtf8();
    QByteArray r;
    r.reserve(text.size() + 8);
    qsizetype anfang = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < gehaltenAb || u > gehaltenBis || !allein(text, i))
            continue;
        r += text.sliced(anfang, i - anfang).toUtf8();
        r += char(u & 0xFF);
        anfang = i + 1;
    }
    r += text.sliced(anfang).toUtf8();
    return r;
}

QString lesbar(QStringView text)
{
    QString r = text.toString();
    if (!hatSurrogate(text))
        return r;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (allein(text, i))
            r[i] = QChar(ersatz);
    }
    return r;
}

bool gibtEs(QStringView pfad)
{
    struct stat st;
    return !pfad.isEmpty() && status(pfad, &st);
}

bool istDatei(QStringView pfad)
{
    struct stat st;
    return !pfad.isEmpty() && status(pfad, &st) && S_ISREG(st.st_mode);
}

bool istOrdner(QStringView pfad)
{
    struct stat st;
    return !pfad.isEmpty() && status(pfad, &st) && S_ISDIR(st.st_mode);
}

QUrl alsUrl(QStringView pfad)
{
    if (!hatSurrogate(pfad))
        return QUrl::fromLocalFile(pfad.toString());
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes(pfad).toPercentEncoding("/"), QUrl::StrictMode);
}

QString ausUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    if (!url.host().isEmpty())
        return url.toLocalFile();
    return ausBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

} // namespace Dateinamen
