// Duration and common metadata of a media file, read with TagLib. The file type is chosen by content
// first and by the name's extension only when the content says nothing, so that a file with the wrong
// extension is read for what it is. CAF and raw AAC, which TagLib does not know, get small readers of
// their own.

#include "spieler/Asset.h"

#include "plattform/Dateinamen.h"
#include "plattform/Textgrenze.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

using Eintrag = Asset::Eintrag;
using Schluessel = Asset::Schluessel;

struct Gelesen
{
    std::optional<double> dauer;
    std::optional<QList<Eintrag>> eintraege; // filled only when asked for, and only for readable audio
};

// --- Values ---------------------------------------------------------------------------------------

// TagLib keeps its strings as UTF-16 code units (toWString gives them so even where wchar_t is 32 bits
// wide), which is what QString holds: the units are copied as they are. Nothing is decoded twice, and a
// stray surrogate from a broken tag passes through instead of making a conversion fail.
QString text(const TagLib::String& s)
{
    const TagLib::wstring w = s.toWString();
    QString r(qsizetype(w.size()), Qt::Uninitialized);
    QChar* ziel = r.data();
    for (const wchar_t einheit : w)
        *ziel++ = QChar(char16_t(einheit));
    return r;
}

// A value stored as several strings (ID3v2.4 and MP4 allow that) is one item; its parts are joined the
// way ID3v2.3 writes several names into one frame.
QString text(const TagLib::StringList& teile)
{
    QString r;
    for (auto it = teile.begin(); it != teile.end(); ++it) {
        if (it != teile.begin())
            r += u'/';
        r += text(*it);
    }
    return r;
}

// Artwork without any bytes has no data value.
std::optional<QByteArray> daten(const TagLib::ByteVector& v)
{
    if (v.isEmpty())
        return std::nullopt;
    return QByteArray(v.data(), qsizetype(v.size()));
}

Eintrag textEintrag(Schluessel s, std::optional<QString> wert) { return {s, std::move(wert), std::nullopt}; }
Eintrag bildEintrag(std::optional<QByteArray> bytes) { return {Schluessel::bild, std::nullopt, std::move(bytes)}; }

bool hat(const QList<Eintrag>& eintraege, Schluessel s)
{
    for (const Eintrag& e : eintraege) {
        if (e.schluessel == s)
            return true;
    }
    return false;
}

// Tags that a format carries only for compatibility (ID3v1 in MP3, ID3 tags in FLAC, INFO in WAV)
// never override the format's own tag: they add only the keys the own tag lacks, after its items.
void ergaenze(QList<Eintrag>& eintraege, const QList<Eintrag>& weitere)
{
    QList<Eintrag> neu;
    for (const Eintrag& e : weitere) {
        if (e.schluessel && !hat(eintraege, *e.schluessel))
            neu.append(e);
    }
    eintraege.append(neu);
}

// --- Tags -----------------------------------------------------------------------------------------

// ID3v2 in frame order. A frame TagLib could not decode (encrypted, say) stays an item without value.
QList<Eintrag> ausId3v2(const TagLib::ID3v2::Tag* tag)
{
    QList<Eintrag> r;
    if (!tag)
        return r;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList()) {
        const TagLib::ByteVector id = frame->frameID();
        if (id == "TIT2" || id == "TPE1") {
            const Schluessel s = id == "TIT2" ? Schluessel::titel : Schluessel::interpret;
            const auto* t = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame);
            r.append(textEintrag(s, t ? std::optional(text(t->fieldList())) : std::nullopt));
        } else if (id == "APIC") {
            const auto* b = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            r.append(bildEintrag(b ? daten(b->picture()) : std::nullopt));
        }
    }
    return r;
}

// ID3v1 has fixed fields that are always there; an empty one means the value is absent.
QList<Eintrag> ausId3v1(const TagLib::ID3v1::Tag* tag)
{
    QList<Eintrag> r;
    if (!tag)
        return r;
    if (const TagLib::String t = tag->title(); !t.isEmpty())
        r.append(textEintrag(Schluessel::titel, text(t)));
    if (const TagLib::String a = tag->artist(); !a.isEmpty())
        r.append(textEintrag(Schluessel::interpret, text(a)));
    return r;
}

