#include "ansicht/PlayerAnsicht.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Display.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/Listenkasten.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Suchtasten.h"
#include "ansicht/Symbole.h"
#include "ansicht/Tastaturfokus.h"
#include "ansicht/Tastenreihe.h"
#include "ansicht/Vorbild.h"
#include "app/Uebergabe.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Titelsuche.h"
#include "plattform/Einstellungen.h"
#include "plattform/Schriften.h"
#include "plattform/Startschalter.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QBackingStore>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal geraeteAbstand = 3; // absolute: the device's inset from the window's edges
constexpr qreal kopfHoehe = 40, tastenHoehe = 76, displayHochkant = 196;
// The device alone is one column at f = 1: margins of 20 above and below, the header row, a gap of
// 14, the display at its least (176: the picture's 92 with the scale and the time row under it), a
// gap of 14 and the key row. The window's height holds it with the device's inset.
constexpr qreal alleinSpalte = 20 + kopfHoehe + 14 + 176 + 14 + tastenHoehe + 20;

} // namespace

PlayerAnsicht::Anordnung PlayerAnsicht::anordnung(bool liste, const QSizeF& g)
{
    if (!liste)
        return Anordnung::allein;
    return g.width() > g.height() ? Anordnung::quer : Anordnung::hoch;
}

qreal PlayerAnsicht::faktor(bool liste, const QSizeF& g)
{
    const qreal w = g.width(), h = g.height();
    qreal roh = 1;
    switch (anordnung(liste, g)) {
    case Anordnung::quer:
        roh = std::min(w / 860, h / 400);
        break;
    case Anordnung::hoch:
        roh = std::min(w / 400, h / 760);
        break;
    case Anordnung::allein:
        roh = std::min(w / 400, (h - 2 * geraeteAbstand) / alleinSpalte);
        break;
    }
    return std::clamp(roh, fKleinst, fGroesst);
}

PlayerAnsicht::PlayerAnsicht(QWidget* parent) : PlayerAnsicht(Umgebung{}, parent) {}

PlayerAnsicht::PlayerAnsicht(const Umgebung& u, QWidget* parent)
    : QWidget(parent)
    , m_s(u.spieler ? *u.spieler : Spieler::shared())
    , m_b(u.bibliothek ? *u.bibliothek : Bibliothek::shared())
    , m_eigeneTags(u.tags)
    , m_uebergabe(u.uebergabe ? *u.uebergabe : Uebergabe::shared())
    , m_liste(listeGemerkt())
    , m_geraet(new QWidget(this))
    , m_platte(new Frontplatte(m_geraet))
    , m_schriftzug(new Schriftzug(m_geraet))
    , m_listenSchalter(new ChromTaste(m_geraet))
    , m_ordnerTaste(new ChromTaste(m_geraet))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    Tastaturfokus::alsRast(this);
    m_geraet->setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    // The key exists from the start, so a fresh install stores its default.
    Einstellungen::setzeGeaendert(Schluessel::listeZeigen, m_liste);

    m_listenSchalter->setzeAn(m_liste);
    m_listenSchalter->setAccessibleName(m_liste ? QStringLiteral("Titelliste ausblenden") : QStringLiteral("Titelliste anzeigen"));
    connect(m_listenSchalter, &QAbstractButton::clicked, this, [this] { setzeListe(!m_liste); });
    m_ordnerTaste->setAccessibleName(QStringLiteral("MP3-Ordner und Einstellungen"));
    connect(m_ordnerTaste, &QAbstractButton::clicked, this, &PlayerAnsicht::oeffneEinstellungen);
    for (ChromTaste* taste : {m_listenSchalter, m_ordnerTaste})
        connect(taste, &ChromTaste::scheinGeaendert, this, &PlayerAnsicht::stapleKopf);
    connect(&m_uebergabe, &Uebergabe::angekommen, this, &PlayerAnsicht::schliesseEinstellungen);
    m_kuerzel = Tastenkuerzel::einrichten(this, m_s);
    m_suche = new Titelsuche(m_b, m_eigeneTags, this);
    m_suchtasten = new Suchtasten(this, *m_suche);

    if (u.groesse.isValid())
        resize(u.groesse);
    legeAus();
    if (Startschalter::wert(Startschalter::probe) == QLatin1String("einstellungen"))
        oeffneEinstellungen();
}

