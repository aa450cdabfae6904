// Reads hostile bytes as the tag cache file "tags.json". Beyond not crashing: whatever the reader
// accepts, Qt's JSON reader must read as the same map, and writing it and reading it again must give
// it back unchanged, in our reader and in Qt's.
// Start corpus: a few cache files, e.g. from the tests (tst_tags) or a saved ~/.cache/Klangor/Klangor/tags.json.

#include "titel/Tags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

// The map as Qt's reader sees the bytes; none when Qt finds no object of string arrays.
std::optional<Tags::Werte> nachQt(const QByteArray& json)
{
    QJsonParseError fehler;
    const QJsonDocument d = QJsonDocument::fromJson(json, &fehler);
    if (fehler.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    Tags::Werte w;
    const QJsonObject o = d.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QStringList liste;
        for (const QJsonValue& v : it.value().toArray()) {
            if (!v.isString())
                return std::nullopt;
            liste.append(v.toString());
        }
        w.insert(it.key(), liste);
    }
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* eingabe, std::size_t groesse)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(eingabe), qsizetype(groesse));
    const std::optional<Tags::Werte> werte = Tags::ausJson(json);
    if (!werte)
        return 0;
    // Qt's reader drops a raw U+FEFF at the start of a string; ours keeps it. Elsewhere both agree.
    if (!json.contains("\xEF\xBB\xBF") && nachQt(json) != werte)
        std::abort();
    const QByteArray geschrieben = Tags::alsJson(*werte);
    if (Tags::ausJson(geschrieben) != werte || nachQt(geschrieben) != werte)
        std::abort();
    return 0;
}
