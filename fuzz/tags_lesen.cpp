// Reads hostile bytes as each kind of file the library accepts. The first input byte chooses the
// extension the rest is stored under, so the fuzzer reaches both the choice by content and the choice
// by name. Beyond not crashing, a file with a duration must have metadata too, a duration must be a
// finite number of seconds of at most a day, and every text must be within the text limits.

#include "plattform/Textgrenze.h"
#include "titel/Asset.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace {

constexpr const char* endungen[] = {"mp3", "m4a", "flac", "wav", "aiff", "caf", "aac", "ogg", "oga", "opus",
                                    "spx", "wv",  "ape",  "mpc", "wma",  "tta", "m4b"};

// One folder per process, so that parallel fuzzing jobs do not share files.
const QString& ordner()
{
    static const QString pfad = [] {
        QByteArray vorlage = QFile::encodeName(QDir::tempPath() + u"/klangor-fuzz-XXXXXX");
        if (!::mkdtemp(vorlage.data()))
            std::abort();
        // Kept for the exit handler, which runs after static objects (Qt's too) are gone.
        static const char* const entfernen = qstrdup(vorlage.constData());
        std::atexit([] { std::filesystem::remove_all(entfernen); });
        return QFile::decodeName(vorlage);
    }();
    return pfad;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* eingabe, std::size_t groesse)
{
    if (groesse == 0)
        return 0;
    const QString pfad = ordner() + u"/eingabe." + QLatin1StringView(endungen[eingabe[0] % std::size(endungen)]);
    {
        QFile f(pfad);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(eingabe + 1), qint64(groesse - 1));
    }
    const Asset asset(pfad);
    const std::optional<double> dauer = asset.ladeDauer();
    const std::optional<QList<Asset::Eintrag>> eintraege = asset.ladeMetadaten();
    // Raw AAC has metadata but no duration of its own (the engine estimates it); anything else that
    // is audio has both.
    if (dauer && !eintraege)
        std::abort();
    if (dauer && !(std::isfinite(*dauer) && *dauer >= 0 && *dauer <= Asset::hoechstDauer))
        std::abort();
    if (eintraege) {
        for (const Asset::Eintrag& e : *eintraege) {
            if (e.text && !Textgrenze::innerhalb(*e.text))
                std::abort();
        }
    }
    QFile::remove(pfad);
    return 0;
}
