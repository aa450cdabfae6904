#include "ansicht/Zeilenfeld.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Formen.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Tastaturfokus.h"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// ---- Row geometry -------------------------------------------------------------------------------

qreal Zeilenraster::gesamtHoehe() const
{
    const qreal reihen = anzahl > 0 ? anzahl * hoehe + (anzahl - 1) * abstand : 0.0;
    return oben + reihen + unten;
}

std::optional<int> Zeilenraster::zeileBei(qreal y) const
{
    if (anzahl <= 0 || takt() <= 0)
        return std::nullopt;
    const qreal d = y - oben;
    if (d < 0)
        return std::nullopt;
    const qreal k = std::floor(d / takt());
    if (k >= anzahl)
        return std::nullopt;
    const int i = int(k);
    if (d - i * takt() >= hoehe)
        return std::nullopt;
    return i;
}

std::pair<int, int> Zeilenraster::bereich(qreal von, qreal bis) const
{
    if (anzahl <= 0 || takt() <= 0 || bis <= von)
        return {0, -1};
    // Row i reaches into the range when oberkante(i) + hoehe > von and oberkante(i) < bis.
    const qreal erste = std::floor((von - oben - hoehe) / takt()) + 1;
    const qreal letzte = std::ceil((bis - oben) / takt()) - 1;
    return {int(std::max<qreal>(0, erste)), int(std::min<qreal>(anzahl - 1, letzte))};
}

qreal Zeilenraster::groessterVersatz(qreal sichtHoehe) const
{
    return std::max<qreal>(0, gesamtHoehe() - sichtHoehe);
}

qreal Zeilenraster::mittig(int i, qreal sichtHoehe) const
{
    return std::clamp(oberkante(i) + hoehe / 2 - sichtHoehe / 2, 0.0, groessterVersatz(sichtHoehe));
}

qreal Zeilenraster::sichtbar(int i, qreal versatz, qreal sichtHoehe) const
{
    // The first and the last row bring their margin into view with them.
    const qreal von = i == 0 ? 0.0 : oberkante(i);
    const qreal bis = i == anzahl - 1 ? gesamtHoehe() : oberkante(i) + hoehe;
    qreal ziel = versatz;
    if (bis - von > sichtHoehe || von < versatz)
        ziel = von;
    else if (bis > versatz + sichtHoehe)
        ziel = bis - sichtHoehe;
    return std::clamp(ziel, 0.0, groessterVersatz(sichtHoehe));
}

// ---- Accessibility ------------------------------------------------------------------------------

namespace {

constexpr int zugangHoechstens = 256; // row objects kept before those out of view are dropped

// One row for screen readers: made only when asked for, valid while its row exists.
class ZeilenZugang : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ZeilenZugang(Zeilenfeld* feld, int zeile) : m_feld(feld), m_zeile(zeile) {}

    bool isValid() const override { return m_feld && m_zeile < m_feld->raster().anzahl; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_feld ? m_feld->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_feld); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const Zeilenfeld::Zeilen& z = m_feld->zeilen();
        if (t == QAccessible::Name && z.name)
            return z.name(m_zeile);
        if (t == QAccessible::Description && z.beschreibung)
            return z.beschreibung(m_zeile);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_feld->zeilenRahmen(m_zeile).toAlignedRect();
        return QRect(m_feld->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const auto [erste, letzte] = m_feld->sichtbareZeilen();
        s.focusable = true;
        s.focused = m_feld->hasFocus() && m_feld->fokusZeile() == m_zeile;
        s.selectable = true;
        s.selected = m_feld->zeilen().an && m_feld->zeilen().an(m_zeile);
        s.offscreen = m_zeile < erste || m_zeile > letzte;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && m_feld->zeilen().waehle)
            m_feld->zeilen().waehle(m_zeile);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int zeile() const { return m_zeile; }

private:
    QPointer<Zeilenfeld> m_feld;
    int m_zeile;
};

// The list for screen readers: one child for each row in view, so that a long list costs nothing
// until someone asks.
class FeldZugang : public QAccessibleWidget
{
public:
    explicit FeldZugang(Zeilenfeld* feld) : QAccessibleWidget(feld, QAccessible::List) {}

    Zeilenfeld* feld() const { return static_cast<Zeilenfeld*>(widget()); }

