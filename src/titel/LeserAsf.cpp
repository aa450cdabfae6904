// ASF (WMA): title and artist from the content description, pictures from WM/Picture attributes.

#include "titel/Leser.h"

#include <taglib/asfattribute.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

#include <cstdint>

namespace lesen {

namespace {

QList<Eintrag> ausAsf(TagLib::ASF::File& datei)
{
    TagLib::ASF::Tag* tag = datei.tag();
    QList<Eintrag> r = ausFestenFeldern(tag);
    if (!tag)
        return r;
    const TagLib::ASF::AttributeListMap& attribute = tag->attributeListMap();
    if (const auto it = attribute.find("WM/Picture"); it != attribute.end()) {
        for (const TagLib::ASF::Attribute& a : it->second) {
            const TagLib::ASF::Picture bild = a.toPicture();
            r.append(bildEintrag(bild.isValid() ? daten(bild.picture()) : std::nullopt));
        }
    }
    return r;
}

std::uint64_t le(const TagLib::ByteVector& b, unsigned int ab, unsigned int bytes)
{
    std::uint64_t r = 0;
    for (unsigned int i = bytes; i-- > 0;)
        r = r << 8 | static_cast<unsigned char>(b[ab + i]);
    return r;
}

// The header object and the objects in it, each a GUID and a 64-bit size, must nest: TagLib follows
// a size that runs past the header and then reads up to 65,535 items of nothing, one by one (a
// tenth of a second for a file of 2 KB).
bool kopfStimmt(TagLib::IOStream* strom)
{
    constexpr unsigned int guidUndGroesse = 24;
    constexpr unsigned int kopfGroesse = 30; // with the object count and two reserved bytes
    strom->seek(0);
    const TagLib::ByteVector kopf = strom->readBlock(kopfGroesse);
    if (kopf.size() < kopfGroesse)
        return false;
    const std::uint64_t ende = le(kopf, 16, 8);
    const std::uint64_t anzahl = le(kopf, 24, 4);
    if (ende < kopfGroesse || ende > std::uint64_t(strom->length()))
        return false;
    std::uint64_t pos = kopfGroesse;
    for (std::uint64_t i = 0; i < anzahl; ++i) {
        if (ende - pos < guidUndGroesse)
            return false;
        strom->seek(long(pos));
        const TagLib::ByteVector objekt = strom->readBlock(guidUndGroesse);
        if (objekt.size() < guidUndGroesse)
            return false;
        const std::uint64_t groesse = le(objekt, 16, 8);
        if (groesse < guidUndGroesse || groesse > ende - pos)
            return false;
        pos += groesse;
    }
    strom->seek(0);
    return true;
}

} // namespace

Gelesen liesAsf(TagLib::IOStream* strom, bool mitEintraegen)
{
    if (!kopfStimmt(strom))
        return {};
    return liesAls<TagLib::ASF::File>(strom, mitEintraegen, ausAsf);
}

} // namespace lesen
