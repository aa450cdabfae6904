#include "ansicht/Listenkasten.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/Symbole.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Titelsuche.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

using Listenregeln::Inhalt;

namespace {

// Lengths in points, multiplied by f unless marked absolute; font sizes in points times f.
namespace Mass {
constexpr qreal radius = 13;         // the box's corners
constexpr qreal rand = 3;            // the box's chrome border
constexpr qreal stapel = 6;          // between the header row and the content
constexpr qreal kopfHoehe = 38;      // at least
constexpr qreal kopfSeite = 12;      // header margin left and right
constexpr qreal kopfOben = 10;       // header margin above
constexpr qreal kopfAbstand = 8;     // between header items
constexpr qreal kopfSchrift = 13;
constexpr qreal tasteBreite = 104;
constexpr qreal tasteHoehe = 38;
constexpr qreal tasteRadius = 8;
constexpr qreal tasteSchrift = 13;
constexpr qreal tasteSpalt = 5;      // between the chevron and the label
constexpr qreal hinweisSchrift = 15;
constexpr qreal hinweisRand = 20;
constexpr qreal listeSeite = 10;
constexpr qreal listeUnten = 10;
constexpr qreal listeOben = 2;       // absolute
constexpr qreal zeilenRadius = 8;
constexpr qreal ordnerHoehe = 46;
constexpr qreal ordnerAbstand = 4;
constexpr qreal ordnerInnen = 12;    // label margin left and right
constexpr qreal ordnerSpalt = 10;    // between label items
constexpr qreal symbolBreite = 30;
constexpr qreal symbolSchrift = 16;
constexpr qreal nameSchrift = 17;
constexpr qreal luecke = 4;          // absolute: the least gap before the count
constexpr qreal zahlSchrift = 14;
constexpr qreal titelHoehe = 44;
constexpr qreal titelAbstand = 2;
constexpr qreal titelInnen = 6;
constexpr qreal titelSpalt = 8;
constexpr qreal markeBreite = 38;
constexpr qreal markeSchrift = 13;
constexpr qreal textSchrift = 16;
} // namespace Mass

// Fonts are scaled with the painter; unhinted outlines keep their widths proportional at every
// scale, so that what was measured at the nominal size is what is drawn.
QFont unhinted(QFont schrift)
{
    schrift.setHintingPreference(QFont::PreferNoHinting);
    return schrift;
}

} // namespace

Listenkasten::Listenkasten(Spieler& s, Bibliothek& b, Tags& tags, QWidget* parent)
    : Listenkasten(s, b, &tags, parent)
{
}

Listenkasten::Listenkasten(Spieler& s, Bibliothek& b, Tags* tags, QWidget* parent)
    : QWidget(parent), m_s(s), m_b(b), m_eigeneTags(tags), m_zurueck(new ChromTaste(this)), m_feld(new Zeilenfeld(this))
{
    // The program's rounded face stands in for the system font; the monospaced face for its
    // monospaced design.
    m_schrift.kopf = unhinted(Schriften::mono(Mass::kopfSchrift, QFont::Bold));
    m_schrift.taste = unhinted(Schriften::rund(Mass::tasteSchrift, QFont::ExtraBold));
    m_schrift.hinweis = unhinted(Schriften::rund(Mass::hinweisSchrift, QFont::DemiBold));
    m_schrift.name = unhinted(Schriften::rund(Mass::nameSchrift, QFont::DemiBold));
    m_schrift.zahl = unhinted(Schriften::mono(Mass::zahlSchrift, QFont::Bold));
    m_schrift.marke = unhinted(Schriften::mono(Mass::markeSchrift, QFont::Bold));
    m_schrift.titel = unhinted(Schriften::rund(Mass::textSchrift, QFont::DemiBold));

    m_zurueck->setAccessibleName(QStringLiteral("Listen"));
    m_zurueck->setzeBeschriftung(
        [this](QPainter& p, const QRectF& rahmen, const QColor& farbe) { maleTaste(p, rahmen, farbe); });
    m_zurueck->hide();
    connect(m_zurueck, &ChromTaste::clicked, this, &Listenkasten::zeigeListen);
    setTabOrder(m_zurueck, m_feld);

    connect(&m_s, &Spieler::ordnerChanged, this, &Listenkasten::aktualisiere);
    connect(&m_s, &Spieler::indexChanged, this, &Listenkasten::indexGeaendert);
    connect(&m_s, &Spieler::spieltChanged, this, &Listenkasten::spieltGeaendert);
    connect(&m_b, &Bibliothek::ordnerChanged, this, &Listenkasten::aktualisiere);
    connect(&m_b, &Bibliothek::liestChanged, this, &Listenkasten::aktualisiere);
    connect(&m_b, &Bibliothek::quelleTextChanged, this, &Listenkasten::aktualisiere);

    m_zurueck->setzeRadius(Mass::tasteRadius * m_f);
    m_index = m_s.index();
    aktualisiere();
}

