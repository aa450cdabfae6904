// The Xiph family: FLAC with its Vorbis comments and pictures, and the Ogg container with Vorbis,
// Opus, Speex or FLAC in it, whose pictures are Vorbis comments too.

#include "titel/Leser.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/oggflacfile.h>
#include <taglib/oggpageheader.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <utility>

namespace lesen {

namespace {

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

QList<Eintrag> ausFlac(TagLib::FLAC::File& datei)
{
    QList<Eintrag> r = ausXiph(datei.hasXiphComment() ? datei.xiphComment() : nullptr);
    for (const TagLib::FLAC::Picture* bild : datei.pictureList())
        r.append(bildEintrag(daten(bild->data())));
    ergaenze(r, ausId3v2(datei.hasID3v2Tag() ? datei.ID3v2Tag() : nullptr));
    ergaenze(r, ausFestenFeldern(datei.hasID3v1Tag() ? datei.ID3v1Tag() : nullptr));
    return r;
}

// An Ogg stream's comment carries its pictures as METADATA_BLOCK_PICTURE fields (a FLAC picture block
// in base64), or as COVERART fields (the bare image in base64) in files of older taggers; TagLib
// turns both into pictures, in the order of the fields.
template <typename Datei>
QList<Eintrag> ausOgg(Datei& datei)
{
    TagLib::Ogg::XiphComment* kommentar = datei.tag();
    QList<Eintrag> r = ausXiph(kommentar);
    if (kommentar) {
        for (const TagLib::FLAC::Picture* bild : kommentar->pictureList())
            r.append(bildEintrag(daten(bild->data())));
    }
    return r;
}

} // namespace

Gelesen liesFlac(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::FLAC::File>(strom, mitEintraegen, ausFlac, TagLib::ID3v2::FrameFactory::instance());
}

namespace {

// A FLAC stream written into Ogg as it is encoded (as ffmpeg does) cannot go back to put the number
// of samples into its stream header, which then says 0. The last page's granule position counts the
// samples all the same.
Gelesen liesOggFlac(TagLib::IOStream* strom, bool mitEintraegen)
{
    TagLib::Ogg::FLAC::File datei(strom, true, TagLib::AudioProperties::Average);
    Gelesen r;
    r.dauer = dauerVon(datei);
    const TagLib::AudioProperties* e = datei.isValid() ? datei.audioProperties() : nullptr;
    if (r.dauer == 0.0 && e && e->sampleRate() > 0) {
        const TagLib::Ogg::PageHeader* letzte = datei.lastPageHeader();
        const long long samples = letzte ? letzte->absoluteGranularPosition() : -1;
        if (samples > 0)
            r.dauer = double(samples) / e->sampleRate();
    }
    if (r.dauer && mitEintraegen)
        r.eintraege = ausOgg(datei);
    return r;
}

} // namespace

bool istOgg(TagLib::IOStream* strom)
{
    strom->seek(0);
    return strom->readBlock(4) == TagLib::ByteVector("OggS", 4);
}

// The codec is told by the first packet of the stream; an Ogg file of another codec (video, say) is
// no audio this program reads.
Gelesen liesOgg(TagLib::IOStream* strom, bool mitEintraegen)
{
    namespace Ogg = TagLib::Ogg;
    if (Ogg::Vorbis::File::isSupported(strom))
        return liesAls<Ogg::Vorbis::File>(strom, mitEintraegen, ausOgg<Ogg::Vorbis::File>);
    if (Ogg::Opus::File::isSupported(strom))
        return liesAls<Ogg::Opus::File>(strom, mitEintraegen, ausOgg<Ogg::Opus::File>);
    if (Ogg::Speex::File::isSupported(strom))
        return liesAls<Ogg::Speex::File>(strom, mitEintraegen, ausOgg<Ogg::Speex::File>);
    if (Ogg::FLAC::File::isSupported(strom))
        return liesOggFlac(strom, mitEintraegen);
    return {};
}

} // namespace lesen
