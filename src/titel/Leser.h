#pragma once

// The readers of the media files, one per container family, behind Asset. Each reads a file's
// duration and, when asked, its common metadata items from a TagLib stream; Asset picks the reader by
// content first, by the name's extension only when the content says nothing.

#include "titel/Asset.h"

#include <QList>

#include <taglib/audioproperties.h>
#include <taglib/tbytevector.h>
#include <taglib/tfile.h>
#include <taglib/tiostream.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>

#include <optional>

namespace TagLib {
class Tag;
}
namespace TagLib::ID3v2 {
class Tag;
}

namespace lesen {

using Eintrag = Asset::Eintrag;
using Schluessel = Asset::Schluessel;

struct Gelesen
{
    std::optional<double> dauer;
    std::optional<QList<Eintrag>> eintraege; // filled only when asked for, and only for readable audio
};

// --- Values (LeserWerte.cpp) ----------------------------------------------------------------------

QString text(const TagLib::String& s);
QString text(const TagLib::StringList& teile);
std::optional<QByteArray> daten(const TagLib::ByteVector& v);

inline Eintrag textEintrag(Schluessel s, std::optional<QString> wert) { return {s, std::move(wert), std::nullopt}; }
inline Eintrag bildEintrag(std::optional<QByteArray> bytes) { return {Schluessel::bild, std::nullopt, std::move(bytes)}; }

// Title and artist of a tag whose fields are always there (ID3v1, WMA's content description): an
// empty one means the value is absent. None for no tag.
QList<Eintrag> ausFestenFeldern(const TagLib::Tag* tag);

bool hat(const QList<Eintrag>& eintraege, Schluessel s);
void ergaenze(QList<Eintrag>& eintraege, const QList<Eintrag>& weitere);

// TagLib opens a 0-byte or garbage file as valid with all audio properties 0: that is no audio.
std::optional<double> dauerVon(const TagLib::File& datei);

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

// --- ID3 (LeserMpeg.cpp), also used by the containers that carry an ID3 tag -----------------------

QList<Eintrag> ausId3v2(const TagLib::ID3v2::Tag* tag);

// --- The readers, each with the stream at its start -----------------------------------------------

Gelesen liesMpeg(TagLib::IOStream* strom, bool mitEintraegen);
bool istAdts(TagLib::IOStream* strom);
Gelesen liesAdts(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesMp4(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesFlac(TagLib::IOStream* strom, bool mitEintraegen);
bool istOgg(TagLib::IOStream* strom);
Gelesen liesOgg(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesWavPack(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesApe(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesMpc(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesAsf(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesTta(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesWav(TagLib::IOStream* strom, bool mitEintraegen);
Gelesen liesAiff(TagLib::IOStream* strom, bool mitEintraegen);
// None when the file is no CAF at all; otherwise whether it is readable is in the result.
std::optional<Gelesen> liesCaf(const QString& pfad, bool mitEintraegen);

} // namespace lesen
