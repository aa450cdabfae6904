#pragma once

// The tag cache file as Qt's own JSON reader sees it: the reference the cache's reader is checked
// against, in the tests and in the fuzz target.

#include "titel/Tags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

// The map in the bytes; none when Qt finds no object whose values are all arrays of strings.
inline std::optional<Tags::Werte> tagsNachQt(const QByteArray& json)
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
