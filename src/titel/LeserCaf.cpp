#include "titel/Leser.h"

#include "plattform/Dateinamen.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace lesen {

namespace {

// --- CAF ------------------------------------------------------------------------------------------
//
// TagLib does not read Apple's Core Audio Format. Its layout is simple: "caff", version and flags, then
// chunks of a four-letter type, a signed 64-bit big-endian size and the content. "desc" gives the
// sample rate and the packet layout, "pakt" the exact number of frames of a variable packet format,
// "data" the audio (its size may be -1: up to the end of the file), "info" text pairs such as
// "title" and "artist". Every size and offset is checked against the file before it is used.

// Reads big-endian numbers from a block of bytes it holds (a view could outlive a temporary block).
class Leser
{
public:
    explicit Leser(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool reicht(qsizetype n) const { return n >= 0 && m_bytes.size() - m_pos >= n; }
    template <typename T>
    T zahl()
    {
        // Past the end of the block a number reads as 0 (a file may shrink between two reads).
        std::array<unsigned char, sizeof(T)> b{};
        if (reicht(qsizetype(sizeof(T))))
            std::memcpy(b.data(), m_bytes.data() + m_pos, sizeof(T));
        m_pos += qsizetype(sizeof(T));
        std::make_unsigned_t<T> u = 0;
        for (const unsigned char c : b)
            u = std::make_unsigned_t<T>((u << 8) | c);
        return T(u);
    }
    double gleitzahl() { return std::bit_cast<double>(zahl<std::uint64_t>()); }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Sizes the reader accepts: the kind of files a music folder holds, and no more.
constexpr int cafHoechstensChunks = 4096;       // real files have a handful
constexpr qint64 cafHoechstensInfo = 1 << 20;   // text pairs; larger info chunks are ignored
constexpr qint64 cafKopf = 8;                   // "caff", version, flags
constexpr qint64 cafChunkKopf = 12;             // type and size
constexpr qint64 cafDescGroesse = 32;           // the fixed "desc" record
constexpr qint64 cafPaktKopf = 24;              // packets, valid frames, priming and remainder frames

struct CafDesc
{
    double abtastrate = 0;
    quint32 bytesJePaket = 0;
    quint32 framesJePaket = 0;
};

QList<Eintrag> cafInfo(const QByteArray& inhalt)
{
    QList<Eintrag> r;
    Leser leser(inhalt);
    if (!leser.reicht(4))
        return r;
    const quint32 anzahl = leser.zahl<quint32>();
    qsizetype pos = 4;
    // One NUL-terminated UTF-8 string from pos; none when the chunk ends first.
    const auto naechster = [&]() -> std::optional<QByteArrayView> {
        const qsizetype ende = inhalt.indexOf('\0', pos);
        if (ende < 0)
            return std::nullopt;
        const QByteArrayView s = QByteArrayView(inhalt).sliced(pos, ende - pos);
        pos = ende + 1;
        return s;
    };
    for (quint32 i = 0; i < anzahl; ++i) {
        const std::optional<QByteArrayView> schluessel = naechster();
        const std::optional<QByteArrayView> wert = schluessel ? naechster() : std::nullopt;
        if (!wert)
            break;
        if (schluessel->compare("title", Qt::CaseInsensitive) == 0)
            r.append(textEintrag(Schluessel::titel, QString::fromUtf8(*wert)));
        else if (schluessel->compare("artist", Qt::CaseInsensitive) == 0)
            r.append(textEintrag(Schluessel::interpret, QString::fromUtf8(*wert)));
    }
    return r;
}

// Reads `n` bytes at `pos`, fewer at the end of the file.
QByteArray lese(QFile& datei, qint64 pos, qint64 n)
{
    if (!datei.seek(pos))
        return {};
    return datei.read(n);
}

} // namespace

std::optional<Gelesen> liesCaf(const QString& pfad, bool mitEintraegen)
{
    QFile datei;
    const int fd = ::open(Dateinamen::bytes(pfad).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (!datei.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray kopf = lese(datei, 0, cafKopf);
    if (kopf.size() < cafKopf || !kopf.startsWith("caff"))
        return std::nullopt;
    const qint64 groesse = datei.size();

    std::optional<CafDesc> desc;
    std::optional<qint64> gueltigeFrames;
    std::optional<qint64> audioBytes;
    QList<Eintrag> eintraege;
    qint64 pos = cafKopf;
    for (int n = 0; n < cafHoechstensChunks && groesse - pos >= cafChunkKopf; ++n) {
        const QByteArray chunkKopf = lese(datei, pos, cafChunkKopf);
        if (chunkKopf.size() < cafChunkKopf)
            break;
        Leser leser(chunkKopf);
        const QByteArray typ = chunkKopf.first(4);
        leser.zahl<quint32>(); // the type
        const qint64 angegeben = leser.zahl<qint64>();
        const qint64 anfang = pos + cafChunkKopf;
        const qint64 vorhanden = groesse - anfang;
        // Only the audio data may run to the end of the file (size -1) or be cut short.
        const bool istData = typ == "data";
        if (angegeben < 0 && !(istData && angegeben == -1))
            break;
        if (angegeben > vorhanden && !istData)
            break;
        const qint64 inhalt = angegeben < 0 ? vorhanden : std::min(angegeben, vorhanden);

        if (typ == "desc" && inhalt >= cafDescGroesse) {
            Leser d(lese(datei, anfang, cafDescGroesse));
            CafDesc w;
            w.abtastrate = d.gleitzahl();
            d.zahl<quint32>(); // format id
            d.zahl<quint32>(); // format flags
            w.bytesJePaket = d.zahl<quint32>();
            w.framesJePaket = d.zahl<quint32>();
            // Below 1 Hz there is no audio, and a tiny rate would make the duration infinite.
            if (std::isfinite(w.abtastrate) && w.abtastrate >= 1)
                desc = w;
        } else if (typ == "pakt" && inhalt >= cafPaktKopf) {
            Leser p(lese(datei, anfang, cafPaktKopf));
            p.zahl<qint64>(); // packets
            if (const qint64 frames = p.zahl<qint64>(); frames >= 0)
                gueltigeFrames = frames;
        } else if (istData && inhalt >= 4) {
            audioBytes = inhalt - 4; // after the edit count
        } else if (typ == "info" && mitEintraegen && inhalt <= cafHoechstensInfo) {
            eintraege.append(cafInfo(lese(datei, anfang, inhalt)));
        }
        if (angegeben < 0 || angegeben >= vorhanden)
            break;
        pos = anfang + angegeben;
    }

    if (!desc || !audioBytes)
        return Gelesen{};
    double frames = 0;
    if (gueltigeFrames)
        frames = double(*gueltigeFrames);
    else if (desc->bytesJePaket > 0 && desc->framesJePaket > 0)
        frames = double(*audioBytes / desc->bytesJePaket) * desc->framesJePaket;
    else
        return Gelesen{}; // variable packets without a packet table: the length is unknown
    Gelesen r;
    r.dauer = frames / desc->abtastrate;
    if (mitEintraegen)
        r.eintraege = std::move(eintraege);
    return r;
}

} // namespace lesen