bool PlayerAnsicht::listeGemerkt()
{
    return Einstellungen::wert(Schluessel::listeZeigen, true).toBool();
}

void PlayerAnsicht::zeichneVoraus()
{
    // The dearest first, so that the helpers finish about together.
    m_tasten->zeichneVoraus();
    m_display->zeichneVoraus();
    m_platte->zeichneVoraus();
    if (m_kasten)
        m_kasten->zeichneVoraus();
    m_schriftzug->zeichneVoraus();
    m_listenSchalter->zeichneVoraus();
    m_ordnerTaste->zeichneVoraus();
}

PlayerAnsicht::~PlayerAnsicht()
{
    ChromStil::trenneKinder(this);
}

void PlayerAnsicht::setzeListe(bool liste)
{
    if (liste == m_liste)
        return;
    m_liste = liste;
    Einstellungen::setze(Schluessel::listeZeigen, liste);
    m_listenSchalter->setzeAn(liste);
    m_listenSchalter->setAccessibleName(liste ? QStringLiteral("Titelliste ausblenden") : QStringLiteral("Titelliste anzeigen"));
    legeAus();
    emit listeGeschaltet(liste);
}

void PlayerAnsicht::oeffneEinstellungen()
{
    if (m_einstellungen)
        return;
    // Made anew each time it opens, over the whole window.
    m_einstellungen = new EinstellungenAnsicht(this, &m_b, m_eigeneTags);
    connect(m_einstellungen, &EinstellungenAnsicht::fertig, this, &PlayerAnsicht::schliesseEinstellungen);
    m_einstellungen->setGeometry(rect());
    m_einstellungen->show();
    m_einstellungen->raise();
    // The focus starts on the page (on its first key when the user came by keyboard), and the
    // device under it takes neither keys nor clicks nor a place in the Tab order.
    m_einstellungen->nimmFokus();
    m_geraet->setEnabled(false);
    for (QShortcut* k : std::as_const(m_kuerzel.geraet))
        k->setEnabled(false);
}

void PlayerAnsicht::schliesseEinstellungen()
{
    if (!m_einstellungen)
        return;
    // Back on the main screen: on the settings key when the page was closed by keyboard (its look
    // shows), else on the screen itself, where nothing looks focused.
    m_geraet->setEnabled(true);
    for (QShortcut* k : std::as_const(m_kuerzel.geraet))
        k->setEnabled(true);
    if (Tastaturfokus::shared().sichtbar())
        m_ordnerTaste->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    m_einstellungen->hide();
    m_einstellungen->deleteLater();
    m_einstellungen = nullptr;
}

void PlayerAnsicht::stapleKopf()
{
    // Each key's widget reaches over the other's frame with its glow: the brighter one lies below,
    // and the other leaves its frame out, so that a click there reaches it.
    ChromStil::stapeln({{m_listenSchalter, m_listenSchalter->rahmen(), m_listenSchalter->schein()},
                        {m_ordnerTaste, m_ordnerTaste->rahmen(), m_ordnerTaste->schein()}});
}

void PlayerAnsicht::baue(Anordnung anordnung)
{
    // Each arrangement is a view tree of its own: the three views start with fresh state. A focus
    // inside them goes back to the screen.
    if (QWidget* fokus = focusWidget()) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_display, m_tasten, m_kasten}) {
            if (w && (fokus == w || w->isAncestorOf(fokus)))
                setFocus(Qt::OtherFocusReason);
        }
    }
    delete m_display;
    delete m_tasten;
    delete m_kasten;
    m_display = new Ansicht::Display(m_s, m_geraet);
    m_tasten = new Tastenreihe(m_s, m_geraet);
    if (anordnung != Anordnung::allein)
        m_kasten = new Listenkasten(m_s, m_b, m_eigeneTags, m_geraet);
    for (QWidget* w : std::initializer_list<QWidget*>{m_display, m_tasten, m_kasten}) {
        if (w)
            w->show();
    }
    // A search goes on in the new list box; without one it ends.
    if (m_kasten)
        m_kasten->setzeSuche(m_suche);
    else
        m_suche->setzeText(QString());
    // Keys first, then the list, in reading order for the keyboard.
    setTabOrder(m_listenSchalter, m_ordnerTaste);
    m_anordnung = anordnung;
    m_gebaut = true;
}