// TagLib keeps Vorbis comments in a map by field name: the values of one field stay in file order, the
// order between fields is lost. Titles therefore come before artists, and within each key the last
// item is still the file's last.
QList<Eintrag> ausXiph(const TagLib::Ogg::XiphComment* kommentar)
{
    QList<Eintrag> r;
    if (!kommentar)
        return r;
    const TagLib::Ogg::FieldListMap& felder = kommentar->fieldListMap();
    for (const auto& [name, s] : {std::pair("TITLE", Schluessel::titel), std::pair("ARTIST", Schluessel::interpret)}) {
        const auto it = felder.find(name);
        if (it == felder.end())
            continue;
        for (const TagLib::String& wert : it->second)
            r.append(textEintrag(s, text(wert)));
    }
    return r;
}

// The RIFF INFO list, too, comes as a map; it holds at most one value per field.
QList<Eintrag> ausInfo(const TagLib::RIFF::Info::Tag* tag)
{
    QList<Eintrag> r;
    if (!tag)
        return r;
    const TagLib::RIFF::Info::FieldListMap felder = tag->fieldListMap();
    for (const auto& [name, s] : {std::pair("INAM", Schluessel::titel), std::pair("IART", Schluessel::interpret)}) {
        const auto it = felder.find(name);
        if (it != felder.end())
            r.append(textEintrag(s, text(it->second)));
    }
    return r;
}

// TagLib's MP4 tag is a map by atom name, so the order comes from the atom tree: the children of
// "ilst" in file order. TagLib keeps one item per name; it goes where that name first occurs.
QList<Eintrag> ausMp4(TagLib::MP4::File& datei)
{
    QList<Eintrag> r;
    const TagLib::MP4::Tag* tag = datei.hasMP4Tag() ? datei.tag() : nullptr;
    if (!tag)
        return r;
    const TagLib::MP4::ItemMap& items = tag->itemMap();
    TagLib::MP4::Atoms atome(&datei);
    const TagLib::MP4::Atom* ilst = atome.find("moov", "udta", "meta", "ilst");
    if (!ilst)
        return r;
    std::set<TagLib::String> gesehen; // a hostile file may hold many thousands of atoms
    for (const TagLib::MP4::Atom* kind : ilst->children) {
        const TagLib::String name(kind->name, TagLib::String::Latin1);
        if (!gesehen.insert(name).second)
            continue;
        const auto it = items.find(name);
        if (it == items.end())
            continue;
        const TagLib::MP4::Item& item = it->second;
        if (name == "\251nam" || name == "\251ART") {
            const Schluessel s = name == "\251nam" ? Schluessel::titel : Schluessel::interpret;
            r.append(textEintrag(s, item.isValid() ? std::optional(text(item.toStringList())) : std::nullopt));
        } else if (name == "covr") {
            for (const TagLib::MP4::CoverArt& bild : item.toCoverArtList())
                r.append(bildEintrag(daten(bild.data())));
        }
    }
    return r;
}

QList<Eintrag> ausFlac(TagLib::FLAC::File& datei)
{
    QList<Eintrag> r = ausXiph(datei.hasXiphComment() ? datei.xiphComment() : nullptr);
    for (const TagLib::FLAC::Picture* bild : datei.pictureList())
        r.append(bildEintrag(daten(bild->data())));
    ergaenze(r, ausId3v2(datei.hasID3v2Tag() ? datei.ID3v2Tag() : nullptr));
    ergaenze(r, ausId3v1(datei.hasID3v1Tag() ? datei.ID3v1Tag() : nullptr));
    return r;
}

// --- Raw AAC --------------------------------------------------------------------------------------
//
// AAC in ADTS frames, each with a header of its own that starts with the 12-bit sync word and layer
// 0. Encoders put an ID3v2 tag in front of the first frame. The length is known only after walking
// every frame header through the whole file: the reader leaves it to the playback engine, which
// estimates it as it opens the file.

constexpr long adtsKopf = 7;

// The length of the ADTS frame whose header starts `kopf`; none when it is no frame header.
std::optional<long> adtsFrame(const TagLib::ByteVector& kopf)
{
    if (kopf.size() < adtsKopf)
        return std::nullopt;
    const auto b = [&kopf](unsigned int i) { return static_cast<unsigned char>(kopf[i]); };
    const bool sync = b(0) == 0xFF && (b(1) & 0xF6) == 0xF0;
    const int abtastrate = (b(2) >> 2) & 0x0F;
    const long laenge = long(b(3) & 0x03) << 11 | long(b(4)) << 3 | long(b(5)) >> 5;
    if (!sync || abtastrate > 12 || laenge < adtsKopf)
        return std::nullopt;
    return laenge;
}