Zeilenraster Listenkasten::listenRaster(int anzahl, qreal f)
{
    return Zeilenraster{anzahl,
                        Mass::ordnerHoehe * f,
                        Mass::ordnerAbstand * f,
                        Mass::listeOben,
                        Mass::listeUnten * f,
                        Mass::listeSeite * f,
                        Mass::zeilenRadius * f};
}

Zeilenraster Listenkasten::titelRaster(int anzahl, qreal f)
{
    return Zeilenraster{anzahl,
                        Mass::titelHoehe * f,
                        Mass::titelAbstand * f,
                        Mass::listeOben,
                        Mass::listeUnten * f,
                        Mass::listeSeite * f,
                        Mass::zeilenRadius * f};
}

bool Listenkasten::listenModus() const
{
    return Listenregeln::listenModus(m_zeigtOrdner, m_s.ordner().has_value());
}

QSize Listenkasten::sizeHint() const
{
    return QSizeF(360 * m_f, 420 * m_f).toSize();
}

void Listenkasten::setzeF(qreal f)
{
    if (f <= 0 || f == m_f)
        return;
    m_f = f;
    m_zurueck->setzeRadius(Mass::tasteRadius * f);
    if (m_inhalt == Inhalt::listen)
        m_feld->setzeRaster(listenRaster(int(m_listen.size()), f));
    else if (m_inhalt == Inhalt::titel && m_s.ordner())
        m_feld->setzeRaster(titelRaster(int(m_s.ordner()->titel.size()), f));
    else if (m_inhalt == Inhalt::treffer)
        m_feld->setzeRaster(titelRaster(m_feld->raster().anzahl, f));
    ordne();
    updateGeometry();
    update();
}

void Listenkasten::setzeExtra(QWidget* extra)
{
    if (extra == m_extra)
        return;
    delete m_extra.data();
    m_extra = extra;
    if (extra) {
        extra->setParent(this);
        extra->show();
        setTabOrder(m_feld, extra);
    }
    ordne();
    update();
}

