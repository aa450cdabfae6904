// Duration and common metadata of a media file, read with TagLib. The file type is chosen by content
// first and by the name's extension only when the content says nothing, so that a file with the wrong
// extension is read for what it is. CAF and raw AAC, which TagLib does not know, get small readers of
// their own. Each container family has its reader in a file of its own (Leser*.cpp).

#include "titel/Asset.h"

#include "plattform/Textgrenze.h"
#include "titel/LeseStrom.h"
#include "titel/Leser.h"

#include <QFileInfo>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <optional>

namespace {

using namespace lesen;

enum class Art { mpeg, mp4, flac, ogg, wavpack, ape, mpc, asf, tta, wav, aiff, adts };

std::optional<Art> artNachInhalt(TagLib::IOStream* strom)
{
    // MPEG last: it has no magic number, only frame headers that other formats may contain by chance.
    // Ogg first: TagLib's FLAC test finds the FLAC stream header inside an Ogg FLAC file as well.
    if (istOgg(strom))
        return Art::ogg;
    if (TagLib::FLAC::File::isSupported(strom))
        return Art::flac;
    if (TagLib::MP4::File::isSupported(strom))
        return Art::mp4;
    if (TagLib::RIFF::WAV::File::isSupported(strom))
        return Art::wav;
    if (TagLib::RIFF::AIFF::File::isSupported(strom))
        return Art::aiff;
    // Before MPEG: TTA and APE files may carry an ID3v2 tag in front, which MPEG's test takes for its own.
    if (TagLib::WavPack::File::isSupported(strom))
        return Art::wavpack;
    if (TagLib::APE::File::isSupported(strom))
        return Art::ape;
    if (TagLib::MPC::File::isSupported(strom))
        return Art::mpc;
    if (TagLib::TrueAudio::File::isSupported(strom))
        return Art::tta;
    if (TagLib::ASF::File::isSupported(strom))
        return Art::asf;
    // Before MPEG, whose frame headers never have layer 0.
    if (istAdts(strom))
        return Art::adts;
    if (TagLib::MPEG::File::isSupported(strom))
        return Art::mpeg;
    return std::nullopt;
}

// TagLib's content tests are strict (MPEG looks only at the first kilobyte after an ID3v2 tag, MP4 wants
// "ftyp" at the start). What they turn down is still tried as the type its name says, and the audio
// properties decide whether it is audio. Not so Musepack: TagLib takes any bytes without its magic
// number for the oldest stream versions, which no engine plays any more, and finds a length in noise.
std::optional<Art> artNachEndung(const QString& pfad)
{
    const QString endung = QFileInfo(pfad).suffix().toLower();
    if (endung == u"mp3" || endung == u"mp2")
        return Art::mpeg;
    if (endung == u"m4a" || endung == u"mp4" || endung == u"m4b")
        return Art::mp4;
    if (endung == u"flac")
        return Art::flac;
    if (endung == u"wav")
        return Art::wav;
    if (endung == u"aif" || endung == u"aiff" || endung == u"aifc")
        return Art::aiff;
    if (endung == u"wv")
        return Art::wavpack;
    if (endung == u"ape")
        return Art::ape;
    if (endung == u"tta")
        return Art::tta;
    if (endung == u"wma" || endung == u"asf")
        return Art::asf;
    return std::nullopt;
}

Gelesen liesMitTagLib(const QString& pfad, bool mitEintraegen)
{
    LeseStrom strom(pfad);
    if (!strom.isOpen())
        return {};
    if (strom.readBlock(4) == TagLib::ByteVector("caff", 4))
        return liesCaf(pfad, mitEintraegen).value_or(Gelesen{});
    strom.seek(0);
    std::optional<Art> art = artNachInhalt(&strom);
    if (!art)
        art = artNachEndung(pfad);
    if (!art)
        return {};
    strom.seek(0);
    switch (*art) {
    case Art::mpeg:
        return liesMpeg(&strom, mitEintraegen);
    case Art::mp4:
        return liesMp4(&strom, mitEintraegen);
    case Art::flac:
        return liesFlac(&strom, mitEintraegen);
    case Art::ogg:
        return liesOgg(&strom, mitEintraegen);
    case Art::wavpack:
        return liesWavPack(&strom, mitEintraegen);
    case Art::ape:
        return liesApe(&strom, mitEintraegen);
    case Art::mpc:
        return liesMpc(&strom, mitEintraegen);
    case Art::asf:
        return liesAsf(&strom, mitEintraegen);
    case Art::tta:
        return liesTta(&strom, mitEintraegen);
    case Art::wav:
        return liesWav(&strom, mitEintraegen);
    case Art::aiff:
        return liesAiff(&strom, mitEintraegen);
    case Art::adts:
        return liesAdts(&strom, mitEintraegen);
    }
    return {};
}

// --- Both loads -----------------------------------------------------------------------------------

Gelesen lies(const QString& pfad, bool mitEintraegen)
{
    Gelesen r;
    try {
        r = liesMitTagLib(pfad, mitEintraegen);
    } catch (...) {
        // Out of memory on a hostile file is a failed load like any other.
        return {};
    }
    // Whatever a header claims: a length beyond a day (or none that is a number) is unknown.
    if (r.dauer && !(*r.dauer >= 0 && *r.dauer <= Asset::hoechstDauer))
        r.dauer = 0.0;
    // Texts are drawn on every repaint: none may cost more than a frame to lay out.
    if (r.eintraege) {
        for (Eintrag& e : *r.eintraege) {
            if (e.text)
                e.text = Textgrenze::kappe(*e.text);
        }
    }
    return r;
}

} // namespace

std::optional<double> Asset::ladeDauer() const
{
    return lies(m_pfad, false).dauer;
}

std::optional<QList<Asset::Eintrag>> Asset::ladeMetadaten() const
{
    return lies(m_pfad, true).eintraege;
}