// Where the audio starts: after an ID3v2 tag, if there is one.
long nachId3v2(TagLib::IOStream* strom)
{
    strom->seek(0);
    const TagLib::ByteVector anfang = strom->readBlock(TagLib::ID3v2::Header::size());
    if (!anfang.startsWith("ID3"))
        return 0;
    return long(TagLib::ID3v2::Header(anfang).completeTagSize());
}

// Two frames in a row (or one that fills the rest of the file) after the tag: ADTS.
bool istAdts(TagLib::IOStream* strom)
{
    const long erster = nachId3v2(strom);
    strom->seek(erster);
    const std::optional<long> laenge = adtsFrame(strom->readBlock(adtsKopf));
    if (!laenge)
        return false;
    if (erster + *laenge >= strom->length())
        return erster + *laenge == strom->length();
    strom->seek(erster + *laenge);
    return adtsFrame(strom->readBlock(adtsKopf)).has_value();
}

// TagLib's ID3v2 reader needs a file to read the tag from.
class AdtsDatei final : public TagLib::File
{
public:
    AdtsDatei(TagLib::IOStream* strom, const TagLib::ID3v2::FrameFactory* fabrik)
        : TagLib::File(strom)
    {
        if (nachId3v2(strom) > 0)
            m_id3v2 = std::make_unique<TagLib::ID3v2::Tag>(this, 0, fabrik);
    }
    TagLib::Tag* tag() const override { return m_id3v2.get(); }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
    const TagLib::ID3v2::Tag* id3v2() const { return m_id3v2.get(); }

private:
    std::unique_ptr<TagLib::ID3v2::Tag> m_id3v2;
};

Gelesen liesAdts(TagLib::IOStream* strom, bool mitEintraegen)
{
    Gelesen r;
    if (mitEintraegen) {
        AdtsDatei datei(strom, TagLib::ID3v2::FrameFactory::instance());
        r.eintraege = ausId3v2(datei.id3v2());
    }
    return r;
}

// --- Reading through TagLib -----------------------------------------------------------------------

enum class Art { mpeg, mp4, flac, wav, aiff, adts };

std::optional<Art> artNachInhalt(TagLib::IOStream* strom)
{
    // MPEG last: it has no magic number, only frame headers that other formats may contain by chance.
    if (TagLib::FLAC::File::isSupported(strom))
        return Art::flac;
    if (TagLib::MP4::File::isSupported(strom))
        return Art::mp4;
    if (TagLib::RIFF::WAV::File::isSupported(strom))
        return Art::wav;
    if (TagLib::RIFF::AIFF::File::isSupported(strom))
        return Art::aiff;
    // Before MPEG, whose frame headers never have layer 0.
    if (istAdts(strom))
        return Art::adts;
    if (TagLib::MPEG::File::isSupported(strom))
        return Art::mpeg;
    return std::nullopt;
}

// TagLib's content tests are strict (MPEG looks only at the first kilobyte after an ID3v2 tag, MP4 wants
// "ftyp" at the start). What they turn down is still tried as the type its name says, and the audio
// properties decide whether it is audio.
std::optional<Art> artNachEndung(const QString& pfad)
{
    const QString endung = QFileInfo(pfad).suffix().toLower();
    if (endung == u"mp3" || endung == u"mp2")
        return Art::mpeg;
    if (endung == u"m4a" || endung == u"mp4" || endung == u"m4b")
        return Art::mp4;
    if (endung == u"flac")
        return Art::flac;
    if (endung == u"wav")
        return Art::wav;
    if (endung == u"aif" || endung == u"aiff" || endung == u"aifc")
        return Art::aiff;
    return std::nullopt;
}

// TagLib opens a 0-byte or garbage file as valid with all audio properties 0: that is no audio.
std::optional<double> dauerVon(const TagLib::File& datei)
{
    const TagLib::AudioProperties* e = datei.isValid() ? datei.audioProperties() : nullptr;
    if (!e)
        return std::nullopt;
    const int ms = e->lengthInMilliseconds();
    if (ms < 0 || (ms == 0 && e->sampleRate() <= 0))
        return std::nullopt;
    return ms / 1000.0;
}