void Listenkasten::aktualisiere()
{
    if (zeigeTreffer())
        return;
    const bool listen = listenModus();
    m_listen = m_b.ordner();
    const Inhalt neu = Listenregeln::inhalt(m_b.liest(), m_listen.size(), listen);
    const bool andereArt = neu != m_inhalt;
    m_inhalt = neu;
    m_kopf = listen ? Listenregeln::kopfListen(m_b.quelleText()) : Listenregeln::kopfTitel(*m_s.ordner());
    m_zurueck->setVisible(Listenregeln::zurueckTaste(listen, m_listen.size()));
    m_index = m_s.index();

    switch (neu) {
    case Inhalt::listen: {
        m_gezeigt.reset();
        m_zentrieren = false;
        const Zeilenraster raster = listenRaster(int(m_listen.size()), m_f);
        if (andereArt) {
            m_feld->setzeZeilen(listenZeilen());
            m_feld->neuerInhalt(raster);
        } else {
            m_feld->setzeRaster(raster);
        }
        m_feld->setAccessibleName(QStringLiteral("Listen"));
        break;
    }
    case Inhalt::titel: {
        const Ordner& offen = *m_s.ordner();
        const Zeilenraster raster = titelRaster(int(offen.titel.size()), m_f);
        // A list shown anew starts at its top and centres its current row once it is on screen; the
        // same list with other titles (a re-read) keeps its place.
        if (andereArt || m_gezeigt != offen.id) {
            m_gezeigt = offen.id;
            m_feld->setzeZeilen(titelZeilen());
            m_feld->neuerInhalt(raster);
            m_zentrieren = true;
            QMetaObject::invokeMethod(this, &Listenkasten::zentriereAusstehend, Qt::QueuedConnection);
        } else {
            m_feld->setzeRaster(raster);
        }
        m_feld->setAccessibleName(offen.name);
        break;
    }
    case Inhalt::treffer:
    case Inhalt::liest:
    case Inhalt::leer:
        m_gezeigt.reset();
        m_zentrieren = false;
        break;
    }
    m_feld->setVisible(neu == Inhalt::listen || neu == Inhalt::titel);
    setAccessibleName(m_kopf);
    setAccessibleDescription(Listenregeln::hinweis(neu).value_or(QString()));
    ordne();
    if (andereArt && neu == Inhalt::listen && m_feld->hasFocus())
        m_feld->fokusEinstieg();
    update();
}

void Listenkasten::zentriereAusstehend()
{
    // Waits until the box is on screen with its real size: before that "the middle" means nothing.
    if (!m_zentrieren || !isVisible() || m_inhalt != Inhalt::titel)
        return;
    m_zentrieren = false;
    if (m_index)
        m_feld->zentriere(*m_index, false);
    if (m_feld->hasFocus())
        m_feld->fokusEinstieg();
}

void Listenkasten::indexGeaendert()
{
    const std::optional<int> alt = m_index;
    m_index = m_s.index();
    if (m_inhalt == Inhalt::treffer)
        m_feld->update();
    if (m_inhalt != Inhalt::titel)
        return;
    if (alt)
        m_feld->aktualisiereZeile(*alt);
    if (!m_index)
        return;
    m_feld->aktualisiereZeile(*m_index);
    if (!m_zentrieren)
        m_feld->zentriere(*m_index, true);
}

void Listenkasten::spieltGeaendert()
{
    if (m_inhalt == Inhalt::titel && m_index)
        m_feld->aktualisiereZeile(*m_index);
    if (m_inhalt == Inhalt::treffer)
        m_feld->update();
}

