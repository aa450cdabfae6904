/*
 * Keeps two keys in step with one lyrics setting. A click writes the setting and lights nothing
 * itself; the keys are relit in zeige when geaendert arrives, so both follow the setting whoever
 * changed it. The keys are children of the column widget, not of this object.
 */
#include "ansicht/LiedtextReihe.h"

#include "ansicht/ChromStil.h"
#include "plattform/Schriften.h"
#include "titel/Liedtexte.h"

namespace {

constexpr qreal tastenRadius = 9;

QFont tastenSchrift() { return Schriften::rund(14, QFont::ExtraBold); }

} // namespace

LiedtextReihe::LiedtextReihe(QWidget* spalte, Liedtexte* texte)
    : QObject(spalte)
    , m_texte(texte ? *texte : Liedtexte::shared())
    , m_an(new ChromTaste(spalte))
    , m_aus(new ChromTaste(spalte))
{
    for (auto [taste, text, an] : {std::tuple{m_an, QStringLiteral("AN"), true}, std::tuple{m_aus, QStringLiteral("AUS"), false}}) {
        taste->setzeRadius(tastenRadius);
        taste->setzeBeschriftung(symbolUndText(std::nullopt, text, tastenSchrift()));
        taste->setAccessibleName(titel() + u' ' + text);
        // The init-capture copies this pass's value, so each key keeps its own; a reference to the
        // loop variable would dangle.
        connect(taste, &QAbstractButton::clicked, this, [this, einschalten = an] { m_texte.setzeAn(einschalten); });
    }
    connect(&m_texte, &Liedtexte::geaendert, this, &LiedtextReihe::zeige);
    zeige();
}

QString LiedtextReihe::titel()
{
    return QStringLiteral("LIEDTEXTE");
}

void LiedtextReihe::zeige()
{
    // The setting in force is the lit key.
    m_an->setzeAn(m_texte.an());
    m_aus->setzeAn(!m_texte.an());
}

void LiedtextReihe::platziere(const QRectF& zeile)
{
    const qreal oben = zeile.center().y() - tasteHoehe / 2;
    // A row ending at x = 500 puts AUS at 400…500 and AN at 290…390.
    m_aus->platziere(QRectF(zeile.right() - tasteBreite, oben, tasteBreite, tasteHoehe));
    m_an->platziere(QRectF(zeile.right() - 2 * tasteBreite - tastenAbstand, oben, tasteBreite, tasteHoehe));
}

#include "moc_LiedtextReihe.cpp"