template <typename Datei, typename... Argumente>
Gelesen liesAls(TagLib::IOStream* strom, bool mitEintraegen, QList<Eintrag> (*eintraegeVon)(Datei&),
                Argumente... argumente)
{
    Datei datei(strom, argumente..., true, TagLib::AudioProperties::Average);
    Gelesen r;
    r.dauer = dauerVon(datei);
    if (r.dauer && mitEintraegen)
        r.eintraege = eintraegeVon(datei);
    return r;
}

QList<Eintrag> ausMpeg(TagLib::MPEG::File& datei)
{
    QList<Eintrag> r = ausId3v2(datei.hasID3v2Tag() ? datei.ID3v2Tag() : nullptr);
    ergaenze(r, ausId3v1(datei.hasID3v1Tag() ? datei.ID3v1Tag() : nullptr));
    return r;
}

QList<Eintrag> ausWav(TagLib::RIFF::WAV::File& datei)
{
    QList<Eintrag> r = ausId3v2(datei.hasID3v2Tag() ? datei.ID3v2Tag() : nullptr);
    ergaenze(r, ausInfo(datei.hasInfoTag() ? datei.InfoTag() : nullptr));
    return r;
}

// TagLib reads only the "ID3 " chunk of an AIFF file. Many encoders write title and artist as the
// format's own text chunks "NAME" and "AUTH" instead; this reads those too.
class AiffDatei final : public TagLib::RIFF::AIFF::File
{
public:
    using TagLib::RIFF::AIFF::File::File;

    QList<Eintrag> textEintraege()
    {
        QList<Eintrag> r;
        for (unsigned int i = 0; i < chunkCount(); ++i) {
            const TagLib::ByteVector name = chunkName(i);
            if (name != "NAME" && name != "AUTH")
                continue;
            const Schluessel s = name == "NAME" ? Schluessel::titel : Schluessel::interpret;
            // A text chunk holds a line or two; anything larger is no title.
            r.append(textEintrag(s, chunkDataSize(i) <= textHoechstens ? std::optional(text(chunkData(i)))
                                                                        : std::nullopt));
        }
        return r;
    }

private:
    static constexpr unsigned int textHoechstens = 64 * 1024;

    // The format says ASCII; files carry UTF-8 or Latin-1 in practice. Encoders end the text with a
    // NUL, which is no part of it.
    static QString text(const TagLib::ByteVector& bytes)
    {
        QByteArrayView roh(bytes.data(), qsizetype(bytes.size()));
        if (const qsizetype nul = roh.indexOf('\0'); nul >= 0)
            roh.truncate(nul);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString t = utf8(roh);
        return utf8.hasError() ? QString::fromLatin1(roh) : t;
    }
};

QList<Eintrag> ausAiff(AiffDatei& datei)
{
    QList<Eintrag> r = ausId3v2(datei.hasID3v2Tag() ? datei.tag() : nullptr);
    ergaenze(r, datei.textEintraege());
    return r;
}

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

// None when the file is no CAF at all; otherwise whether it is readable is in the result.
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

// A read-only stream over the file for TagLib. The position is kept here, so a seek costs no system
// call, and the start of the file, where the type tests, the tags and the first audio frames lie, is
// read once into memory: a typical file is read with two or three calls instead of dozens of seeks
// and small reads. It opens only regular files, without blocking: a pipe is turned down at once.
class LeseStrom final : public TagLib::IOStream
{
public:
    explicit LeseStrom(const QString& pfad)
        : m_name(Dateinamen::bytes(pfad))
    {
        m_fd = ::open(m_name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0
            || st.st_size > std::numeric_limits<long>::max()) {
            schliesse();
            return;
        }
        m_laenge = long(st.st_size);
        m_anfang = lese(0, std::min(m_laenge, anfangGroesse));
    }
    ~LeseStrom() override { schliesse(); }

    TagLib::FileName name() const override { return m_name.constData(); }
    bool isOpen() const override { return m_fd >= 0; }
    bool readOnly() const override { return true; }
    long length() override { return m_laenge; }
    long tell() const override { return m_pos; }