void Listenkasten::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && m_inhalt == Inhalt::titel && m_zurueck->isVisible()) {
        zeigeListen();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Listenkasten::zeigeListen()
{
    m_zeigtOrdner = true;
    aktualisiere();
}

void Listenkasten::waehleListe(int i)
{
    if (i < 0 || i >= m_listen.size())
        return;
    const Ordner gewaehlt = m_listen.at(i);
    m_s.oeffne(gewaehlt);
    m_zeigtOrdner = false;
    aktualisiere();
}

void Listenkasten::waehleTitel(int i)
{
    if (m_s.index() == i) {
        if (m_s.spielt())
            m_s.pause();
        else
            m_s.weiter();
        return;
    }
    m_s.spiele(i);
}

Zeilenfeld::Zeilen Listenkasten::listenZeilen()
{
    Zeilenfeld::Zeilen z;
    z.male = [this](QPainter& p, int i, const QRectF& r, const QColor& farbe) { maleListe(p, i, r, farbe); };
    z.an = [this](int i) { return m_s.ordner() && m_listen.at(i).id == m_s.ordner()->id; };
    z.aktuelle = [this]() -> std::optional<int> {
        if (!m_s.ordner())
            return std::nullopt;
        for (int i = 0; i < m_listen.size(); ++i) {
            if (m_listen.at(i).id == m_s.ordner()->id)
                return i;
        }
        return std::nullopt;
    };
    z.waehle = [this](int i) { waehleListe(i); };
    z.name = [this](int i) { return m_listen.at(i).name; };
    z.beschreibung = [this](int i) { return QStringLiteral("%1 Titel").arg(m_listen.at(i).titel.size()); };
    return z;
}

Zeilenfeld::Zeilen Listenkasten::titelZeilen()
{
    Zeilenfeld::Zeilen z;
    z.male = [this](QPainter& p, int i, const QRectF& r, const QColor& farbe) { maleTitel(p, i, r, farbe); };
    z.an = [this](int i) { return m_s.index() == i; };
    z.aktuelle = [this] { return m_s.index(); };
    z.waehle = [this](int i) { waehleTitel(i); };
    z.name = [this](int i) {
        return m_s.ordner() ? Listenregeln::zeilenText(tags().fuer(m_s.ordner()->titel.at(i))) : QString();
    };
    z.beschreibung = [this](int i) {
        if (m_s.index() != i)
            return QStringLiteral("Titel %1").arg(i + 1);
        return m_s.spielt() ? QStringLiteral("spielt") : QStringLiteral("pausiert");
    };
    return z;
}

void Listenkasten::ordne()
{
    const qreal f = m_f;
    const qreal oben = Mass::kopfOben * f;
    qreal hoehe = Mass::kopfHoehe * f;
    QSize extraGroesse;
    if (m_extra) {
        extraGroesse = m_extra->sizeHint().isValid() ? m_extra->sizeHint() : m_extra->size();
        extraGroesse = extraGroesse.expandedTo(m_extra->minimumSize()).boundedTo(m_extra->maximumSize());
        hoehe = std::max<qreal>(hoehe, extraGroesse.height());
    }
    qreal links = Mass::kopfSeite * f;
    qreal rechts = width() - Mass::kopfSeite * f;
    if (m_zurueck->isVisibleTo(this)) {
        const qreal h = Mass::tasteHoehe * f;
        m_zurueck->platziere(QRectF(links, oben + (hoehe - h) / 2, Mass::tasteBreite * f, h));
        links += Mass::tasteBreite * f + Mass::kopfAbstand * f;
    }
    if (m_extra) {
        const QRectF r(rechts - extraGroesse.width(), oben + (hoehe - extraGroesse.height()) / 2,
                       extraGroesse.width(), extraGroesse.height());
        m_extra->setGeometry(r.toRect());
        rechts = r.left() - Mass::kopfAbstand * f;
    }
    m_kopfRahmen = QRectF(links, oben, std::max<qreal>(0, rechts - links), hoehe);

    const qreal inhaltOben = oben + hoehe + Mass::stapel * f;
    m_inhaltRahmen = QRectF(0, inhaltOben, width(), std::max<qreal>(0, height() - inhaltOben));
    const int feldOben = int(std::floor(inhaltOben));
    m_feld->setGeometry(0, feldOben, width(), std::max(0, height() - feldOben));
    m_feld->setzeKasten(QRectF(rect()).translated(0, -feldOben), Mass::radius * f, Mass::rand * f);
    m_vorbild.folge([this] { return stand(); }, size(), devicePixelRatioF(), &maleGanz);
}

void Listenkasten::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ordne();
}

void Listenkasten::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    ordne();
    zentriereAusstehend();
}

void Listenkasten::schreibe(QPainter& p, const QRectF& rahmen, const QFont& schrift, const QColor& farbe,
                            int ausrichtung, const QString& text) const
{
    if (rahmen.width() <= 0)
        return;
    p.save();
    p.translate(rahmen.topLeft());
    p.scale(m_f, m_f);
    p.setFont(schrift);
    p.setPen(farbe);
    const QRectF r(0, 0, rahmen.width() / m_f, rahmen.height() / m_f);
    const QString zeile = QFontMetricsF(schrift).elidedText(text, Qt::ElideRight, r.width());
    p.drawText(r, ausrichtung | Qt::TextSingleLine, zeile);
    p.restore();
}