    int childCount() const override
    {
        const auto [erste, letzte] = feld()->sichtbareZeilen();
        return std::max(0, letzte - erste + 1);
    }
    QAccessibleInterface* child(int k) const override
    {
        if (k < 0 || k >= childCount())
            return nullptr;
        return feld()->zugang(feld()->sichtbareZeilen().first + k);
    }
    int indexOfChild(const QAccessibleInterface* kind) const override
    {
        const auto* z = dynamic_cast<const ZeilenZugang*>(kind);
        if (!z)
            return -1;
        const auto [erste, letzte] = feld()->sichtbareZeilen();
        return z->zeile() >= erste && z->zeile() <= letzte ? z->zeile() - erste : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const std::optional<int> i = feld()->zeileBei(feld()->mapFromGlobal(QPoint(x, y)));
        return i ? feld()->zugang(*i) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (feld()->hasFocus() && feld()->fokusZeile())
            return feld()->zugang(*feld()->fokusZeile());
        return nullptr;
    }
};

QAccessibleInterface* zugangsFabrik(const QString& klasse, QObject* objekt)
{
    if (klasse == QLatin1String("Zeilenfeld") && objekt && objekt->isWidgetType())
        return new FeldZugang(static_cast<Zeilenfeld*>(objekt));
    return nullptr;
}

} // namespace

// ---- The field ----------------------------------------------------------------------------------

Zeilenfeld::Zeilenfeld(QWidget* parent) : QWidget(parent), m_leiste(new QScrollBar(Qt::Vertical, this))
{
    static const bool fabrik = (QAccessible::installFactory(zugangsFabrik), true);
    Q_UNUSED(fabrik);
    // Keyboard focus comes by Tab only: a click chooses a row without marking it focused.
    setFocusPolicy(Qt::TabFocus);
    m_leiste->setFocusPolicy(Qt::NoFocus);
    connect(&Tastaturfokus::shared(), &Tastaturfokus::sichtbarChanged, this, [this] {
        if (hasFocus() && m_fokus)
            aktualisiereZeile(*m_fokus);
    });
    m_leiste->setRange(0, 0);
    m_leiste->hide();
    connect(m_leiste, &QScrollBar::valueChanged, this, &Zeilenfeld::gescrollt);
    connect(m_leiste, &QScrollBar::sliderPressed, &m_animation, &QVariantAnimation::stop);
    m_animation.setDuration(scrollDauerMs);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& wert) { m_leiste->setValue(qRound(wert.toReal())); });
}

Zeilenfeld::~Zeilenfeld()
{
    vergissZugang();
}

void Zeilenfeld::setzeZeilen(Zeilen zeilen)
{
    m_zeilen = std::move(zeilen);
    update();
}

void Zeilenfeld::neuerInhalt(const Zeilenraster& raster)
{
    m_animation.stop();
    m_raster = raster;
    m_fokus.reset();
    m_gedrueckt.reset();
    vergissZugang();
    ordneLeiste();
    m_leiste->setValue(0);
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent neu(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&neu);
    }
}

void Zeilenfeld::setzeRaster(const Zeilenraster& raster)
{
    if (raster == m_raster)
        return;
    // The place in the list is measured in rows, so that it survives a change of the row pitch.
    const qreal zeilen = m_raster.takt() > 0 ? (versatz() - m_raster.oben) / m_raster.takt() : 0.0;
    const bool oben = versatz() == 0;
    m_animation.stop();
    m_raster = raster;
    if (m_fokus && *m_fokus >= m_raster.anzahl)
        m_fokus = m_raster.anzahl > 0 ? std::optional<int>(m_raster.anzahl - 1) : std::nullopt;
    if (m_gedrueckt && *m_gedrueckt >= m_raster.anzahl)
        m_gedrueckt.reset();
    ordneLeiste();
    m_leiste->setValue(oben ? 0 : qRound(m_raster.oben + zeilen * m_raster.takt()));
    update();
}

void Zeilenfeld::setzeKasten(const QRectF& kasten, qreal radius, qreal rand)
{
    m_kasten = kasten;
    m_kastenRadius = radius;
    m_kastenRand = rand;
    ordneLeiste();
    update();
}

int Zeilenfeld::versatz() const
{
    return m_leiste->value();
}

void Zeilenfeld::scrolleZu(qreal versatz)
{
    m_animation.stop();
    m_leiste->setValue(qRound(versatz));
}

