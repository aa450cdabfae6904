#pragma once

// Finding titles by typed words. Every title of the library is in the index once, with its title,
// artist, list name and file name folded for matching: case and diacritics do not count, "ß" is
// "ss". A title matches when each typed word occurs in one of those texts, in any order. The index
// is made once per state of the library and its names (off the GUI thread), so that a keystroke
// only compares. Any thread; nothing here touches a shared object.

#include "bibliothek/Ordner.h"
#include "titel/Tags.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Suche {

// A text as it is compared: decomposed, without combining marks, case folded, "ß" as "ss"; UTF-8.
std::string falte(const QString& text);
// The folded words of a typed text, split at white space; none when it holds only space.
std::vector<std::string> woerter(const QString& anfrage);

struct Index
{
    // A title: its list (position in `listen`) and its position in that list's titles.
    struct Eintrag
    {
        std::int32_t liste = 0;
        std::int32_t titel = 0;
    };

    QList<Ordner> listen;            // the lists the index was made from
    std::vector<Eintrag> eintraege;  // in the library's order, each file once
    // The folded texts of all entries one after the other, each entry's fields separated by a line
    // break and the entry ended by a zero byte, which no word contains: a word is found within one
    // field of one entry.
    std::string text;
    std::vector<std::uint32_t> anfang; // where each entry's text starts; one more for the end

    qsizetype anzahl() const { return qsizetype(eintraege.size()); }
    const Ordner& liste(qsizetype i) const { return listen.at(eintraege[size_t(i)].liste); }
    int position(qsizetype i) const { return eintraege[size_t(i)].titel; }
    const QString& pfad(qsizetype i) const { return liste(i).titel.at(position(i)); }
};

// Every title of the lists once, in the library's order: "Alle Titel" is each file once, so a
// title is taken from the first other list that holds it and is in "Alle Titel" (where there is
// one), or that holds its path first (where there is none), then the foreign titles not met
// before. The title and artist are those of the cache `werte` where it knows them; the file name
// stands for them otherwise. When `lauf` moves on from `meiner` meanwhile, the work ends early with
// an empty index.
Index baue(const QList<Ordner>& listen, const Tags::Werte& werte, const std::atomic<int>* lauf = nullptr,
           int meiner = 0);

// The entries that match all words, in the index's order; with `innerhalb`, only among those
// (the hits of a text this one extends). None when `lauf` moved on from `meiner` meanwhile (a newer
// keystroke): the work stopped early. No words match nothing.
std::optional<std::vector<std::int32_t>> finde(const Index& index, const std::vector<std::string>& woerter,
                                               const std::vector<std::int32_t>* innerhalb = nullptr,
                                               const std::atomic<int>* lauf = nullptr, int meiner = 0);

// Whether the hits of `alt` hold every hit of `neu`: each word of `alt` lies within the word of
// `neu` at its place, as when `neu` was typed on from `alt`.
bool engerAls(const std::vector<std::string>& neu, const std::vector<std::string>& alt);

} // namespace Suche
