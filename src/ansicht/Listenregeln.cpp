#include "ansicht/Listenregeln.h"

#include "bibliothek/Bibliothek.h"

#include <QDir>

namespace {
const QString trenner = QStringLiteral(" · ");
const QString strich = QStringLiteral(" – ");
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
        break;
    }
    return std::nullopt;
}

QString kopfListen(const QString& quelleText)
{
    return QStringLiteral("LISTEN") + trenner + quelleText;
}

QString kopfTitel(const Ordner& offen)
{
    return offen.name.toUpper() + trenner + QString::number(offen.titel.size());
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
