#include "carplay/Autofenster.h"

#include "carplay/AutoSymbole.h"
#include "plattform/Schriften.h"
#include "spieler/JetztLaeuft.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The device's colours: amber LCD light on a very dark brown ground.
const QColor lcd = QColor::fromRgbF(1.0f, 0.7f, 0.12f);
const QColor lcdGrund = QColor::fromRgbF(0.07f, 0.045f, 0.0f);

QColor mitDeckkraft(QColor farbe, qreal deckkraft)
{
    farbe.setAlphaF(float(deckkraft));
    return farbe;
}

QColor weiss(qreal deckkraft)
{
    return mitDeckkraft(Qt::white, deckkraft);
}

// Layout in pixels of the 800 × 480 display.
constexpr qreal saum = 24;
constexpr qreal kopfHoehe = 64;
constexpr qreal zeilenHoehe = 72;
constexpr qreal kopfKnopfRand = 8;   // around the top bar's buttons
constexpr qreal kopfTitelFrei = 120; // kept clear of the title on either side at least
constexpr qreal jetztSymbolKante = 22;
constexpr qreal jetztInnen = 16;     // the button's padding left and right
constexpr qreal symbolKante = 34;
constexpr qreal zubehoerKante = 20;
constexpr qreal anzeigeKante = 26;
constexpr qreal ziehSchwelle = 8;   // a press that moves further scrolls instead of tapping
constexpr qreal radSchritt = 0.6;   // pixels per unit of wheel angle: a notch (120) scrolls one row
constexpr qreal bildKante = 232;
constexpr qreal spalteLinks = 2 * saum + bildKante;
constexpr qreal transportKante = 68;
constexpr qreal transportAbstand = 120;
constexpr qreal knopfBreite = 104;
constexpr qreal knopfHoehe = 56;
constexpr qreal knopfAbstand = 24;
constexpr int uhrTaktMs = 500;

const QString symbolZurueck = QStringLiteral("chevron.left");
const QString symbolPfeil = QStringLiteral("chevron.right");
const QString symbolSpielt = QStringLiteral("speaker.wave.2.fill");
const QString symbolNote = QStringLiteral("music.note");
const QString symbolJetzt = QStringLiteral("waveform");
const QString fensterTitel = QStringLiteral("Klangor im Auto");
const QString ohneDauer = QStringLiteral("–:––");

QFont jetztSchrift()
{
    return Schriften::rund(17, QFont::Bold);
}

qreal jetztBreite()
{
    const qreal textBreite = QFontMetricsF(jetztSchrift()).horizontalAdvance(Autofenster::jetztText);
    return std::ceil(2 * jetztInnen + jetztSymbolKante + 8 + textBreite);
}

QString zeitText(double sekunden)
{
    const int s = int(std::max(0.0, sekunden));
    if (s >= 3600)
        return QString::asprintf("%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return QString::asprintf("%d:%02d", s / 60, s % 60);
}

void text(QPainter& p, const QRectF& feld, const QString& inhalt, const QFont& schrift, const QColor& farbe,
          Qt::Alignment ausrichtung = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(schrift);
    p.setPen(farbe);
    const QString gekuerzt = QFontMetricsF(schrift).elidedText(inhalt, Qt::ElideRight, feld.width());
    p.drawText(feld, int(ausrichtung), gekuerzt);
}

} // namespace

const QString Autofenster::jetztText = QStringLiteral("Läuft gerade");

