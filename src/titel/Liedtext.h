#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The lyrics of a title: lines with the time each one starts (synchronised), or lines without
// times (read from the top). Read from LRC text as players and taggers write it, or from a tag's
// timed lines. A plain value; any thread.
struct Liedtext
{
    struct Zeile
    {
        qint64 ms = 0; // where the line starts; 0 for lyrics without times
        QString text;
        bool operator==(const Zeile&) const = default;
    };

    // An .lrc file larger than this is no lyrics file.
    static constexpr qint64 hoechstensBytes = 1024 * 1024;

    QList<Zeile> zeilen; // sorted by time when synchronised
    bool synchron = false;

    bool leer() const { return zeilen.isEmpty(); }
    // The lines as one text, one line each (what the desktop is told).
    QString klartext() const;
    // The line current at `ms`: the last one that has started; -1 before the first one (and for
    // lyrics without times).
    int zeileBei(qint64 ms) const;
    // When the line after `zeile` starts; -1 when none follows.
    qint64 naechsteNach(int zeile) const;

    bool operator==(const Liedtext&) const = default;

    // LRC text: "[mm:ss.xx]", "[mm:ss]", "[mm:ss:xx]" and "[mm:ss.xxx]" before a line, several of
    // them for a line sung more than once; "[offset:±ms]" (a positive one shows the lines sooner);
    // other tags ("[ar:…]", "[ti:…]") are left out; word stamps "<mm:ss.xx>" are taken out of their
    // line. Text without any stamp gives lyrics without times. Lines are sorted by time; lines
    // with the same time keep their order.
    static Liedtext ausText(const QString& text);
    // The bytes of an .lrc file: UTF-8 with or without its byte order mark, UTF-16 with one, else
    // Latin-1. Empty for more than `hoechstensBytes` or for what is no text (binary data).
    static Liedtext ausBytes(const QByteArray& bytes);
    // Decodes as `ausBytes` does; none for what is no text.
    static std::optional<QString> text(const QByteArray& bytes);
};
