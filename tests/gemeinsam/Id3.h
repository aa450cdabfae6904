#pragma once

// Builds small tagged MP3 files for tests: an ID3v2.4 tag with UTF-8 text frames, in the given
// order, in front of the given audio.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

inline QByteArray mitId3(const QList<std::pair<QByteArray, QString>>& rahmen, const QByteArray& audio)
{
    auto syncsafe = [](qsizetype n) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((n >> (21 - 7 * i)) & 0x7F);
        return b;
    };
    QByteArray koerper;
    for (const auto& [id, text] : rahmen) {
        const QByteArray feld = '\x03' + text.toUtf8(); // encoding byte: UTF-8
        koerper += id + syncsafe(feld.size()) + QByteArray(2, '\0') + feld;
    }
    return QByteArray("ID3\x04\x00\x00", 6) + syncsafe(koerper.size()) + koerper + audio;
}