void PlayerAnsicht::legeAus()
{
    const QSizeF groesse = size();
    const Anordnung neu = anordnung(m_liste, groesse);
    if (!m_gebaut || neu != m_anordnung)
        baue(neu);
    const qreal f = faktor(m_liste, groesse);
    m_f = f;

    m_geraet->setGeometry(rect());
    const QRectF geraet = QRectF(QPointF(0, 0), groesse).adjusted(geraeteAbstand, geraeteAbstand, -geraeteAbstand, -geraeteAbstand);
    m_platte->setzeF(f);
    m_platte->setGeometry(geraet.toAlignedRect());
    const QRectF innen = geraet.adjusted(20 * f, 20 * f, -20 * f, -20 * f);

    // The header row: lettering, gap, list switch, settings key.
    auto kopf = [&](const QRectF& zeile) {
        const qreal abstand = 8 * f;
        const QSizeF zug = Schriftzug::groesse(f);
        m_schriftzug->setzeF(f);
        m_schriftzug->setGeometry(QRectF(QPointF(zeile.left(), zeile.center().y() - zug.height() / 2), zug).toAlignedRect()
                                      .adjusted(0, 0, 1, 1));
        const QRectF ordner(zeile.right() - 118 * f, zeile.top(), 118 * f, 40 * f);
        const QRectF schalter(ordner.left() - abstand - 46 * f, zeile.top(), 46 * f, 40 * f);
        m_listenSchalter->setzeRadius(9 * f);
        m_listenSchalter->setzeBeschriftung(symbolUndText(Symbol::listBullet, QString(), Schriften::rund(16 * f, QFont::ExtraBold)));
        m_listenSchalter->platziere(schalter);
        m_ordnerTaste->setzeRadius(9 * f);
        m_ordnerTaste->setzeBeschriftung(symbolUndText(Symbol::gearshapeFill, QStringLiteral("ORDNER"), Schriften::rund(13 * f, QFont::ExtraBold)));
        m_ordnerTaste->platziere(ordner);
        stapleKopf();
    };

    m_display->setzeF(f);
    m_tasten->setzeF(f);
    if (m_kasten)
        m_kasten->setzeF(f);
    switch (m_anordnung) {
    case Anordnung::quer: {
        const qreal links = std::min(0.46 * groesse.width(), 520 * f);
        const QRectF spalte(innen.left(), innen.top(), links, innen.height());
        kopf(QRectF(spalte.left(), spalte.top(), spalte.width(), kopfHoehe * f));
        const qreal displayHoehe = spalte.height() - (kopfHoehe + tastenHoehe + 2 * 12) * f;
        m_display->setGeometry(QRectF(spalte.left(), spalte.top() + (kopfHoehe + 12) * f, spalte.width(), displayHoehe).toAlignedRect());
        m_tasten->platziere(QRectF(spalte.left(), spalte.bottom() - tastenHoehe * f, spalte.width(), tastenHoehe * f));
        m_kasten->setGeometry(QRectF(spalte.right() + 14 * f, innen.top(), innen.right() - spalte.right() - 14 * f, innen.height()).toAlignedRect());
        break;
    }
    case Anordnung::hoch: {
        qreal y = innen.top();
        kopf(QRectF(innen.left(), y, innen.width(), kopfHoehe * f));
        y += (kopfHoehe + 14) * f;
        m_display->setGeometry(QRectF(innen.left(), y, innen.width(), displayHochkant * f).toAlignedRect());
        y += (displayHochkant + 14) * f;
        m_tasten->platziere(QRectF(innen.left(), y, innen.width(), tastenHoehe * f));
        y += (tastenHoehe + 14) * f;
        m_kasten->setGeometry(QRectF(innen.left(), y, innen.width(), innen.bottom() - y).toAlignedRect());
        break;
    }
    case Anordnung::allein: {
        const qreal breite = std::min(innen.width(), 560 * f);
        const QRectF spalte(innen.center().x() - breite / 2, innen.top(), breite, innen.height());
        kopf(QRectF(spalte.left(), spalte.top(), breite, kopfHoehe * f));
        const qreal displayHoehe = spalte.height() - (kopfHoehe + tastenHoehe + 2 * 14) * f;
        m_display->setGeometry(QRectF(spalte.left(), spalte.top() + (kopfHoehe + 14) * f, breite, displayHoehe).toAlignedRect());
        m_tasten->platziere(QRectF(spalte.left(), spalte.bottom() - tastenHoehe * f, breite, tastenHoehe * f));
        break;
    }
    }
    // The key row's widget reaches beyond its row (the knob's arcs and the glows): it lies under its
    // neighbours so that they keep their clicks.
    m_tasten->lower();
    m_platte->lower();
    if (m_einstellungen) {
        m_einstellungen->setGeometry(rect());
        m_einstellungen->raise();
    }
}

