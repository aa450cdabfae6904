#pragma once

// The rules of the list box that do not need a widget: which mode and which content it shows, the
// header texts, the rows' texts, icons and markers, and how a header text is fitted to its width.

#include "ansicht/Symbole.h"
#include "bibliothek/Ordner.h"
#include "titel/Tags.h"

#include <QFontMetricsF>
#include <QString>

#include <optional>

namespace Listenregeln {

inline const QString liestText = QStringLiteral("Ordner wird gelesen …");
// The hint of an empty library ends with the folder that is read when none is chosen: the
// desktop's music folder, written with "~" for the home folder.
QString leerText(const QString& musikOrdner, const QString& heim);
// That hint for this user's music folder.
QString leerText();
// A path as the user writes it: the home folder as "~" ("~/Musik"), any other path as it is.
QString mitTilde(const QString& pfad, const QString& heim);
inline const QString zurueckText = QStringLiteral("LISTEN");

// The lists are shown when the user asked for them or when no list is open; otherwise the titles.
bool listenModus(bool zeigtOrdner, bool ordnerOffen);

// What fills the box below the header: a hint while the first read runs or when there is no music,
// else the lists or the titles; while a search is open, its hits.
enum class Inhalt { liest, leer, listen, titel, treffer };
Inhalt inhalt(bool liest, qsizetype anzahlListen, bool listenModus);
// The hint for that content; none for the lists and the titles.
std::optional<QString> hinweis(Inhalt inhalt);

// Header texts: "LISTEN · <source>" over the lists; "<LIST NAME> · <count>" over the titles (the
// name upper-cased with the full Unicode mapping, so "ß" becomes "SS").
QString kopfListen(const QString& quelleText);
QString kopfTitel(const Ordner& offen);
// A name to be set in a line of left-to-right text (" · " and a count after it): a name with
// right-to-left letters is isolated, so that the count stays after it; any other name as it is.
QString abgeschirmt(const QString& name);

// The back key to the lists: only over the titles, and only when there is another list to go to.
bool zurueckTaste(bool listenModus, qsizetype anzahlListen);

// A title row's text: "artist – title", or only the title when the artist is empty.
QString zeilenText(const Tags::Paar& paar);

// A list row's icon by the list's id: all titles, foreign titles, or a folder.
Symbol listenSymbol(const QString& id);

// What stands at the start of a title row: the current title shows the speaker while it plays and
// the pause bars otherwise; any other row its number (position + 1).
struct Marke
{
    std::optional<Symbol> symbol;
    QString nummer;
    friend bool operator==(const Marke&, const Marke&) = default;
};
Marke marke(int position, std::optional<int> index, bool spielt);

// A one-line text fitted to a width: shrunk down to `mindestSkala` of its size, and truncated at
// the end with "…" only when that is still too wide. `metrik` measures the text at full size.
struct Passung
{
    qreal skala = 1.0;
    QString text;
};
inline constexpr qreal mindestSkala = 0.7;
Passung passe(const QFontMetricsF& metrik, const QString& text, qreal breite, qreal minSkala = mindestSkala);

} // namespace Listenregeln
