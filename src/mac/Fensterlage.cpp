#include "mac/Fensterlage.h"

#include "plattform/Arbeitsflaeche.h"
#include "plattform/Einstellungen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Fensterlage {

QString text(const Lage& lage)
{
    const QRect& r = lage.rahmen;
    QString t = QStringLiteral("%1x%2%3%4%5%6")
                    .arg(r.width())
                    .arg(r.height())
                    .arg(r.x() < 0 ? QString() : QStringLiteral("+"))
                    .arg(r.x())
                    .arg(r.y() < 0 ? QString() : QStringLiteral("+"))
                    .arg(r.y());
    if (!lage.schirm.isEmpty())
        t += u' ' + lage.schirm;
    return t;
}

std::optional<Lage> lies(const QVariant& wert)
{
    if (wert.typeId() != QMetaType::QString)
        return std::nullopt;
    static const QRegularExpression muster(QStringLiteral("^(\\d{1,6})x(\\d{1,6})([+-]\\d{1,6})([+-]\\d{1,6})(?: (.+))?$"));
    const QRegularExpressionMatch m = muster.match(wert.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const int b = m.captured(1).toInt(), h = m.captured(2).toInt();
    const int x = m.captured(3).toInt(), y = m.captured(4).toInt();
    if (b <= 0 || h <= 0 || b > groesstKante || h > groesstKante || std::abs(x) > groesstKante
        || std::abs(y) > groesstKante)
        return std::nullopt;
    return Lage{QRect(x, y, b, h), m.captured(5)};
}

QSize mindestImSchirm(const QSizeF& mindest, const QSizeF& verfuegbar)
{
    return QSizeF(std::min(mindest.width(), verfuegbar.width()), std::min(mindest.height(), verfuegbar.height()))
        .toSize();
}

QSize einpassen(const QSizeF& wunsch, const QSizeF& mindest, const QSizeF& verfuegbar)
{
    if (!(verfuegbar.width() > 0 && verfuegbar.height() > 0) || wunsch.isEmpty())
        return wunsch.toSize().expandedTo(mindest.toSize());
    const double k = std::min({1.0, verfuegbar.width() / wunsch.width(), verfuegbar.height() / wunsch.height()});
    // Whole pixels, not past the area (the margin keeps an edge that fits exactly from losing one).
    const QSizeF klein(std::floor(wunsch.width() * k + 1e-6), std::floor(wunsch.height() * k + 1e-6));
    return klein.toSize().expandedTo(mindestImSchirm(mindest, verfuegbar));
}

namespace {

// The corner `ort` of a window `groesse` large moved as little as it takes to hold the window inside
// `flaeche` (to its top-left corner where it is larger).
QPoint gehalten(QPoint ort, QSize groesse, const QRect& flaeche)
{
    ort.setX(std::clamp(ort.x(), flaeche.left(), std::max(flaeche.left(), flaeche.right() + 1 - groesse.width())));
    ort.setY(std::clamp(ort.y(), flaeche.top(), std::max(flaeche.top(), flaeche.bottom() + 1 - groesse.height())));
    return ort;
}

} // namespace

Platz waehle(const std::optional<Lage>& gemerkt, const QSizeF& wunsch, const QSizeF& mindest,
             const QList<Schirm>& schirme, bool platzieren)
{
    Platz p;
    if (schirme.isEmpty()) {
        p.groesse = wunsch.toSize().expandedTo(mindest.toSize());
        return p;
    }
    std::optional<Lage> lage = gemerkt;
    if (lage && platzieren) {
        // A place on no screen (a screen unplugged, a value from elsewhere) would open the window
        // where nobody sees it.
        const bool sichtbar = std::any_of(schirme.cbegin(), schirme.cend(),
                                          [&](const Schirm& s) { return s.verfuegbar.intersects(lage->rahmen); });
        if (!sichtbar)
            lage.reset();
    }
    if (!lage) {
        p.groesse = einpassen(wunsch, mindest, schirme.first().verfuegbar.size());
        return p;
    }
    for (int i = 0; i < schirme.size(); ++i) {
        if (schirme[i].name == lage->schirm)
            p.schirm = i;
    }
    const QRect flaeche = schirme[p.schirm].verfuegbar;
    p.groesse = einpassen(lage->rahmen.size(), mindest, flaeche.size());
    if (platzieren) {
        // Held inside its screen, so that a window made smaller or moved half off stays whole on it.
        p.ort = gehalten(lage->rahmen.topLeft(), p.groesse, flaeche);
    }
    return p;
}

QList<Schirm> schirme(const QWidget* fenster)
{
    QList<Schirm> liste;
    const QScreen* erster = fenster && fenster->screen() ? fenster->screen() : QGuiApplication::primaryScreen();
    if (erster)
        liste.append({erster->name(), Arbeitsflaeche::verfuegbar(erster)});
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s != erster)
            liste.append({s->name(), Arbeitsflaeche::verfuegbar(s)});
    }
    return liste;
}

QSize freiFuerInhalt(const QWidget* fenster)
{
    return freiFuerInhalt(fenster, Arbeitsflaeche::verfuegbar(fenster->screen()));
}

QSize freiFuerInhalt(const QWidget* fenster, const QRect& flaeche)
{
    if (!fenster->isVisible())
        return flaeche.size();
    const QSize rand = fenster->frameGeometry().size() - fenster->geometry().size();
    return (flaeche.size() - rand).expandedTo(QSize(0, 0));
}