void PlayerAnsicht::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (e->region() != QRegion(rect()) || !grundInStreifen(p))
        p.fillRect(rect(), Qt::black);
}

bool PlayerAnsicht::grundInStreifen(QPainter& p)
{
    // The window's paint buffer is fresh memory the first time it is painted after it was made (at
    // the first frame, after a resize): the black ground goes in in bands, on helper threads too.
    // Only where this paint goes to that buffer (not when the view is drawn into a picture).
    QBackingStore* speicher = window()->backingStore();
    QPaintDevice* geraet = speicher ? speicher->paintDevice() : nullptr;
    if (!geraet || geraet->devType() != QInternal::Image || !p.paintEngine() || p.paintEngine()->paintDevice() != geraet)
        return false;
    QImage& bild = *static_cast<QImage*>(geraet);
    if (bild.constBits() == m_grundPuffer && bild.size() == m_grundGroesse)
        return false;
    const QTransform t = p.deviceTransform();
    const qreal dpr = t.m11();
    if (t.type() > QTransform::TxScale || dpr != t.m22() || dpr != std::round(dpr) || t.dx() != std::round(t.dx())
        || t.dy() != std::round(t.dy()))
        return false;
    if (!Vorzeichnen::fuelleInStreifen(bild, t.mapRect(QRectF(rect())).toRect(), qRgb(0, 0, 0)))
        return false;
    m_grundPuffer = bild.constBits();
    m_grundGroesse = bild.size();
    return true;
}

void PlayerAnsicht::resizeEvent(QResizeEvent*)
{
    legeAus();
}

void PlayerAnsicht::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The window opens with the focus on the screen, not on its first key.
    QWidget* fokus = window()->focusWidget();
    if (!fokus || fokus == window())
        setFocus(Qt::OtherFocusReason);
}

void PlayerAnsicht::keyPressEvent(QKeyEvent* e)
{
    const bool ohne = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (ohne && e->key() == Qt::Key_Space) {
        // The knob's press: pause while playing, else resume (or start the list).
        if (!e->isAutoRepeat()) {
            if (m_s.spielt())
                m_s.pause();
            else
                m_s.weiter();
        }
        return;
    }
    if (ohne && e->key() == Qt::Key_Escape && m_einstellungen) {
        Tastaturfokus::shared().setzeSichtbar(true);
        schliesseEinstellungen();
        return;
    }
    // Paging keys that no control took (the list box's rows take them themselves) scroll the list.
    if (ohne && m_kasten && !m_einstellungen && m_kasten->feld()->isVisible()) {
        Zeilenfeld* feld = m_kasten->feld();
        switch (e->key()) {
        case Qt::Key_PageUp:
            feld->scrolleZu(feld->versatz() - feld->leiste()->pageStep());
            return;
        case Qt::Key_PageDown:
            feld->scrolleZu(feld->versatz() + feld->leiste()->pageStep());
            return;
        case Qt::Key_Home:
            feld->scrolleZu(0);
            return;
        case Qt::Key_End:
            feld->scrolleZu(feld->leiste()->maximum());
            return;
        default:
            break;
        }
    }
    // From the screen itself the arrow keys enter the controls as Tab and Shift+Tab do.
    if (hasFocus() && (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier) {
        if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Down) {
            focusNextChild();
            return;
        }
        if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Up) {
            focusPreviousChild();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void PlayerAnsicht::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void PlayerAnsicht::dropEvent(QDropEvent* e)
{
    const QList<QUrl> orte = e->mimeData()->urls();
    if (orte.isEmpty())
        return;
    e->acceptProposedAction();
    m_uebergabe.nimm(orte);
}

#include "moc_PlayerAnsicht.cpp"
