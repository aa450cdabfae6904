#include "ansicht/Listenregeln.h"

#include "bibliothek/Bibliothek.h"

#include <QDir>

#include <algorithm>

namespace {
const QString trenner = QStringLiteral(" · ");
const QString strich = QStringLiteral(" – ");

// Whether the text carries right-to-left letters or explicit direction marks of its own.
bool mitRichtung(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            return false;
        }
    });
}
} // namespace

namespace Listenregeln {

bool listenModus(bool zeigtOrdner, bool ordnerOffen)
{
    return zeigtOrdner || !ordnerOffen;
}

Inhalt inhalt(bool liest, qsizetype anzahlListen, bool listenModus)
{
    if (anzahlListen == 0)
        return liest ? Inhalt::liest : Inhalt::leer;
    return listenModus ? Inhalt::listen : Inhalt::titel;
}

QString mitTilde(const QString& pfad, const QString& heim)
{
    const QString h = QDir::cleanPath(heim);
    const QString p = QDir::cleanPath(pfad);
    if (h.isEmpty() || h == QLatin1String("/"))
        return p;
    if (p == h)
        return QStringLiteral("~");
    if (p.startsWith(h + u'/'))
        return QStringLiteral("~") + p.mid(h.size());
    return p;
}

QString leerText(const QString& musikOrdner, const QString& heim)
{
    return QStringLiteral("Noch keine Musik.\n\nWähle über das Zahnrad deinen MP3-Ordner – zum Beispiel denselben wie "
                          "in Wellino – oder lege MP3s in ")
        + mitTilde(musikOrdner, heim) + u'.';
}

QString leerText()
{
    return leerText(Bibliothek::lokalerOrdner(), QDir::homePath());
}

std::optional<QString> hinweis(Inhalt inhalt)
{
    switch (inhalt) {
    case Inhalt::liest:
        return liestText;
    case Inhalt::leer:
        return leerText();
    case Inhalt::listen:
    case Inhalt::titel:
    case Inhalt::treffer:
        break;
    }
    return std::nullopt;
}

QString kopfListen(const QString& quelleText)
{
    return QStringLiteral("LISTEN") + trenner + quelleText;
}

QString abgeschirmt(const QString& name)
{
    if (!mitRichtung(name))
        return name;
    // First strong isolate … pop directional isolate: the name keeps its own direction inside,
    // and neither sets the line's direction nor draws the neutral separator and the digits after
    // it into its run.
    return QChar(0x2068) + name + QChar(0x2069);
}

QString kopfTitel(const Ordner& offen)
{
    return abgeschirmt(offen.name.toUpper()) + trenner + QString::number(offen.titel.size());
}

bool zurueckTaste(bool listenModus, qsizetype anzahlListen)
{
    return !listenModus && anzahlListen >= 2;
}

QString zeilenText(const Tags::Paar& paar)
{
    if (paar.interpret.isEmpty())
        return paar.titel;
    return paar.interpret + strich + paar.titel;
}

Symbol listenSymbol(const QString& id)
{
    if (id == OrdnerId::alle)
        return Symbol::musicNoteList;
    if (id == OrdnerId::fremde)
        return Symbol::trayFullFill;
    return Symbol::folderFill;
}

Marke marke(int position, std::optional<int> index, bool spielt)
{
    if (index == position)
        return Marke{spielt ? Symbol::speakerWave2Fill : Symbol::pauseFill, {}};
    return Marke{std::nullopt, QString::number(position + 1)};
}

Passung passe(const QFontMetricsF& metrik, const QString& text, qreal breite, qreal minSkala)
{
    const qreal voll = metrik.horizontalAdvance(text);
    if (voll <= breite || voll <= 0)
        return Passung{1.0, text};
    if (voll * minSkala <= breite)
        return Passung{breite / voll, text};
    // At the smallest size the text has breite / minSkala of full-size width to fill.
    return Passung{minSkala, metrik.elidedText(text, Qt::ElideRight, breite / minSkala)};
}

} // namespace Listenregeln
