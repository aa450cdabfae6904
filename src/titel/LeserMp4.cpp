// MP4 (M4A, M4B): the items of the "ilst" atom.

#include "titel/Leser.h"

#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <set>

namespace lesen {

namespace {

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

} // namespace

Gelesen liesMp4(TagLib::IOStream* strom, bool mitEintraegen)
{
    return liesAls<TagLib::MP4::File>(strom, mitEintraegen, ausMp4);
}

} // namespace lesen
