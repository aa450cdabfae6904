// The formats tagged with APEv2: WavPack, Monkey's Audio and Musepack. Each may carry an ID3v1 tag as
// well, which only fills in what the APE tag lacks.

#include "titel/Leser.h"

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpcfile.h>
#include <taglib/wavpackfile.h>

#include <utility>

namespace lesen {

namespace {

// A picture item holds a file name or description ending in a NUL, then the image.
std::optional<QByteArray> bildAus(const TagLib::APE::Item& item)
{
    if (item.type() != TagLib::APE::Item::Binary)
        return std::nullopt;
    const TagLib::ByteVector roh = item.binaryData();
    const int nul = roh.find('\0');
    return daten(nul < 0 ? roh : roh.mid(static_cast<unsigned int>(nul) + 1));
}

// TagLib keeps the items in a map by upper-cased key, so the file's order is lost: titles, then
// artists, then the front cover, then the other pictures ("Cover Art (Back)" and the like).
QList<Eintrag> ausApeTag(const TagLib::APE::Tag* tag)
{
    QList<Eintrag> r;
    if (!tag)
        return r;
    const TagLib::APE::ItemListMap& items = tag->itemListMap();
    for (const auto& [name, s] : {std::pair("TITLE", Schluessel::titel), std::pair("ARTIST", Schluessel::interpret)}) {
        const auto it = items.find(name);
        if (it == items.end())
            continue;
        const TagLib::APE::Item& item = it->second;
        r.append(textEintrag(s, item.type() == TagLib::APE::Item::Text ? std::optional(text(item.values()))
                                                                       : std::nullopt));
    }
    const TagLib::String vorne = "COVER ART (FRONT)";
    if (const auto it = items.find(vorne); it != items.end())
        r.append(bildEintrag(bildAus(it->second)));
    for (const auto& [name, item] : items) {
        if (name != vorne && name.startsWith("COVER ART ("))
            r.append(bildEintrag(bildAus(item)));
    }
    return r;
}

template <typename Datei>
QList<Eintrag> ausApe(Datei& datei)
{
    QList<Eintrag> r = ausApeTag(datei.hasAPETag() ? datei.APETag() : nullptr);
    ergaenze(r, ausFestenFeldern(datei.hasID3v1Tag() ? datei.ID3v1Tag() : nullptr));
    return r;
}

} // namespace

Gelesen liesWavPack(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::WavPack::File>(strom, mitEintraegen, ausApe<TagLib::WavPack::File>);
}

Gelesen liesApe(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::APE::File>(strom, mitEintraegen, ausApe<TagLib::APE::File>);
}

Gelesen liesMpc(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::MPC::File>(strom, mitEintraegen, ausApe<TagLib::MPC::File>);
}

} // namespace lesen
