// The Xiph family: FLAC with its Vorbis comments and pictures.

#include "titel/Leser.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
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
    ergaenze(r, ausId3v1(datei.hasID3v1Tag() ? datei.ID3v1Tag() : nullptr));
    return r;
}

} // namespace

Gelesen liesFlac(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::FLAC::File>(strom, mitEintraegen, ausFlac, TagLib::ID3v2::FrameFactory::instance());
}

} // namespace lesen
