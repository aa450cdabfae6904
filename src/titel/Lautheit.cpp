/*
 * Reads the loudness values stored in an audio file's tags: gain and peak for the title and for
 * the album. lies opens the file through TagLib, finds its concrete type and hands the matching
 * tag objects to one Sammler. The Sammler's overloads reduce each tag style to name-value pairs,
 * which a single overload sorts into slots using the text parsers further down. Because the first
 * readable value of a kind stays, the order in which lies passes the tags decides which style
 * wins. Missing or unreadable values simply stay none.
 */
#include "titel/Lautheit.h"

#include "plattform/Dateinamen.h"
#include "titel/Leser.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <QRegularExpression>

#include <cmath>

namespace Lautheit {

namespace {

// The names taggers give the four values; every tag style below is matched regardless of case.
const QString titelGainName = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
const QString titelSpitzeName = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
const QString albumGainName = QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
const QString albumSpitzeName = QStringLiteral("REPLAYGAIN_ALBUM_PEAK");
const QString r128TitelName = QStringLiteral("R128_TRACK_GAIN");
const QString r128AlbumName = QStringLiteral("R128_ALBUM_GAIN");
// Where iTunes-style taggers keep them in MP4: freeform items of this "mean".
const QString mp4Freiform = QStringLiteral("----:com.apple.iTunes:");

// The R128 gains are relative to -23 LUFS, the ReplayGain reference is -18 LUFS.
constexpr double r128NachReplayGain = 5.0;

// Collects the values from one name-value pair after another; the first readable value of each
// kind stays (a file with two tag styles: the one read first wins).
class Sammler
{
public:
    explicit Sammler(bool r128 = false) : m_r128(r128) {}

    // All the tag overloads end here. A value that fails to parse arrives in setze as none and
    // leaves its slot open, so a later pair of the same name can still fill it. The R128 names
    // count only when the Sammler was built for them.
    void nimm(const QString& name, const QString& wert)
    {
        if (name.compare(titelGainName, Qt::CaseInsensitive) == 0)
            setze(m_w.titelGain, gainAusText(wert));
        else if (name.compare(titelSpitzeName, Qt::CaseInsensitive) == 0)
            setze(m_w.titelSpitze, spitzeAusText(wert));
        else if (name.compare(albumGainName, Qt::CaseInsensitive) == 0)
            setze(m_w.albumGain, gainAusText(wert));
        else if (name.compare(albumSpitzeName, Qt::CaseInsensitive) == 0)
            setze(m_w.albumSpitze, spitzeAusText(wert));
        else if (m_r128 && name.compare(r128TitelName, Qt::CaseInsensitive) == 0)
            setze(m_r128Titel, r128AusText(wert));
        else if (m_r128 && name.compare(r128AlbumName, Qt::CaseInsensitive) == 0)
            setze(m_r128Album, r128AusText(wert));
    }

    // A field can hold several values; only the first is used, and empty lists are skipped because
    // front() needs an element.
    void nimm(const TagLib::Ogg::XiphComment* kommentar)
    {
        if (!kommentar)
            return;
        for (const auto& [name, werte] : kommentar->fieldListMap())
            if (!werte.isEmpty())
                nimm(lesen::text(name), lesen::text(werte.front()));
    }

    void nimm(const TagLib::APE::Tag* tag)
    {
        if (!tag)
            return;
        for (const auto& [name, eintrag] : tag->itemListMap())
            if (eintrag.type() == TagLib::APE::Item::Text && !eintrag.values().isEmpty())
                nimm(lesen::text(name), lesen::text(eintrag.values().front()));
    }

    // Frames come back as base pointers, so the cast picks out those parsed as user text. The size
    // check keeps the access to field 1 in range.
    void nimm(TagLib::ID3v2::Tag* tag)
    {
        if (!tag)
            return;
        for (TagLib::ID3v2::Frame* rahmen : tag->frameList("TXXX")) {
            const auto* frei = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(rahmen);
            // The first field is the description, the value follows.
            if (frei && frei->fieldList().size() > 1)
                nimm(lesen::text(frei->description()), lesen::text(frei->fieldList()[1]));
        }
    }

    void nimm(const TagLib::MP4::Tag* tag)
    {
        if (!tag)
            return;
        // Cutting off the prefix leaves the plain name, so
        // "----:com.apple.iTunes:replaygain_track_gain" matches like a tag of any other style.
        for (const auto& [name, eintrag] : tag->itemMap()) {
            const QString n = lesen::text(name);
            if (!n.startsWith(mp4Freiform, Qt::CaseInsensitive))
                continue;
            const TagLib::StringList werte = eintrag.toStringList();
            if (!werte.isEmpty())
                nimm(n.mid(mp4Freiform.size()), lesen::text(werte.front()));
        }
    }

    void nimm(const TagLib::ASF::Tag* tag)
    {
        if (!tag)
            return;
        for (const auto& [name, attribute] : tag->attributeListMap())
            if (!attribute.isEmpty() && attribute.front().type() == TagLib::ASF::Attribute::UnicodeType)
                nimm(lesen::text(name), lesen::text(attribute.front().toString()));
    }

    // Title and album are decided separately: a file with only an R128 title gain keeps its
    // ReplayGain album values. The peak goes with the gain it was stored beside, so a replaced
    // gain leaves no peak.
    Werte werte() const
    {
        Werte w = m_w;
        // Opus carries its own gains; ReplayGain comments there are read only where they are missing.
        if (m_r128Titel) {
            w.titelGain = m_r128Titel;
            w.titelSpitze.reset();
        }
        if (m_r128Album) {
            w.albumGain = m_r128Album;
            w.albumSpitze.reset();
        }
        return w;
    }

private:
    static void setze(std::optional<double>& ziel, std::optional<double> wert)
    {
        if (!ziel)
            ziel = wert;
    }

