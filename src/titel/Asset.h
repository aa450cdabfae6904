#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A media file as the tag reader and the player see it: its duration and its common metadata (title,
// artist, artwork). Reading blocks on file I/O: call it on the background pool, never on the GUI
// thread. Loads are independent; a failed load is reported as none, never as an empty value.
// Thread-safe: an Asset holds only its path.
class Asset
{
public:
    // The common meaning of a metadata item.
    enum class Schluessel { titel, interpret, bild };

    struct Eintrag
    {
        std::optional<Schluessel> schluessel; // none: an item without a common meaning
        std::optional<QString> text;          // its string value; none when it has none or it fails
        std::optional<QByteArray> daten;      // its data value (artwork bytes); none likewise
    };

    explicit Asset(QString pfad) : m_pfad(std::move(pfad)) {}

    const QString& pfad() const { return m_pfad; }

    // Longest duration taken from a file, in seconds: a day. A header claiming more is broken or
    // hostile, and its length counts as unknown.
    static constexpr double hoechstDauer = 24 * 3600;

    // The duration in seconds, from 0 to hoechstDauer (0: unknown); none when the file cannot be read
    // as audio (missing, empty, garbage, or a length and sample rate of 0), and for raw AAC, whose
    // length only the playback engine estimates.
    std::optional<double> ladeDauer() const;

    // The common metadata items in the file's own order: title, artist and artwork items as the
    // format stores them (ID3v2/ID3v1 in MP3, atoms in MP4, Vorbis comments and pictures in FLAC and
    // Ogg, APEv2 in WavPack, Monkey's Audio and Musepack, the content description and WM/Picture in
    // WMA, ID3 in TTA, ID3 chunks in WAV and AIFF, AIFF's own text chunks, an ID3v2 tag in front of
    // raw AAC). None
    // when the file cannot be read as audio; an empty list when it has no such tags. Texts are held
    // to Textgrenze's limits.
    std::optional<QList<Eintrag>> ladeMetadaten() const;

private:
    QString m_pfad;
};
