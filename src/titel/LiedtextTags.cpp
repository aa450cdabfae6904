// The lyrics in a title's own tags, read with TagLib.

#include "titel/Liedtexte.h"

#include "plattform/Dateinamen.h"
#include "titel/Leser.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>

#include <algorithm>

namespace {

// A text of lyrics: LRC when it carries time stamps (taggers often put them there), else lines.
Liedtext ausTagText(const QString& text)
{
    // As much as an .lrc file may hold, no more.
    if (text.size() > Liedtext::hoechstensBytes || text.trimmed().isEmpty())
        return {};
    return Liedtext::ausText(text);
}

// SYLT first (timed lines in milliseconds), then USLT.
Liedtext ausId3v2(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    const TagLib::ID3v2::FrameListMap& rahmen = tag->frameListMap();
    if (const auto sylt = rahmen.find("SYLT"); sylt != rahmen.end()) {
        for (TagLib::ID3v2::Frame* f : sylt->second) {
            auto* s = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(f);
            // Times in MPEG frames would need the frame rate; such lyrics are read as text below.
            if (!s || s->timestampFormat() != TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds)
                continue;
            Liedtext l;
            l.synchron = true;
            for (const auto& zeile : s->synchedText())
                l.zeilen.append({qint64(zeile.time), lesen::text(zeile.text).trimmed()});
            std::stable_sort(l.zeilen.begin(), l.zeilen.end(),
                             [](const Liedtext::Zeile& a, const Liedtext::Zeile& b) { return a.ms < b.ms; });
            if (!l.leer())
                return l;
        }
        for (TagLib::ID3v2::Frame* f : sylt->second) {
            if (auto* s = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(f)) {
                QStringList zeilen;
                for (const auto& zeile : s->synchedText())
                    zeilen.append(lesen::text(zeile.text).trimmed());
                if (Liedtext l = ausTagText(zeilen.join(u'\n')); !l.leer())
                    return l;
            }
        }
    }
    if (const auto uslt = rahmen.find("USLT"); uslt != rahmen.end()) {
        for (TagLib::ID3v2::Frame* f : uslt->second) {
            if (auto* u = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(f)) {
                if (Liedtext l = ausTagText(lesen::text(u->text())); !l.leer())
                    return l;
            }
        }
    }
    return {};
}

Liedtext ausApe(TagLib::APE::Tag* tag)
{
    if (!tag)
        return {};
    const TagLib::APE::ItemListMap& eintraege = tag->itemListMap(); // keys in upper case
    if (const auto e = eintraege.find("LYRICS"); e != eintraege.end())
        return ausTagText(lesen::text(e->second.toString()));
    return {};
}

// The format's tags as TagLib unifies them: Vorbis comments, MP4 ©lyr, APEv2 Lyrics and so on.
Liedtext ausEigenschaften(const TagLib::PropertyMap& p)
{
    for (const char* schluessel : {"LYRICS", "UNSYNCEDLYRICS"}) {
        if (const auto e = p.find(schluessel); e != p.end() && !e->second.isEmpty())
            if (Liedtext l = ausTagText(lesen::text(e->second.toString("\n"))); !l.leer())
                return l;
    }
    return {};
}

} // namespace

Liedtext Liedtexte::ausTags(const QString& titel)
{
    // Only a regular file is opened: TagLib would wait for ever on a FIFO.
    if (!Dateinamen::istDatei(titel))
        return {};
    const QByteArray name = Dateinamen::bytes(titel);
    TagLib::FileRef ref(name.constData(), false);
    TagLib::File* datei = ref.file();
    if (!datei || !datei->isValid())
        return {};
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(datei)) {
        if (Liedtext l = ausId3v2(mp3->ID3v2Tag(false)); !l.leer())
            return l;
        return ausApe(mp3->APETag(false));
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(datei))
        return ausId3v2(wav->ID3v2Tag());
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(datei))
        return ausId3v2(aiff->tag());
    return ausEigenschaften(datei->properties());
}