    void seek(long offset, Position von = Beginning) override
    {
        // A target before the start or beyond what a long holds leaves the position where it is, as
        // with fseek: jumping to the start instead would make a parser that follows a broken size go
        // round for ever.
        const long basis = von == Beginning ? 0 : von == Current ? m_pos : m_laenge;
        long ziel = 0;
        if (__builtin_add_overflow(basis, offset, &ziel) || ziel < 0)
            return;
        m_pos = ziel;
    }

    TagLib::ByteVector readBlock(unsigned long laenge) override
    {
        if (m_fd < 0 || m_pos >= m_laenge)
            return {};
        // Never more than the file still holds, whatever a broken header asks for.
        const long n = long(std::min({laenge, static_cast<unsigned long>(m_laenge - m_pos),
                                      static_cast<unsigned long>(std::numeric_limits<unsigned int>::max())}));
        TagLib::ByteVector block = m_pos + n <= long(m_anfang.size())
                                       ? m_anfang.mid(static_cast<unsigned int>(m_pos), static_cast<unsigned int>(n))
                                       : lese(m_pos, n);
        m_pos += long(block.size());
        return block;
    }

    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    void truncate(long) override {}

private:
    static constexpr long anfangGroesse = 64 * 1024;

    TagLib::ByteVector lese(long ab, long n) const
    {
        TagLib::ByteVector puffer(static_cast<unsigned int>(n), 0);
        long gelesen = 0;
        while (gelesen < n) {
            const ssize_t r = ::pread(m_fd, puffer.data() + gelesen, size_t(n - gelesen), off_t(ab + gelesen));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            gelesen += long(r);
        }
        puffer.resize(static_cast<unsigned int>(gelesen));
        return puffer;
    }

    void schliesse()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QByteArray m_name;
    int m_fd = -1;
    long m_laenge = 0;
    long m_pos = 0;
    TagLib::ByteVector m_anfang;
};

Gelesen liesMitTagLib(const QString& pfad, bool mitEintraegen)
{
    LeseStrom strom(pfad);
    if (!strom.isOpen())
        return {};
    if (strom.readBlock(4) == TagLib::ByteVector("caff", 4))
        return liesCaf(pfad, mitEintraegen).value_or(Gelesen{});
    strom.seek(0);
    std::optional<Art> art = artNachInhalt(&strom);
    if (!art)
        art = artNachEndung(pfad);
    if (!art)
        return {};
    strom.seek(0);
    auto* fabrik = TagLib::ID3v2::FrameFactory::instance();
    switch (*art) {
    case Art::mpeg:
        return liesAls<TagLib::MPEG::File>(&strom, mitEintraegen, ausMpeg, fabrik);
    case Art::mp4:
        return liesAls<TagLib::MP4::File>(&strom, mitEintraegen, ausMp4);
    case Art::flac:
        return liesAls<TagLib::FLAC::File>(&strom, mitEintraegen, ausFlac, fabrik);
    case Art::wav:
        return liesAls<TagLib::RIFF::WAV::File>(&strom, mitEintraegen, ausWav);
    case Art::aiff:
        return liesAls<AiffDatei>(&strom, mitEintraegen, ausAiff);
    case Art::adts:
        return liesAdts(&strom, mitEintraegen);
    }
    return {};
}

// --- Both loads -----------------------------------------------------------------------------------

Gelesen lies(const QString& pfad, bool mitEintraegen)
{
    Gelesen r;
    try {
        r = liesMitTagLib(pfad, mitEintraegen);
    } catch (...) {
        // Out of memory on a hostile file is a failed load like any other.
        return {};
    }
    // Whatever a header claims: a length beyond a day (or none that is a number) is unknown.
    if (r.dauer && !(*r.dauer >= 0 && *r.dauer <= Asset::hoechstDauer))
        r.dauer = 0.0;
    // Texts are drawn on every repaint: none may cost more than a frame to lay out.
    if (r.eintraege) {
        for (Eintrag& e : *r.eintraege) {
            if (e.text)
                e.text = Textgrenze::kappe(*e.text);
        }
    }
    return r;
}

} // namespace

std::optional<double> Asset::ladeDauer() const
{
    return lies(m_pfad, false).dauer;
}

std::optional<QList<Asset::Eintrag>> Asset::ladeMetadaten() const
{
    return lies(m_pfad, true).eintraege;
}