Autofenster::Autofenster(const Umgebung& umgebung, QWidget* parent)
    : QWidget(parent)
    , m_jetztInfo(umgebung.jetzt ? *umgebung.jetzt : JetztZentrale::shared())
    , m_fernbedienung(umgebung.fernbedienung ? *umgebung.fernbedienung : Fernbedienung::shared())
    , m_szene(umgebung.szene)
{
    ListenVorlage::setzeHoechsteAnzahl(hoechsteZeilen);
    setWindowTitle(fensterTitel);
    setFixedSize(breite, hoehe);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    connect(&m_schnittstelle, &Schnittstelle::stapelGeaendert, this, &Autofenster::stapelGeaendert);
    connect(&m_jetztInfo, &JetztZentrale::veroeffentlicht, this, &Autofenster::jetztVeroeffentlicht);
    m_uhr.setInterval(uhrTaktMs);
    connect(&m_uhr, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_seitVeroeffentlicht.start();
}

Autofenster::~Autofenster()
{
    m_schnittstelle.trenne();
}

// ---- Connecting -------------------------------------------------------------------------------

void Autofenster::showEvent(QShowEvent* ereignis)
{
    QWidget::showEvent(ereignis);
    if (!m_schnittstelle.verbunden())
        m_schnittstelle.verbinde(m_szene);
}

void Autofenster::closeEvent(QCloseEvent* ereignis)
{
    m_schnittstelle.trenne();
    QWidget::closeEvent(ereignis);
}

void Autofenster::stapelGeaendert()
{
    const QList<VorlageZeiger>& stapel = m_schnittstelle.stapel();
    const auto aufStapel = [&stapel](const Vorlage* v) {
        return std::any_of(stapel.cbegin(), stapel.cend(), [v](const VorlageZeiger& z) { return z.get() == v; });
    };
    Vorlage* oben = m_schnittstelle.oben();
    const bool neuOben = oben != m_beobachtet;
    if (neuOben) {
        // The template going out of sight keeps its place while it stays on the stack.
        if (m_beobachtet && aufStapel(m_beobachtet))
            m_orte.insert(m_beobachtet.data(), m_verschiebung);
        disconnect(m_vorlageVerbindung);
        m_beobachtet = oben;
        if (oben)
            m_vorlageVerbindung = connect(oben, &Vorlage::geaendert, this, [this] {
                m_verschiebung = std::clamp(m_verschiebung, 0.0, hoechsteVerschiebung());
                update();
            });
    }
    // Places of templates that left the stack go with them; a new template may come at the same
    // address.
    m_orte.removeIf([&aufStapel](const QHash<const Vorlage*, qreal>::iterator& it) { return !aufStapel(it.key()); });
    if (neuOben) {
        const auto ort = m_orte.constFind(oben);
        if (ort != m_orte.cend()) {
            m_verschiebung = std::clamp(*ort, 0.0, hoechsteVerschiebung());
            m_orte.erase(ort);
        } else {
            m_verschiebung = 0;
            zeigeMarkierteZeile();
        }
    }
    m_druck.reset();
    m_gedrueckt = {};
    jetztVeroeffentlicht();
}

void Autofenster::zeigeMarkierteZeile()
{
    const ListenVorlage* liste = obenListe();
    if (!liste)
        return;
    const QList<EintragZeiger> eintraege = liste->eintraege();
    const auto markiert = std::find_if(eintraege.cbegin(), eintraege.cend(),
                                       [](const EintragZeiger& e) { return e->spielt(); });
    if (markiert == eintraege.cend())
        return;
    const int zeile = int(markiert - eintraege.cbegin());
    const QRectF bereich = listenBereich();
    const QRectF r = zeilenRechteck(zeile);
    if (r.top() >= bereich.top() && r.bottom() <= bereich.bottom())
        return;
    // The row comes to the middle of the view, or as near to it as the list's ends allow.
    const qreal mitte = zeile * zeilenHoehe + zeilenHoehe / 2 - bereich.height() / 2;
    m_verschiebung = std::clamp(mitte, 0.0, hoechsteVerschiebung());
}

void Autofenster::jetztVeroeffentlicht()
{
    m_seitVeroeffentlicht.restart();
    const auto& info = m_jetztInfo.info();
    // The time display only moves while sound comes out and the screen shows it.
    if (obenJetzt() && info && info->rate > 0)
        m_uhr.start();
    else
        m_uhr.stop();
    update();
}

double Autofenster::position() const
{
    const auto& info = m_jetztInfo.info();
    if (!info)
        return 0.0;
    double p = info->position + info->rate * double(m_seitVeroeffentlicht.elapsed()) / 1000.0;
    if (info->dauer > 0)
        p = std::min(p, info->dauer);
    return std::max(p, 0.0);
}

// ---- Geometry ---------------------------------------------------------------------------------

ListenVorlage* Autofenster::obenListe() const
{
    return qobject_cast<ListenVorlage*>(m_schnittstelle.oben());
}

bool Autofenster::obenJetzt() const
{
    return m_schnittstelle.oben() && m_schnittstelle.oben() == &m_szene.jetzt();
}

QRectF Autofenster::listenBereich() const
{
    return QRectF(0, kopfHoehe, width(), height() - kopfHoehe);
}

qreal Autofenster::hoechsteVerschiebung() const
{
    const ListenVorlage* liste = obenListe();
    if (!liste)
        return 0;
    return std::max(0.0, liste->eintraege().size() * zeilenHoehe - listenBereich().height());
}

void Autofenster::rolle(qreal pixel)
{
    const qreal neu = std::clamp(m_verschiebung + pixel, 0.0, hoechsteVerschiebung());
    if (neu == m_verschiebung)
        return;
    m_verschiebung = neu;
    update();
}

QRectF Autofenster::zurueckRechteck() const
{
    if (m_schnittstelle.stapel().size() < 2)
        return {};
    return QRectF(kopfKnopfRand, kopfKnopfRand, 88, kopfHoehe - 2 * kopfKnopfRand);
}

QRectF Autofenster::jetztRechteck() const
{
    // The car's own entry to the now-playing screen: on every list while something is current.
    if (!obenListe() || !m_jetztInfo.info())
        return {};
    const qreal w = jetztBreite();
    return QRectF(width() - kopfKnopfRand - w, kopfKnopfRand, w, kopfHoehe - 2 * kopfKnopfRand);
}

QRectF Autofenster::zeilenRechteck(int zeile) const
{
    return QRectF(0, kopfHoehe + zeile * zeilenHoehe - m_verschiebung, width(), zeilenHoehe);
}

QRectF Autofenster::transportRechteck(int nummer) const
{
    if (!obenJetzt() || nummer < 0 || nummer > 2)
        return {};
    const qreal mitte = spalteLinks + (width() - saum - spalteLinks) / 2 + (nummer - 1) * transportAbstand;
    return QRectF(mitte - transportKante / 2, 244, transportKante, transportKante);
}

QRectF Autofenster::knopfRechteck(JetztVorlage::Knopf::Art art) const
{
    if (!obenJetzt())
        return {};
    const QList<JetztVorlage::Knopf>& knoepfe = m_szene.jetzt().knoepfe();
    const qreal gesamt = knoepfe.size() * knopfBreite + std::max<qsizetype>(knoepfe.size() - 1, 0) * knopfAbstand;
    qreal x = spalteLinks + (width() - saum - spalteLinks - gesamt) / 2;
    for (const JetztVorlage::Knopf& k : knoepfe) {
        if (k.art == art)
            return QRectF(x, 344, knopfBreite, knopfHoehe);
        x += knopfBreite + knopfAbstand;
    }
    return {};
}

Autofenster::Treffer Autofenster::treffe(QPointF punkt) const
{
    Treffer t;
    if (zurueckRechteck().contains(punkt)) {
        t.art = Treffer::Art::zurueck;
        return t;
    }
    if (jetztRechteck().contains(punkt)) {
        t.art = Treffer::Art::jetzt;
        return t;
    }
    if (const ListenVorlage* liste = obenListe()) {
        if (!listenBereich().contains(punkt))
            return t;
        const int k = int(std::floor((punkt.y() - kopfHoehe + m_verschiebung) / zeilenHoehe));
        if (k >= 0 && k < liste->eintraege().size()) {
            t.art = Treffer::Art::zeile;
            t.zeile = k;
        }
        return t;
    }
    if (obenJetzt()) {
        for (const JetztVorlage::Knopf& k : m_szene.jetzt().knoepfe()) {
            if (knopfRechteck(k.art).contains(punkt)) {
                t.art = Treffer::Art::knopf;
                t.knopf = k.art;
                return t;
            }
        }
        for (int n = 0; n < 3; ++n) {
            if (transportRechteck(n).contains(punkt)) {
                t.art = Treffer::Art::transport;
                t.transport = n;
                return t;
            }
        }
    }
    return t;
}

// ---- Input ------------------------------------------------------------------------------------

namespace {
bool gleich(const Autofenster::Treffer& a, const Autofenster::Treffer& b)
{
    return a.art == b.art && a.zeile == b.zeile && a.knopf == b.knopf && a.transport == b.transport;
}
} // namespace

void Autofenster::loese(const Treffer& t)
{
    switch (t.art) {
    case Treffer::Art::zurueck:
        m_schnittstelle.zurueck(true);
        break;
    case Treffer::Art::jetzt:
        // Only the screen changes: the title plays on from where it is.
        m_szene.zeigeJetzt(true);
        break;
    case Treffer::Art::zeile:
        if (const ListenVorlage* liste = obenListe()) {
            const QList<EintragZeiger> eintraege = liste->eintraege();
            if (t.zeile < eintraege.size())
                eintraege[t.zeile]->waehle();
        }
        break;
    case Treffer::Art::knopf:
        m_szene.jetzt().druecke(t.knopf);
        break;
    case Treffer::Art::transport: {
        using B = Fernbedienung::Befehl;
        const B befehl = t.transport == 0 ? B::voriger : t.transport == 1 ? B::umschalten : B::naechster;
        m_fernbedienung.ausfuehren(befehl);
        break;
    }
    case Treffer::Art::nichts:
        break;
    }
    update();
}

void Autofenster::mousePressEvent(QMouseEvent* ereignis)
{
    if (ereignis->button() != Qt::LeftButton)
        return;
    m_druck = ereignis->position();
    m_gezogen = false;
    m_gedrueckt = treffe(ereignis->position());
    update();
}

void Autofenster::mouseMoveEvent(QMouseEvent* ereignis)
{
    if (!m_druck)
        return;
    const QPointF jetzt = ereignis->position();
    if (!m_gezogen && obenListe() && std::abs(jetzt.y() - m_druck->y()) > ziehSchwelle) {
        m_gezogen = true;
        m_gedrueckt = {};
    }
    if (m_gezogen) {
        rolle(m_druck->y() - jetzt.y());
        m_druck = jetzt;
    }
}

void Autofenster::mouseReleaseEvent(QMouseEvent* ereignis)
{
    if (ereignis->button() != Qt::LeftButton || !m_druck)
        return;
    const Treffer gedrueckt = m_gedrueckt;
    const bool gezogen = m_gezogen;
    m_druck.reset();
    m_gedrueckt = {};
    // A tap counts where it ends on what it began on.
    if (!gezogen && gleich(treffe(ereignis->position()), gedrueckt))
        loese(gedrueckt);
    update();
}

void Autofenster::wheelEvent(QWheelEvent* ereignis)
{
    const QPoint pixel = ereignis->pixelDelta();
    rolle(pixel.isNull() ? -ereignis->angleDelta().y() * radSchritt : -pixel.y());
}

void Autofenster::keyPressEvent(QKeyEvent* ereignis)
{
    if (ereignis->key() == Qt::Key_Escape || ereignis->key() == Qt::Key_Backspace)
        m_schnittstelle.zurueck(true);
    else
        QWidget::keyPressEvent(ereignis);
}

// ---- Drawing ----------------------------------------------------------------------------------

void Autofenster::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), lcdGrund);
    if (const ListenVorlage* liste = obenListe()) {
        if (liste->eintraege().isEmpty())
            zeichneLeer(p, *liste);
        else
            zeichneListe(p, *liste);
    } else if (obenJetzt()) {
        zeichneJetzt(p);
    }
    zeichneKopf(p);
}