void Zeilenfeld::zentriere(int i, bool animiert)
{
    if (i < 0 || i >= m_raster.anzahl)
        return;
    const int ziel = qRound(m_raster.mittig(i, height()));
    if (!animiert) {
        scrolleZu(ziel);
        return;
    }
    m_animation.stop();
    if (ziel == versatz())
        return;
    m_animation.setStartValue(qreal(versatz()));
    m_animation.setEndValue(qreal(ziel));
    m_animation.start();
}

bool Zeilenfeld::scrolltAnimiert() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

QRectF Zeilenfeld::zeilenRahmen(int i) const
{
    return QRectF(m_raster.seite, m_raster.oberkante(i) - versatz(), width() - 2 * m_raster.seite, m_raster.hoehe);
}

std::optional<int> Zeilenfeld::zeileBei(QPointF punkt) const
{
    if (punkt.x() < m_raster.seite || punkt.x() >= width() - m_raster.seite || punkt.y() < 0 || punkt.y() >= height())
        return std::nullopt;
    return m_raster.zeileBei(punkt.y() + versatz());
}

std::pair<int, int> Zeilenfeld::sichtbareZeilen() const
{
    return m_raster.bereich(versatz(), versatz() + height());
}

void Zeilenfeld::aktualisiereZeile(int i)
{
    if (i >= 0 && i < m_raster.anzahl)
        update(zeilenRahmen(i).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void Zeilenfeld::setzeFokusZeile(int i)
{
    if (m_raster.anzahl <= 0)
        return;
    i = std::clamp(i, 0, m_raster.anzahl - 1);
    const std::optional<int> alt = m_fokus;
    m_fokus = i;
    if (alt)
        aktualisiereZeile(*alt);
    aktualisiereZeile(i);
    m_animation.stop();
    m_leiste->setValue(qRound(m_raster.sichtbar(i, versatz(), height())));
    meldeFokus();
}

QAccessibleInterface* Zeilenfeld::zugang(int i)
{
    if (i < 0 || i >= m_raster.anzahl)
        return nullptr;
    if (const auto id = m_zugang.constFind(i); id != m_zugang.constEnd())
        return QAccessible::accessibleInterface(*id);
    if (m_zugang.size() >= zugangHoechstens) {
        const auto [erste, letzte] = sichtbareZeilen();
        for (auto it = m_zugang.begin(); it != m_zugang.end();) {
            if (it.key() < erste || it.key() > letzte) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_zugang.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto* neu = new ZeilenZugang(this, i);
    m_zugang.insert(i, QAccessible::registerAccessibleInterface(neu));
    return neu;
}

void Zeilenfeld::vergissZugang()
{
    for (const QAccessible::Id id : std::as_const(m_zugang))
        QAccessible::deleteAccessibleInterface(id);
    m_zugang.clear();
}

void Zeilenfeld::meldeFokus()
{
    if (!m_fokus || !hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent fokus(zugang(*m_fokus), QAccessible::Focus);
    QAccessible::updateAccessibility(&fokus);
}

void Zeilenfeld::ordneLeiste()
{
    // The thumb takes the margin between the box's border and the rows, a pixel clear of each.
    const int rand = int(std::ceil(m_kastenRand));
    const int unten = int(std::ceil(std::max(m_kastenRadius, m_kastenRand)));
    const int breite = Griff::breite(m_raster.seite - rand - 2);
    const int spur = std::max(0, height() - 2 - unten);
    m_leiste->setGeometry(width() - rand - breite - 1, 2, breite, spur);
    const int groesster = int(std::ceil(m_raster.groessterVersatz(height())));
    m_leiste->setRange(0, groesster);
    m_leiste->setPageStep(std::max(1, height()));
    m_leiste->setSingleStep(std::max(1, qRound(m_raster.takt())));
    // Styled once it is first needed: a style sheet costs a style of its own, which the window's
    // first frame, with no rows yet, can do without.
    if (groesster > 0 || !m_leiste->styleSheet().isEmpty())
        schlankeLeiste(m_leiste, breite, Griff::mindestLaenge(m_raster.takt(), spur));
    m_leiste->setVisible(groesster > 0);
}

void Zeilenfeld::gescrollt()
{
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent sicht(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&sicht);
    }
}

void Zeilenfeld::waehle(int i)
{
    if (m_zeilen.waehle)
        m_zeilen.waehle(i);
}

void Zeilenfeld::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!m_kasten.isEmpty())
        p.setClipPath(Formen::kontinuierlich(m_kasten, m_kastenRadius));
    const int v = versatz();
    const auto [erste, letzte] = m_raster.bereich(v + e->rect().top(), v + e->rect().bottom() + 1);
    const bool fokusDa = Tastaturfokus::zeigt(this);
    for (int i = erste; i <= letzte; ++i) {
        const QRectF r = zeilenRahmen(i);
        const bool an = m_zeilen.an && m_zeilen.an(i);
        const bool fokus = fokusDa && m_fokus == i;
        const bool gedrueckt = m_gedrueckt == i && m_druckDrauf;
        // A plain row has neither ground nor border.
        if (an || gedrueckt)
            ZeilenStil::male(p, r, an, gedrueckt, m_raster.radius);
        if (m_zeilen.male) {
            p.save();
            m_zeilen.male(p, i, r, ZeilenStil::beschriftungsFarbe(an));
            p.restore();
        }
        if (fokus)
            ZeilenStil::fokus(p, r, m_raster.radius);
    }
    p.setClipping(false);
    if (!m_kasten.isEmpty())
        Kasten::rand(p, m_kasten, m_kastenRadius, m_kastenRand);
}

void Zeilenfeld::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ordneLeiste();
}

void Zeilenfeld::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    m_animation.stop();
    m_gedrueckt = zeileBei(e->position());
    m_druckDrauf = m_gedrueckt.has_value();
    if (m_gedrueckt)
        aktualisiereZeile(*m_gedrueckt);
}