Listenkasten::Stand Listenkasten::stand() const
{
    return Stand{m_f, size(), m_kopfRahmen, m_kopf, m_schrift.kopf, m_inhalt, m_inhaltRahmen, m_schrift.hinweis};
}

void Listenkasten::male(QPainter& p, const Stand& s, const QRect& neu)
{
    const qreal f = s.f;
    const QRectF kasten(QPointF(0, 0), QSizeF(s.groesse));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Kasten::grund(p, kasten, Chrom::kasten(kasten), Mass::radius * f);

    if (neu.intersects(s.kopfRahmen.toAlignedRect()) && s.kopfRahmen.width() > 0) {
        // The header shrinks to 70 % before it is cut short.
        const Listenregeln::Passung passung =
            Listenregeln::passe(QFontMetricsF(s.kopfSchrift), s.kopf, s.kopfRahmen.width() / f);
        const qreal skala = f * passung.skala;
        p.save();
        p.translate(s.kopfRahmen.left(), s.kopfRahmen.center().y());
        p.scale(skala, skala);
        p.setFont(s.kopfSchrift);
        p.setPen(Color::lcd);
        const qreal breite = s.kopfRahmen.width() / skala;
        p.drawText(QRectF(0, -s.kopfRahmen.height() / skala, breite, 2 * s.kopfRahmen.height() / skala),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, passung.text);
        p.restore();
    }

    if (const std::optional<QString> hinweis = Listenregeln::hinweis(s.inhalt)) {
        const qreal r = Mass::hinweisRand * f;
        const QRectF bereich = s.inhaltRahmen.adjusted(r, r, -r, -r);
        if (bereich.width() > 0 && bereich.height() > 0) {
            p.save();
            p.setClipRect(bereich);
            p.translate(bereich.topLeft());
            p.scale(f, f);
            p.setFont(s.hinweisSchrift);
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 0, bereich.width() / f, bereich.height() / f),
                       Qt::AlignCenter | Qt::TextWordWrap, *hinweis);
            p.restore();
        }
    }

    Kasten::rand(p, kasten, Mass::radius * f, Mass::rand * f);
}

void Listenkasten::maleGanz(QPainter& p, const Stand& s)
{
    male(p, s, QRect(QPoint(0, 0), s.groesse));
}

void Listenkasten::zeichneVoraus()
{
    // A size set while the box is hidden reaches resizeEvent only when it is shown: laid out for it
    // now, the picture is of the layout the paint will have, not of the one before.
    if (testAttribute(Qt::WA_PendingResizeEvent))
        ordne();
    m_vorbild.starte(stand(), size(), devicePixelRatioF(), &maleGanz);
}

void Listenkasten::paintEvent(QPaintEvent* e)
{
    const Stand s = stand();
    QPainter p(this);
    if (e->rect() != rect())
        m_vorbild.verwirf();
    else if (m_vorbild.zeige(p, s, size(), devicePixelRatioF()))
        return;
    male(p, s, e->rect());
}

void Listenkasten::maleTaste(QPainter& p, const QRectF& rahmen, const QColor& farbe) const
{
    const qreal f = m_f;
    const QFontMetricsF metrik(m_schrift.taste);
    const qreal textBreite = metrik.horizontalAdvance(Listenregeln::zurueckText) * f;
    const QSizeF symbol = Symbole::groesse(Symbol::chevronLeft, Mass::tasteSchrift * f, QFont::ExtraBold);
    const qreal spalt = Mass::tasteSpalt * f;
    const qreal links = rahmen.center().x() - (symbol.width() + spalt + textBreite) / 2;
    Symbole::male(p, Symbol::chevronLeft, QPointF(links + symbol.width() / 2, rahmen.center().y()),
                  Mass::tasteSchrift * f, farbe, QFont::ExtraBold);
    const qreal x = links + symbol.width() + spalt;
    schreibe(p, QRectF(x, rahmen.top(), rahmen.right() - x, rahmen.height()), m_schrift.taste, farbe,
             Qt::AlignLeft | Qt::AlignVCenter, Listenregeln::zurueckText);
}

