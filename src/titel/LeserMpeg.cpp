// MPEG audio with its ID3v2 and ID3v1 tags, and raw AAC in ADTS frames behind an ID3v2 tag.

#include "titel/Leser.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <memory>

namespace lesen {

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

namespace {

QList<Eintrag> ausMpeg(TagLib::MPEG::File& datei)
{
    QList<Eintrag> r = ausId3v2(datei.hasID3v2Tag() ? datei.ID3v2Tag() : nullptr);
    ergaenze(r, ausFestenFeldern(datei.hasID3v1Tag() ? datei.ID3v1Tag() : nullptr));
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

} // namespace

Gelesen liesMpeg(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::MPEG::File>(strom, mitEintraegen, ausMpeg, TagLib::ID3v2::FrameFactory::instance());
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

namespace {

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

} // namespace

Gelesen liesAdts(TagLib::IOStream* strom, bool mitEintraegen)
{
    Gelesen r;
    if (mitEintraegen) {
        AdtsDatei datei(strom, TagLib::ID3v2::FrameFactory::instance());
        r.eintraege = ausId3v2(datei.id3v2());
    }
    return r;
}

} // namespace lesen
