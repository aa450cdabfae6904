// Reads hostile bytes as the tag cache file "tags.json". Beyond not crashing: whatever the reader
// accepts, Qt's JSON reader must read as the same map, and writing it and reading it again must give
// it back unchanged, in our reader and in Qt's.
// Start corpus: a few cache files, e.g. from the tests (tst_tags) or a saved ~/.cache/Klangor/Klangor/tags.json.

#include "gemeinsam/TagsNachQt.h"
#include "titel/Tags.h"

#include <cstdint>
#include <cstdlib>


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* eingabe, std::size_t groesse)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(eingabe), qsizetype(groesse));
    const std::optional<Tags::Werte> werte = Tags::ausJson(json);
    if (!werte)
        return 0;
    // Qt's reader drops a raw U+FEFF at the start of a string; ours keeps it. Elsewhere both agree.
    if (!json.contains("\xEF\xBB\xBF") && tagsNachQt(json) != werte)
        std::abort();
    const QByteArray geschrieben = Tags::alsJson(*werte);
    if (Tags::ausJson(geschrieben) != werte || tagsNachQt(geschrieben) != werte)
        std::abort();
    return 0;
}