void Autofenster::zeichneKopf(QPainter& p) const
{
    const QRectF kopf(0, 0, width(), kopfHoehe);
    p.fillRect(kopf, lcdGrund);
    p.fillRect(QRectF(0, kopfHoehe - 1, width(), 1), mitDeckkraft(lcd, 0.35));

    // The top bar's buttons: an amber outline, filled while pressed.
    const auto rahmen = [this, &p](const QRectF& feld, Treffer::Art art) {
        p.setPen(QPen(mitDeckkraft(lcd, 0.6), 1.5));
        p.setBrush(m_gedrueckt.art == art ? mitDeckkraft(lcd, 0.25) : Qt::transparent);
        p.drawRoundedRect(feld.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    };
    const QRectF zurueck = zurueckRechteck();
    if (!zurueck.isEmpty()) {
        rahmen(zurueck, Treffer::Art::zurueck);
        AutoSymbole::zeichne(p, symbolZurueck, QRectF(zurueck.center() - QPointF(12, 12), QSizeF(24, 24)), lcd);
    }

    const QRectF jetzt = jetztRechteck();
    if (!jetzt.isEmpty()) {
        rahmen(jetzt, Treffer::Art::jetzt);
        const QRectF symbol(jetzt.left() + jetztInnen, jetzt.center().y() - jetztSymbolKante / 2, jetztSymbolKante,
                            jetztSymbolKante);
        AutoSymbole::zeichne(p, symbolJetzt, symbol, lcd);
        text(p, jetzt.adjusted(symbol.right() + 8 - jetzt.left(), 0, -jetztInnen + 2, 0), jetztText, jetztSchrift(),
             lcd);
    }

    QString titel;
    if (const ListenVorlage* liste = obenListe())
        titel = liste->titel();
    else if (obenJetzt() && m_jetztInfo.info())
        titel = m_jetztInfo.info()->album;
    // The title stays centred, clear of the buttons on both sides.
    const qreal frei = std::max(kopfTitelFrei, jetzt.isEmpty() ? 0.0 : jetzt.width() + 2 * kopfKnopfRand);
    text(p, kopf.adjusted(frei, 0, -frei, 0), titel, Schriften::rund(24, QFont::Black), lcd, Qt::AlignCenter);
}

void Autofenster::zeichneListe(QPainter& p, const ListenVorlage& liste) const
{
    const QRectF bereich = listenBereich();
    p.save();
    p.setClipRect(bereich);
    const QList<EintragZeiger> eintraege = liste.eintraege();
    const QFont textSchrift = Schriften::rund(22, QFont::Bold);
    const QFont detailSchrift = Schriften::rund(17, QFont::Normal);
    for (int k = 0; k < eintraege.size(); ++k) {
        const QRectF zeile = zeilenRechteck(k);
        if (!zeile.intersects(bereich))
            continue;
        const ListenEintrag& e = *eintraege[k];
        if (m_gedrueckt.art == Treffer::Art::zeile && m_gedrueckt.zeile == k)
            p.fillRect(zeile, mitDeckkraft(lcd, 0.18));

        qreal links = saum;
        if (!e.symbol().isEmpty()) {
            const QRectF feld(links, zeile.center().y() - symbolKante / 2, symbolKante, symbolKante);
            AutoSymbole::zeichne(p, e.symbol(), feld, lcd);
            links += symbolKante + 18;
        }
        qreal rechts = zeile.right() - saum;
        if (e.zubehoer() == ListenEintrag::Zubehoer::pfeil) {
            rechts -= zubehoerKante;
            AutoSymbole::zeichne(p, symbolPfeil,
                                 QRectF(rechts, zeile.center().y() - zubehoerKante / 2, zubehoerKante, zubehoerKante),
                                 weiss(0.45));
            rechts -= 14;
        }
        if (e.spielt()) {
            rechts -= anzeigeKante;
            AutoSymbole::zeichne(p, symbolSpielt,
                                 QRectF(rechts, zeile.center().y() - anzeigeKante / 2, anzeigeKante, anzeigeKante),
                                 lcd);
            rechts -= 14;
        }
        const qreal breiteText = std::max(0.0, rechts - links);
        const QColor textFarbe = e.spielt() ? lcd : weiss(0.95);
        if (e.detail()) {
            text(p, QRectF(links, zeile.top() + 10, breiteText, 30), e.text(), textSchrift, textFarbe);
            text(p, QRectF(links, zeile.top() + 40, breiteText, 22), *e.detail(), detailSchrift, weiss(0.6));
        } else {
            text(p, QRectF(links, zeile.top(), breiteText, zeile.height()), e.text(), textSchrift, textFarbe);
        }
        p.fillRect(QRectF(links, zeile.bottom() - 1, zeile.right() - links, 1), weiss(0.1));
    }
    // Where the view stands in a longer list.
    const qreal gesamt = eintraege.size() * zeilenHoehe;
    if (gesamt > bereich.height()) {
        const qreal anteil = bereich.height() / gesamt;
        const qreal balken = std::max(24.0, bereich.height() * anteil);
        const qreal y = bereich.top() + (bereich.height() - balken) * (m_verschiebung / hoechsteVerschiebung());
        p.setPen(Qt::NoPen);
        p.setBrush(mitDeckkraft(lcd, 0.5));
        p.drawRoundedRect(QRectF(bereich.right() - 8, y + 4, 4, balken - 8), 2, 2);
    }
    p.restore();
}

void Autofenster::zeichneLeer(QPainter& p, const ListenVorlage& liste) const
{
    const QRectF bereich = listenBereich().adjusted(3 * saum, 0, -3 * saum, 0);
    const QString titel = liste.leerTitel().value(0);
    const QString untertitel = liste.leerUntertitel().value(0);
    const QFont titelSchrift = Schriften::rund(30, QFont::Black);
    const QFont unterSchrift = Schriften::rund(19, QFont::Normal);
    const qreal mitte = bereich.center().y();
    p.setFont(titelSchrift);
    p.setPen(lcd);
    p.drawText(QRectF(bereich.left(), mitte - 56, bereich.width(), 44), Qt::AlignCenter, titel);
    p.setFont(unterSchrift);
    p.setPen(weiss(0.7));
    p.drawText(QRectF(bereich.left(), mitte, bereich.width(), 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               untertitel);
}

void Autofenster::zeichneJetzt(QPainter& p) const
{
    const auto& info = m_jetztInfo.info();
    const JetztVorlage& vorlage = m_szene.jetzt();

    // Artwork, or a note on a lighter ground when there is none.
    const QRectF bild(saum, 88, bildKante, bildKante);
    QPainterPath rahmen;
    rahmen.addRoundedRect(bild, 14, 14);
    if (info && !info->bild.isNull()) {
        p.save();
        p.setClipPath(rahmen);
        p.drawImage(bild, info->bild);
        p.restore();
    } else {
        p.fillPath(rahmen, weiss(0.06));
        AutoSymbole::zeichne(p, symbolNote, bild.adjusted(70, 70, -70, -70), mitDeckkraft(lcd, 0.7));
    }

    const qreal links = spalteLinks;
    const qreal breiteSpalte = width() - saum - links;
    if (info) {
        text(p, QRectF(links, 92, breiteSpalte, 40), info->titel, Schriften::rund(28, QFont::Black), weiss(0.95));
        text(p, QRectF(links, 134, breiteSpalte, 30), info->interpret, Schriften::rund(20, QFont::Bold), lcd);
    }

    // Progress and times.
    const double pos = position();
    const double dauer = info ? info->dauer : 0.0;
    const QRectF spur(links, 190, breiteSpalte, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(weiss(0.18));
    p.drawRoundedRect(spur, 3, 3);
    if (dauer > 0) {
        p.setBrush(lcd);
        p.drawRoundedRect(QRectF(spur.left(), spur.top(), spur.width() * std::min(pos / dauer, 1.0), spur.height()), 3, 3);
    }
    const QFont zeitSchrift = Schriften::mono(16, QFont::Bold);
    const QString rest = dauer > 0 ? u'-' + zeitText(std::max(dauer - pos, 0.0)) : ohneDauer;
    text(p, QRectF(links, 202, breiteSpalte / 2, 24), info ? zeitText(pos) : QString(), zeitSchrift, lcd);
    text(p, QRectF(links + breiteSpalte / 2, 202, breiteSpalte / 2, 24), info ? rest : QString(), zeitSchrift, lcd,
         Qt::AlignRight | Qt::AlignVCenter);

    // Transport: previous, play or pause, next.
    const bool klingt = info && info->rate > 0;
    const QString transport[3] = {QStringLiteral("backward.fill"),
                                  klingt ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                  QStringLiteral("forward.fill")};
    for (int n = 0; n < 3; ++n) {
        const QRectF feld = transportRechteck(n);
        const bool gedrueckt = m_gedrueckt.art == Treffer::Art::transport && m_gedrueckt.transport == n;
        if (gedrueckt) {
            p.setPen(Qt::NoPen);
            p.setBrush(mitDeckkraft(lcd, 0.25));
            p.drawEllipse(feld);
        }
        const qreal einzug = n == 1 ? 14 : 20;
        AutoSymbole::zeichne(p, transport[n], feld.adjusted(einzug, einzug, -einzug, -einzug), weiss(0.95));
    }

    // The scene's buttons, lit when their mode is on.
    for (const JetztVorlage::Knopf& k : vorlage.knoepfe()) {
        const QRectF feld = knopfRechteck(k.art);
        bool an = false;
        QString symbol;
        if (k.art == JetztVorlage::Knopf::Art::zufall) {
            an = vorlage.zufallsart() != JetztVorlage::Zufallsart::aus;
            symbol = QStringLiteral("shuffle");
        } else {
            an = vorlage.wiederholart() != JetztVorlage::Wiederholart::aus;
            symbol = vorlage.wiederholart() == JetztVorlage::Wiederholart::eins ? QStringLiteral("repeat.1")
                                                                                 : QStringLiteral("repeat");
        }
        const bool gedrueckt = m_gedrueckt.art == Treffer::Art::knopf && m_gedrueckt.knopf == k.art;
        p.setPen(QPen(an ? lcd : weiss(0.3), an ? 2.0 : 1.5));
        p.setBrush(gedrueckt ? weiss(0.25) : an ? mitDeckkraft(lcd, 0.16) : Qt::transparent);
        p.drawRoundedRect(feld.adjusted(1, 1, -1, -1), 14, 14);
        AutoSymbole::zeichne(p, symbol, QRectF(feld.center() - QPointF(16, 16), QSizeF(32, 32)),
                             an ? lcd : weiss(0.85));
    }
}

#include "moc_Autofenster.cpp"
