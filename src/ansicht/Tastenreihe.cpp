#include "ansicht/Tastenreihe.h"

#include "ansicht/ChromStil.h"
#include "ansicht/LautKnopf.h"
#include "spieler/Spieler.h"


#include <algorithm>
#include <cmath>

Tastenreihe::Tastenreihe(Spieler& s, QWidget* parent) : QWidget(parent), m_s(s)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Made in the order of the row, which is also the order of keyboard focus.
    neueTaste(Taste::zufall, QStringLiteral("Zufall"));
    neueTaste(Taste::zurueck, QStringLiteral("Voriger Titel"));
    m_knopf = new LautKnopf(m_s, this);
    connect(m_knopf, &LautKnopf::scheinGeaendert, this, &Tastenreihe::staple);
    neueTaste(Taste::vor, QStringLiteral("Nächster Titel"));
    neueTaste(Taste::wiederholen, QStringLiteral("Wiederholen"));

    connect(&taste(Taste::zufall), &ChromTaste::clicked, this, [this] { m_s.setzeZufall(!m_s.zufall()); });
    connect(&taste(Taste::zurueck), &ChromTaste::clicked, this, [this] { m_s.zurueck(); });
    connect(&taste(Taste::vor), &ChromTaste::clicked, this, [this] { m_s.vor(); });
    connect(&taste(Taste::wiederholen), &ChromTaste::clicked, this, [this] {
        m_s.setzeWiederholen(Wiederholen((int(m_s.wiederholen()) + 1) % 3));
    });

    auto zufall = [this] { taste(Taste::zufall).setzeAn(m_s.zufall()); };
    auto wiederholen = [this] {
        taste(Taste::wiederholen).setzeAn(m_s.wiederholen() != Wiederholen::aus);
        beschrifte(); // the symbol may change while the key stays lit
    };
    connect(&m_s, &Spieler::zufallChanged, this, zufall);
    connect(&m_s, &Spieler::wiederholenChanged, this, wiederholen);
    zufall();
    wiederholen();
    ordne();
}

void Tastenreihe::beschrifte()
{
    for (Taste t : {Taste::zufall, Taste::zurueck, Taste::vor, Taste::wiederholen})
        taste(t).setzeBeschriftung(nurSymbol(symbol(t), symbolGroesse * m_f, QFont::Bold));
}

void Tastenreihe::zeichneVoraus()
{
    m_knopf->zeichneVoraus();
    for (ChromTaste* k : m_tasten)
        k->zeichneVoraus();
}

Tastenreihe::~Tastenreihe()
{
    ChromStil::trenneKinder(this);
}

ChromTaste* Tastenreihe::neueTaste(Taste t, const QString& name)
{
    auto* k = new ChromTaste(this);
    k->setAccessibleName(name);
    // Focus comes from the keyboard only: a click does not leave the focused look behind.
    k->setFocusPolicy(Qt::TabFocus);
    connect(k, &ChromTaste::scheinGeaendert, this, &Tastenreihe::staple);
    m_tasten[std::size_t(t)] = k;
    return k;
}

Symbol Tastenreihe::wiederholSymbol(Wiederholen w)
{
    return w == Wiederholen::eins ? Symbol::repeat1 : Symbol::repeat;
}

Symbol Tastenreihe::symbol(Taste t) const
{
    switch (t) {
    case Taste::zufall:
        return Symbol::shuffle;
    case Taste::zurueck:
        return Symbol::backwardFill;
    case Taste::vor:
        return Symbol::forwardFill;
    case Taste::wiederholen:
        break;
    }
    return wiederholSymbol(m_s.wiederholen());
}

void Tastenreihe::setzeF(qreal f)
{
    if (f == m_f)
        return;
    m_f = f;
    m_knopf->setzeF(f);
    beschrifte();
    updateGeometry();
    ordne();
}

QSize Tastenreihe::sizeHint() const
{
    const QSizeF knopf = LautKnopf::groesse(m_f);
    return QSizeF(knopf.width() + 4 * abstand * m_f + 4 * tastenHoehe * m_f, hoehe * m_f).toSize();
}

qreal Tastenreihe::ueberstand(const QSizeF& reihe, qreal f)
{
    const QSizeF taste(std::max<qreal>(0, (reihe.width() - LautKnopf::groesse(f).width() - 4 * abstand * f) / 4),
                       tastenHoehe * f);
    return std::max(ChromStil::ueberstand(taste), LautKnopf::ueberstand(f));
}

void Tastenreihe::platziere(const QRectF& reihe)
{
    m_platz = reihe;
    const qreal rand = ueberstand(reihe.size(), m_f);
    setGeometry(reihe.adjusted(-rand, -rand, rand, rand).toAlignedRect());
    ordne();
}

QRectF Tastenreihe::reihe() const
{
    if (!m_platz)
        return QRectF(rect());
    return QRectF(m_platz->topLeft() - QPointF(pos()), m_platz->size());
}

void Tastenreihe::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ordne();
}

void Tastenreihe::ordne()
{
    const QRectF r = reihe();
    const qreal f = m_f;
    const QSizeF knopfGroesse = LautKnopf::groesse(f);
    const qreal breite = std::max<qreal>(0, (r.width() - knopfGroesse.width() - 4 * abstand * f) / 4);
    const qreal mitte = r.center().y();
    qreal x = r.left();
    auto naechste = [&](qreal w) {
        const qreal links = x;
        x += w + abstand * f;
        return links;
    };
    for (Taste t : {Taste::zufall, Taste::zurueck}) {
        taste(t).setzeRadius(radius * f);
        taste(t).platziere(QRectF(naechste(breite), mitte - tastenHoehe * f / 2, breite, tastenHoehe * f));
    }
    m_knopf->platziere(QRectF(QPointF(naechste(knopfGroesse.width()), mitte - knopfGroesse.height() / 2), knopfGroesse));
    for (Taste t : {Taste::vor, Taste::wiederholen}) {
        taste(t).setzeRadius(radius * f);
        taste(t).platziere(QRectF(naechste(breite), mitte - tastenHoehe * f / 2, breite, tastenHoehe * f));
    }

    staple();
}

void Tastenreihe::staple()
{
    // Each control's widget is larger than what takes its clicks (glows, arcs) and covers its
    // neighbours' keys: the one that glows most lies lowest, and each leaves out the click areas of
    // those below it.
    if (!m_knopf || std::find(m_tasten.begin(), m_tasten.end(), nullptr) != m_tasten.end())
        return;
    QList<ChromStil::Nachbar> nachbarn;
    for (ChromTaste* k : m_tasten)
        nachbarn.append({k, k->rahmen(), k->schein()});
    nachbarn.append({m_knopf, m_knopf->knopfRahmen().translated(m_knopf->pos()), m_knopf->schein()});
    ChromStil::stapeln(nachbarn);
}

#include "moc_Tastenreihe.cpp"