bool darfPlatzieren()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

Lage lageVon(const QWidget* fenster)
{
    return Lage{QRect(fenster->pos(), fenster->size()), fenster->screen() ? fenster->screen()->name() : QString()};
}

// Writes the window's size and place once it keeps still, and when the program quits. What the
// start gave the window is no change: a start that restores the stored value, or fits it to a
// smaller screen for the time being, or opens at the default size where the window system places
// it, writes nothing; from the first real change on, every change is written.
class Waechter : public QObject
{
public:
    Waechter(QWidget* fenster, std::optional<Lage> anfang)
        : QObject(fenster)
        , m_fenster(fenster)
        , m_anfang(std::move(anfang))
    {
        m_ruhe.setSingleShot(true);
        m_ruhe.setInterval(ruheMs);
        connect(&m_ruhe, &QTimer::timeout, this, &Waechter::merke);
        // Heard after the program's own handler has written the settings: written again here.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            merke();
            Einstellungen::sichern();
        });
        fenster->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Move)
            m_ruhe.start();
        return false;
    }

private:
    void merke()
    {
        m_ruhe.stop();
        if (!m_fenster->isVisible() || m_fenster->isMinimized())
            return;
        Lage jetzt = lageVon(m_fenster);
        if (!darfPlatzieren() && m_anfang)
            jetzt.rahmen.moveTopLeft(m_anfang->rahmen.topLeft()); // a place the program never learns
        if (!m_geaendert) {
            if (!m_anfang) {
                // Placed by the window system: where it put the window is the start's place.
                m_anfang = jetzt;
                return;
            }
            if (jetzt == *m_anfang)
                return;
            m_geaendert = true;
        }
        // Maximised or full screen: the size to come back at is the one the window had before.
        if (m_fenster->isMaximized() || m_fenster->isFullScreen())
            jetzt.rahmen = QRect(m_fenster->normalGeometry().topLeft(), m_fenster->normalGeometry().size());
        Einstellungen::setzeGeaendert(Schluessel::fenster, text(jetzt));
    }

    QWidget* m_fenster;
    std::optional<Lage> m_anfang;
    bool m_geaendert = false;
    QTimer m_ruhe;
};

// Once the window is shown with its frame (the window manager's title bar and borders, known only
// then): a window whose frame runs past the free area is made smaller by the frame and, where the
// program may place itself, moved inside. Done in the first moments after showing only, so that a
// size the user chooses later is left alone.
class Rahmenpasser : public QObject
{
public:
    explicit Rahmenpasser(QWidget* fenster)
        : QObject(fenster)
        , m_fenster(fenster)
    {
        fenster->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !m_gezeigt) {
            m_gezeigt = true;
            // The frame comes some moments after the window maps, when the window manager has
            // reparented it and said how wide its borders are.
            for (const int ms : {0, 100, 400})
                QTimer::singleShot(ms, this, &Rahmenpasser::passe);
            QTimer::singleShot(1000, this, [this] { deleteLater(); });
        }
        return false;
    }

private:
    void passe()
    {
        QWidget* f = m_fenster;
        if (!f->isVisible() || f->isMaximized() || f->isFullScreen() || f->isMinimized())
            return;
        const QRect flaeche = Arbeitsflaeche::verfuegbar(f->screen());
        const QRect rahmen = f->frameGeometry();
        if (flaeche.isEmpty() || flaeche.contains(rahmen))
            return;
        const QSize platz = freiFuerInhalt(f, flaeche);
        // A minimum as large as the screen gives way by the frame as well.
        if (f->minimumWidth() > platz.width() || f->minimumHeight() > platz.height())
            f->setMinimumSize(f->minimumSize().boundedTo(platz));
        if (f->width() > platz.width() || f->height() > platz.height())
            f->resize(einpassen(f->size(), f->minimumSize(), platz));
        if (!darfPlatzieren())
            return;
        const QPoint ort = gehalten(rahmen.topLeft(), f->size() + (rahmen.size() - f->geometry().size()), flaeche);
        if (ort != rahmen.topLeft())
            f->move(ort);
    }

    QWidget* m_fenster;
    bool m_gezeigt = false;
};

} // namespace

QSize richteEin(QWidget* fenster, const QSizeF& wunsch, const QSizeF& mindest, bool merken)
{
    const QList<Schirm> liste = schirme(fenster);
    const std::optional<Lage> gemerkt = merken ? lies(Einstellungen::wert(Schluessel::fenster)) : std::nullopt;
    const bool platzieren = darfPlatzieren();
    const Platz p = waehle(gemerkt, wunsch, mindest, liste, platzieren);
    if (p.schirm > 0) {
        for (QScreen* s : QGuiApplication::screens()) {
            if (s->name() == liste[p.schirm].name)
                fenster->setScreen(s);
        }
    }
    fenster->resize(p.groesse);
    if (p.ort)
        fenster->move(*p.ort);
    if (merken) {
        std::optional<Lage> anfang;
        if (p.ort || (!platzieren && gemerkt))
            anfang = Lage{QRect(p.ort.value_or(gemerkt ? gemerkt->rahmen.topLeft() : QPoint()), p.groesse),
                          liste.isEmpty() ? QString() : liste[p.schirm].name};
        new Waechter(fenster, anfang);
    }
    new Rahmenpasser(fenster);
    return p.groesse;
}

} // namespace Fensterlage
