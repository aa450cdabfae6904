// Values as TagLib gives them, turned into the items of an Asset.

#include "titel/Leser.h"

#include <taglib/tag.h>

namespace lesen {

// TagLib keeps its strings as UTF-16 code units (toWString gives them so even where wchar_t is 32 bits
// wide), which is what QString holds: the units are copied as they are. Nothing is decoded twice, and a
// stray surrogate from a broken tag passes through instead of making a conversion fail.
QString text(const TagLib::String& s)
{
    const TagLib::wstring w = s.toWString();
    QString r(qsizetype(w.size()), Qt::Uninitialized);
    QChar* ziel = r.data();
    for (const wchar_t einheit : w)
        *ziel++ = QChar(char16_t(einheit));
    return r;
}

// A value stored as several strings (ID3v2.4 and MP4 allow that) is one item; its parts are joined the
// way ID3v2.3 writes several names into one frame.
QString text(const TagLib::StringList& teile)
{
    QString r;
    for (auto it = teile.begin(); it != teile.end(); ++it) {
        if (it != teile.begin())
            r += u'/';
        r += text(*it);
    }
    return r;
}

// Artwork without any bytes has no data value.
std::optional<QByteArray> daten(const TagLib::ByteVector& v)
{
    if (v.isEmpty())
        return std::nullopt;
    return QByteArray(v.data(), qsizetype(v.size()));
}

bool hat(const QList<Eintrag>& eintraege, Schluessel s)
{
    for (const Eintrag& e : eintraege) {
        if (e.schluessel == s)
            return true;
    }
    return false;
}

// Tags that a format carries only for compatibility (ID3v1 in MP3, ID3 tags in FLAC, INFO in WAV)
// never override the format's own tag: they add only the keys the own tag lacks, after its items.
void ergaenze(QList<Eintrag>& eintraege, const QList<Eintrag>& weitere)
{
    QList<Eintrag> neu;
    for (const Eintrag& e : weitere) {
        if (e.schluessel && !hat(eintraege, *e.schluessel))
            neu.append(e);
    }
    eintraege.append(neu);
}

std::optional<double> dauerVon(const TagLib::File& datei)
{
    const TagLib::AudioProperties* e = datei.isValid() ? datei.audioProperties() : nullptr;
    if (!e)
        return std::nullopt;
    const int ms = e->lengthInMilliseconds();
    if (ms < 0 || (ms == 0 && e->sampleRate() <= 0))
        return std::nullopt;
    return ms / 1000.0;
}

QList<Eintrag> ausFestenFeldern(const TagLib::Tag* tag)
{
    QList<Eintrag> r;
    if (!tag)
        return r;
    if (const TagLib::String t = tag->title(); !t.isEmpty())
        r.append(textEintrag(Schluessel::titel, text(t)));
    if (const TagLib::String a = tag->artist(); !a.isEmpty())
        r.append(textEintrag(Schluessel::interpret, text(a)));
    return r;
}

} // namespace lesen