    bool m_r128;
    Werte m_w;
    // Kept apart from m_w so that werte() can prefer them whatever order the comments come in.
    std::optional<double> m_r128Titel;
    std::optional<double> m_r128Album;
};

std::optional<double> zahl(QStringView text, const QRegularExpression& muster)
{
    const QRegularExpressionMatch treffer = muster.match(text);
    if (!treffer.hasMatch())
        return std::nullopt;
    QString ziffern = treffer.captured(1);
    ziffern.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double wert = ziffern.toDouble(&ok);
    if (!ok || !std::isfinite(wert))
        return std::nullopt;
    return wert;
}

} // namespace

// The unit is optional and its case is ignored: "-6,5 db" gives -6.5. Other trailing text or an
// amount beyond gainHoechstens in either direction gives none.
std::optional<double> gainAusText(QStringView text)
{
    static const QRegularExpression muster(QStringLiteral(R"(^\s*([+-]?\d+(?:[.,]\d*)?|[+-]?[.,]\d+)\s*(?:dB)?\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const std::optional<double> wert = zahl(text, muster);
    if (!wert || std::abs(*wert) > gainHoechstens)
        return std::nullopt;
    return *wert;
}

// The pattern admits no minus sign, and a peak of 0 gives none. There is no upper limit, so "1.05"
// is kept.
std::optional<double> spitzeAusText(QStringView text)
{
    static const QRegularExpression muster(QStringLiteral(R"(^\s*(\+?\d+(?:[.,]\d*)?|\+?[.,]\d+)\s*$)"));
    const std::optional<double> wert = zahl(text, muster);
    if (!wert || *wert <= 0)
        return std::nullopt;
    return *wert;
}

// The text is a whole number of 1/256 dB steps, moved to the ReplayGain reference: "-1280" is -5
// dB, which becomes 0. Fractions such as "1.5" give none.
std::optional<double> r128AusText(QStringView text)
{
    bool ok = false;
    const int q78 = text.trimmed().toInt(&ok);
    // A signed 16-bit number.
    if (!ok || q78 < -32768 || q78 > 32767)
        return std::nullopt;
    return q78 / 256.0 + r128NachReplayGain;
}

Werte lies(const QString& pfad)
{
    // Declared before `datei` so that the bytes behind the raw pointer outlive it.
    const QByteArray name = Dateinamen::bytes(pfad);
    TagLib::FileRef datei(name.constData(), false);
    // `datei` owns the file object and its tags; the Sammler keeps only numbers, so nothing
    // returned points into them.
    TagLib::File* f = datei.file();
    if (!f || !f->isValid())
        return {};
    using namespace TagLib;
    Sammler s(dynamic_cast<Ogg::Opus::File*>(f) != nullptr);
    // The tested classes don't derive from one another, so at most one branch runs; any other type
    // yields empty values.
    if (auto* mp3 = dynamic_cast<MPEG::File*>(f)) {
        // mp3gain writes an APEv2 tag beside the ID3v2 one.
        if (mp3->hasID3v2Tag())
            s.nimm(mp3->ID3v2Tag());
        // Read second, so it fills only the values the ID3v2 tag left open.
        if (mp3->hasAPETag())
            s.nimm(mp3->APETag());
    } else if (auto* flac = dynamic_cast<FLAC::File*>(f)) {
        // The pointer may be null when the file has no such comment; the overload then does
        // nothing.
        s.nimm(flac->xiphComment());
        if (flac->hasID3v2Tag())
            s.nimm(flac->ID3v2Tag());
    } else if (auto* vorbis = dynamic_cast<Ogg::Vorbis::File*>(f)) {
        s.nimm(vorbis->tag());
    } else if (auto* opus = dynamic_cast<Ogg::Opus::File*>(f)) {
        s.nimm(opus->tag());
    } else if (auto* speex = dynamic_cast<Ogg::Speex::File*>(f)) {
        s.nimm(speex->tag());
    } else if (auto* oggFlac = dynamic_cast<Ogg::FLAC::File*>(f)) {
        s.nimm(oggFlac->tag());
    } else if (auto* mp4 = dynamic_cast<MP4::File*>(f)) {
        s.nimm(mp4->tag());
    } else if (auto* asf = dynamic_cast<ASF::File*>(f)) {
        s.nimm(asf->tag());
    } else if (auto* wv = dynamic_cast<WavPack::File*>(f)) {
        s.nimm(wv->APETag());
    } else if (auto* ape = dynamic_cast<APE::File*>(f)) {
        s.nimm(ape->APETag());
    } else if (auto* mpc = dynamic_cast<MPC::File*>(f)) {
        s.nimm(mpc->APETag());
    } else if (auto* tta = dynamic_cast<TrueAudio::File*>(f)) {
        if (tta->hasID3v2Tag())
            s.nimm(tta->ID3v2Tag());
    } else if (auto* wav = dynamic_cast<RIFF::WAV::File*>(f)) {
        if (wav->hasID3v2Tag())
            s.nimm(wav->ID3v2Tag());
    } else if (auto* aiff = dynamic_cast<RIFF::AIFF::File*>(f)) {
        // For AIFF, tag() returns the ID3v2 tag itself, which selects that overload.
        if (aiff->hasID3v2Tag())
            s.nimm(aiff->tag());
    }
    return s.werte();
}

} // namespace Lautheit
