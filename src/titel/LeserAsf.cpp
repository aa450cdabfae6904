// ASF (WMA): title and artist from the content description, pictures from WM/Picture attributes.

#include "titel/Leser.h"

#include <taglib/asfattribute.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

namespace lesen {

namespace {

QList<Eintrag> ausAsf(TagLib::ASF::File& datei)
{
    QList<Eintrag> r;
    TagLib::ASF::Tag* tag = datei.tag();
    if (!tag)
        return r;
    // The content description's fields are always there; an empty one means the value is absent.
    if (const TagLib::String t = tag->title(); !t.isEmpty())
        r.append(textEintrag(Schluessel::titel, text(t)));
    if (const TagLib::String a = tag->artist(); !a.isEmpty())
        r.append(textEintrag(Schluessel::interpret, text(a)));
    const TagLib::ASF::AttributeListMap& attribute = tag->attributeListMap();
    if (const auto it = attribute.find("WM/Picture"); it != attribute.end()) {
        for (const TagLib::ASF::Attribute& a : it->second) {
            const TagLib::ASF::Picture bild = a.toPicture();
            r.append(bildEintrag(bild.isValid() ? daten(bild.picture()) : std::nullopt));
        }
    }
    return r;
}

} // namespace

Gelesen liesAsf(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::ASF::File>(strom, mitEintraegen, ausAsf);
}

} // namespace lesen
