// The chunked containers of uncompressed audio, WAV (RIFF) and AIFF, and TTA, which carries ID3 tags as
// they do.

#include "titel/Leser.h"

#include <taglib/aifffile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>

#include <QStringDecoder>

#include <utility>

namespace lesen {

namespace {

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

QList<Eintrag> ausTta(TagLib::TrueAudio::File& datei)
{
    QList<Eintrag> r = ausId3v2(datei.hasID3v2Tag() ? datei.ID3v2Tag() : nullptr);
    ergaenze(r, ausFestenFeldern(datei.hasID3v1Tag() ? datei.ID3v1Tag() : nullptr));
    return r;
}

} // namespace

Gelesen liesWav(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::RIFF::WAV::File>(strom, mitEintraegen, ausWav);
}

Gelesen liesAiff(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<AiffDatei>(strom, mitEintraegen, ausAiff);
}

Gelesen liesTta(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::TrueAudio::File>(strom, mitEintraegen, ausTta, TagLib::ID3v2::FrameFactory::instance());
}

} // namespace lesen