void Zeilenfeld::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_gedrueckt)
        return;
    const bool drauf = zeileBei(e->position()) == m_gedrueckt;
    if (drauf != m_druckDrauf) {
        m_druckDrauf = drauf;
        aktualisiereZeile(*m_gedrueckt);
    }
}

void Zeilenfeld::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_gedrueckt) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    const int i = *m_gedrueckt;
    const bool drauf = zeileBei(e->position()) == i;
    m_gedrueckt.reset();
    m_druckDrauf = false;
    aktualisiereZeile(i);
    if (drauf)
        waehle(i);
}

void Zeilenfeld::wheelEvent(QWheelEvent* e)
{
    // Pixel deltas (touchpads) move by pixels; wheel notches by the desktop's lines per notch.
    // A notch moves that many whole rows.
    const QPoint pixel = e->pixelDelta();
    const qreal schritt = !pixel.isNull() ? -pixel.y()
                                          : -e->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() *
                                                m_raster.takt();
    if (m_leiste->maximum() == 0 || schritt == 0) {
        e->ignore();
        return;
    }
    m_animation.stop();
    m_leiste->setValue(m_leiste->value() + qRound(schritt));
    e->accept();
}

void Zeilenfeld::keyPressEvent(QKeyEvent* e)
{
    const int n = m_raster.anzahl;
    if (n == 0 || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int jetzt = m_fokus.value_or(sichtbareZeilen().first);
    const int seite = std::max(1, int(height() / std::max<qreal>(1, m_raster.takt())) - 1);
    switch (e->key()) {
    case Qt::Key_Up:
        setzeFokusZeile(m_fokus ? jetzt - 1 : jetzt);
        break;
    case Qt::Key_Down:
        setzeFokusZeile(m_fokus ? jetzt + 1 : jetzt);
        break;
    case Qt::Key_PageUp:
        setzeFokusZeile(jetzt - seite);
        break;
    case Qt::Key_PageDown:
        setzeFokusZeile(jetzt + seite);
        break;
    case Qt::Key_Home:
        setzeFokusZeile(0);
        break;
    case Qt::Key_End:
        setzeFokusZeile(n - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_fokus)
            waehle(*m_fokus);
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void Zeilenfeld::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    fokusEinstieg();
}

void Zeilenfeld::fokusEinstieg()
{
    if (m_raster.anzahl == 0)
        return;
    if (!m_fokus) {
        std::optional<int> einstieg = m_zeilen.aktuelle ? m_zeilen.aktuelle() : std::nullopt;
        if (!einstieg || *einstieg < 0 || *einstieg >= m_raster.anzahl) {
            const auto [erste, letzte] = sichtbareZeilen();
            einstieg = std::max(0, erste);
            if (m_raster.oberkante(*einstieg) < versatz() && *einstieg < letzte)
                ++*einstieg;
        }
        m_fokus = einstieg;
    }
    setzeFokusZeile(*m_fokus);
}

void Zeilenfeld::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    if (m_fokus)
        aktualisiereZeile(*m_fokus);
}

#include "moc_Zeilenfeld.cpp"