void Listenkasten::maleListe(QPainter& p, int i, const QRectF& r, const QColor& farbe)
{
    const qreal f = m_f;
    const Ordner& liste = m_listen.at(i);
    const QRectF innen = r.adjusted(Mass::ordnerInnen * f, 0, -Mass::ordnerInnen * f, 0);
    Symbole::male(p, Listenregeln::listenSymbol(liste.id),
                  QPointF(innen.left() + Mass::symbolBreite * f / 2, r.center().y()), Mass::symbolSchrift * f,
                  farbe, QFont::Bold);

    const QString zahl = QString::number(liste.titel.size());
    const qreal zahlBreite = std::ceil(QFontMetricsF(m_schrift.zahl).horizontalAdvance(zahl) * f * 100) / 100;
    schreibe(p, QRectF(innen.right() - zahlBreite, r.top(), zahlBreite, r.height()), m_schrift.zahl, farbe,
             Qt::AlignRight | Qt::AlignVCenter, zahl);

    const qreal nameLinks = innen.left() + (Mass::symbolBreite + Mass::ordnerSpalt) * f;
    // Name, gap and count are separated by the row's spacing; the gap is at least 4 wide.
    const qreal nameRechts = innen.right() - zahlBreite - 2 * Mass::ordnerSpalt * f - Mass::luecke;
    schreibe(p, QRectF(nameLinks, r.top(), nameRechts - nameLinks, r.height()), m_schrift.name, farbe,
             Qt::AlignLeft | Qt::AlignVCenter, liste.name);
}

void Listenkasten::maleTitel(QPainter& p, int i, const QRectF& r, const QColor& farbe)
{
    const std::optional<Ordner>& offen = m_s.ordner();
    if (!offen || i >= offen->titel.size())
        return;
    const qreal f = m_f;
    const QRectF innen = r.adjusted(Mass::titelInnen * f, 0, -Mass::titelInnen * f, 0);
    const QRectF markeRahmen(innen.left(), r.top(), Mass::markeBreite * f, r.height());
    const Listenregeln::Marke marke = Listenregeln::marke(i, m_s.index(), m_s.spielt());
    if (marke.symbol)
        Symbole::male(p, *marke.symbol, markeRahmen.center(), Mass::markeSchrift * f, farbe, QFont::Bold);
    else
        schreibe(p, markeRahmen, m_schrift.marke, farbe, Qt::AlignCenter, marke.nummer);

    const qreal textLinks = markeRahmen.right() + Mass::titelSpalt * f;
    // The flexible gap after the text keeps the row's spacing from the trailing margin.
    const qreal textRechts = innen.right() - Mass::titelSpalt * f;
    schreibe(p, QRectF(textLinks, r.top(), textRechts - textLinks, r.height()), m_schrift.titel, farbe,
             Qt::AlignLeft | Qt::AlignVCenter, Listenregeln::zeilenText(tags().fuer(offen->titel.at(i))));
}

Tags& Listenkasten::tags() const
{
    Tags& t = m_eigeneTags ? *m_eigeneTags : Tags::shared();
    if (!m_tagsVerbunden) {
        // Names that arrive later repaint the rows that show them.
        m_tagsVerbunden = true;
        auto* selbst = const_cast<Listenkasten*>(this);
        connect(&t, &Tags::werteChanged, selbst, [this] {
            if (m_inhalt == Inhalt::titel || m_inhalt == Inhalt::treffer)
                m_feld->update();
        });
    }
    return t;
}

#include "moc_Listenkasten.cpp"
