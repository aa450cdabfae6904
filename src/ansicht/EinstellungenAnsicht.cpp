#include "ansicht/EinstellungenAnsicht.h"

#include "ansicht/AngleichenZeile.h"
#include "ansicht/ChromStil.h"
#include "ansicht/Formen.h"
#include "ansicht/LiedtextReihe.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/Symbole.h"
#include "ansicht/Tastaturfokus.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Ordner.h"
#include "plattform/QtUebersetzung.h"
#include "plattform/Schriften.h"
#include "titel/Tags.h"
#include "wolke/Wolke.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr qreal seitenRand = 20, abstand = 16, hoechstBreite = 640;
constexpr qreal tasteHoehe = 52, fertigBreite = 100, fertigHoehe = 42, tastenRadius = 9;
constexpr qreal kastenInnen = 14, kastenTitelAbstand = 6, kastenRadius = 12, kastenRand = 2.5;
constexpr qreal textQuer = 10, textHoch = 8, textRadius = 8, textHochziehen = 8;

const QString hilfeOrdner = QStringLiteral(
    "Nimm einfach denselben Ordner wie in Wellino. Jeder Unterordner wird eine eigene Liste.");
const QString hilfeFremde = QStringLiteral(
    "Titel von außerhalb deines MP3-Ordners, die du mit Klangor geöffnet hast. Die Dateien selbst bleiben, wo sie sind.");
// This edition plays only files that are on the disk: nothing waits in a cloud to be loaded.
const QString gutZuWissen = QStringLiteral("Deine Musikdateien werden nur gelesen – Klangor verändert nichts daran.");

// The page speaks in the device's own faces: the rounded one, and the monospaced one for the LCD-like
// lines.
QFont kastenTitelSchrift() { return Schriften::mono(12, QFont::Bold); }
QFont quelleSchrift() { return Schriften::mono(17, QFont::Bold); }
QFont zahlenSchrift() { return Schriften::rund(15, QFont::DemiBold); }
QFont hilfeSchrift() { return Schriften::rund(14, QFont::Medium); }
QFont wissenSchrift() { return Schriften::rund(15, QFont::Medium); }
QFont tastenSchrift() { return Schriften::rund(15, QFont::ExtraBold); }
QFont fertigSchrift() { return Schriften::rund(14, QFont::ExtraBold); }
constexpr int leistenBreite = Griff::schmalstens; // the scroll bar, as slim as it can be to hit

qreal umbrochen(const QFont& schrift, const QString& text, qreal breite)
{
    return QFontMetricsF(schrift).boundingRect(QRectF(0, 0, std::max<qreal>(1, breite), 1e6), Qt::TextWordWrap, text).height();
}

} // namespace

// ---- The column -------------------------------------------------------------------------------

// Everything below the grooves: laid out by hand at the width the scroll area gives it, because the
// keys' glows reach beyond their frames and the help texts tuck under the keys above them.
class EinstellungenAnsicht::Spalte : public QWidget
{
public:
    explicit Spalte(EinstellungenAnsicht* seite) : QWidget(seite), m_seite(seite)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    struct Text
    {
        QRectF rahmen;
        QString text;
        QFont schrift;
        QColor farbe;
        int flaggen;
    };
    struct Teil
    {
        enum Art { kasten, hilfe } art;
        QRectF rahmen;
    };

    // Lays out for this width and returns the height the column needs.
    qreal legeAus(qreal breite)
    {
        Bibliothek& b = m_seite->m_b;
        m_texte.clear();
        m_teile.clear();
        const qreal aussen = std::min(breite, hoechstBreite);
        const qreal links = (breite - aussen) / 2 + seitenRand;
        const qreal w = aussen - 2 * seitenRand;
        qreal y = seitenRand;

        // Header: lettering, gap, "FERTIG".
        m_schriftzug = QPointF(links, y + (fertigHoehe - Schriftzug::groesse(1).height()) / 2);
        m_seite->m_fertig->platziere(QRectF(links + w - fertigBreite, y, fertigBreite, fertigHoehe));
        y += fertigHoehe + abstand;

        // "DEIN MP3-ORDNER".
        const EinstellungenTexte::Zahlen z = zahlen(b.ordner());
        y = kasten(QStringLiteral("DEIN MP3-ORDNER"),
                   {{b.quelleText(), quelleSchrift(), Color::lcd},
                    {QStringLiteral("%1 Listen · %2 Titel").arg(z.listen).arg(z.titel), zahlenSchrift(), Qt::white}},
                   links, y, w);
        y += abstand;

        m_seite->m_ordner->platziere(QRectF(links, y, w, tasteHoehe));
        y += tasteHoehe + abstand - textHochziehen;
        y = hilfe(hilfeOrdner, links, y, w) + abstand;

        m_seite->m_lesen->platziere(QRectF(links, y, w, tasteHoehe));
        y += tasteHoehe + abstand;

        const bool fremde = !b.fremde().isEmpty();
        m_seite->m_fremde->setVisible(fremde);
        if (fremde) {
            m_seite->m_fremde->platziere(QRectF(links, y, w, tasteHoehe));
            y += tasteHoehe + abstand - textHochziehen;
            y = hilfe(hilfeFremde, links, y, w) + abstand;
        }

        // The lyrics switch: a box with its title at the left and its keys at the right.
        const qreal reiheHoehe = LiedtextReihe::tasteHoehe + 2 * kastenInnen;
        const QRectF reihe(links, y, w, reiheHoehe);
        m_teile.append({Teil::kasten, reihe});
        m_texte.append({reihe.adjusted(kastenInnen, 0, 0, 0), LiedtextReihe::titel(), kastenTitelSchrift(),
                        Color::mitDeckkraft(Color::lcd, 0.9), Qt::AlignLeft | Qt::AlignVCenter});
        m_seite->m_liedtexte->platziere(reihe.adjusted(kastenInnen, kastenInnen, -kastenInnen, -kastenInnen));
        y += reiheHoehe + abstand;
        y = m_seite->m_angleichen->legeAus(links, y, w) + abstand;

        y = kasten(QStringLiteral("GUT ZU WISSEN"), {{gutZuWissen, wissenSchrift(), Qt::white}}, links, y, w);
        return y + seitenRand;
    }

    QStringList texte() const
    {
        QStringList t;
        for (const Text& x : m_texte)
            t.append(x.text);
        return t;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        Schriftzug::male(p, m_schriftzug, 1);
        for (const Teil& t : m_teile) {
            if (t.art == Teil::kasten)
                Kasten::grund(p, t.rahmen, Chrom::kasten(t.rahmen), kastenRadius);
            else
                p.fillPath(Formen::kontinuierlich(t.rahmen, textRadius), Color::weiss(0, 0.88));
        }
        for (const Text& t : m_texte) {
            p.setFont(t.schrift);
            p.setPen(t.farbe);
            p.drawText(t.rahmen, t.flaggen, t.text);
        }
        for (const Teil& t : m_teile) {
            if (t.art == Teil::kasten)
                Kasten::rand(p, t.rahmen, kastenRadius, kastenRand);
        }
        m_seite->m_angleichen->male(p);
    }

private:
    struct Zeile
    {
        QString text;
        QFont schrift;
        QColor farbe;
    };

    // A titled box: the title, then the lines; returns its bottom.
    qreal kasten(const QString& titel, const QList<Zeile>& zeilen, qreal links, qreal y, qreal w)
    {
        const qreal innen = w - 2 * kastenInnen;
        qreal z = y + kastenInnen;
        const QFont ts = kastenTitelSchrift();
        const qreal th = QFontMetricsF(ts).height();
        m_texte.append({QRectF(links + kastenInnen, z, innen, th), titel, ts, Color::mitDeckkraft(Color::lcd, 0.9),
                        Qt::AlignLeft | Qt::AlignVCenter});
        z += th + kastenTitelAbstand;
        for (qsizetype i = 0; i < zeilen.size(); ++i) {
            const Zeile& zeile = zeilen.at(i);
            const qreal h = umbrochen(zeile.schrift, zeile.text, innen);
            m_texte.append({QRectF(links + kastenInnen, z, innen, h), zeile.text, zeile.schrift, zeile.farbe,
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap});
            z += h + (i + 1 < zeilen.size() ? 4 : 0);
        }
        const qreal unten = z + kastenInnen;
        m_teile.append({Teil::kasten, QRectF(links, y, w, unten - y)});
        return unten;
    }

    // A help text on its dark plate; returns its bottom.
    qreal hilfe(const QString& text, qreal links, qreal y, qreal w)
    {
        const QFont s = hilfeSchrift();
        const qreal h = umbrochen(s, text, w - 2 * textQuer);
        const QRectF platte(links, y, w, h + 2 * textHoch);
        m_teile.append({Teil::hilfe, platte});
        m_texte.append({platte.adjusted(textQuer, textHoch, -textQuer, -textHoch), text, s, Qt::white,
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap});
        return platte.bottom();
    }

    EinstellungenAnsicht* m_seite;
    QPointF m_schriftzug;
    QList<Text> m_texte;
    QList<Teil> m_teile;
};

// ---- The page ---------------------------------------------------------------------------------

EinstellungenAnsicht::EinstellungenAnsicht(QWidget* parent, Bibliothek* b, Tags* tags)
    : QWidget(parent)
    , m_b(b ? *b : Bibliothek::shared())
    , m_tags(tags ? *tags : Tags::shared())
    , m_rolle(new QScrollArea(this))
{
    // The publishing object lives from the first time this page sets up its state.
    Wolke::shared();

    setAttribute(Qt::WA_OpaquePaintEvent);
    // The page is the focus rest while it is open; the scroll area is no stop of its own for Tab.
    Tastaturfokus::alsRast(this);
    m_rolle->setFocusPolicy(Qt::NoFocus);
    schlankeLeiste(m_rolle->verticalScrollBar(), leistenBreite);
    m_rolle->setFrameShape(QFrame::NoFrame);
    m_rolle->setWidgetResizable(false);
    m_rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rolle->viewport()->setAutoFillBackground(false);
    m_rolle->setAutoFillBackground(false);
    m_rolle->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_spalte = new Spalte(this);
    m_rolle->setWidget(m_spalte);
    // The scroll area makes its widget fill itself with the window colour; the grooves stay visible.
    m_spalte->setAutoFillBackground(false);
    // The column is laid out for the width the scroll area leaves it, which it learns only once it is
    // shown and again whenever the scroll bar comes or goes.
    m_rolle->viewport()->installEventFilter(this);

    m_fertig = new ChromTaste(m_spalte);
    m_fertig->setzeAn(true);
    m_fertig->setzeRadius(tastenRadius);
    m_fertig->setzeBeschriftung(symbolUndText(std::nullopt, QStringLiteral("FERTIG"), fertigSchrift()));
    m_fertig->setAccessibleName(QStringLiteral("FERTIG"));
    connect(m_fertig, &QAbstractButton::clicked, this, &EinstellungenAnsicht::fertig);

    m_ordner = new ChromTaste(m_spalte);
    m_ordner->setzeRadius(tastenRadius);
    m_ordner->setzeBeschriftung(symbolUndText(Symbol::folderFill, QStringLiteral("MP3-ORDNER WÄHLEN …"), tastenSchrift()));
    m_ordner->setAccessibleName(QStringLiteral("MP3-ORDNER WÄHLEN …"));
    connect(m_ordner, &QAbstractButton::clicked, this, &EinstellungenAnsicht::waehlen);

    m_lesen = new ChromTaste(m_spalte);
    m_lesen->setzeRadius(tastenRadius);
    connect(m_lesen, &QAbstractButton::clicked, this, [this] {
        m_tags.leeren();
        m_b.neuEinlesen();
    });

    m_fremde = new ChromTaste(m_spalte);
    m_fremde->setzeRadius(tastenRadius);
    connect(m_fremde, &QAbstractButton::clicked, this, [this] { m_b.fremdeVergessen(); });

    m_liedtexte = new LiedtextReihe(m_spalte);
    m_angleichen = new AngleichenZeile(m_spalte);

    // A key reached by Tab scrolls into view with its glow; a key that glows more lies under its
    // neighbours.
    for (ChromTaste* taste : tasten()) {
        taste->installEventFilter(this);
        connect(taste, &ChromTaste::scheinGeaendert, this, &EinstellungenAnsicht::staple);
    }

    for (auto signal : {&Bibliothek::ordnerChanged, &Bibliothek::liestChanged, &Bibliothek::fremdeChanged,
                        &Bibliothek::quelleTextChanged})
        connect(&m_b, signal, this, &EinstellungenAnsicht::aktualisiere);
    aktualisiere();
}

EinstellungenAnsicht::~EinstellungenAnsicht()
{
    ChromStil::trenneKinder(this);
    if (m_auswahl)
        m_auswahl->deleteLater();
}

EinstellungenTexte::Zahlen EinstellungenAnsicht::zahlen(const QList<Ordner>& ordner)
{
    EinstellungenTexte::Zahlen z;
    const qint64 n = ordner.size();
    z.listen = std::max<qint64>(0, n > 1 ? n - 1 : n);
    if (!ordner.isEmpty() && ordner.constFirst().id == OrdnerId::alle)
        z.titel = ordner.constFirst().titel.size();
    else
        for (const Ordner& o : ordner)
            z.titel += o.titel.size();
    return z;
}

void EinstellungenAnsicht::aktualisiere()
{
    const bool liest = m_b.liest();
    const QString lesen = liest ? QStringLiteral("LIEST …") : QStringLiteral("ORDNER NEU EINLESEN");
    m_lesen->setzeBeschriftung(symbolUndText(Symbol::arrowClockwise, lesen, tastenSchrift()));
    m_lesen->setAccessibleName(lesen);
    m_lesen->setEnabled(!liest);
    const QString fremde = QStringLiteral("LISTE „FREMDE TITEL“ LEEREN (%1)").arg(qint64(m_b.fremde().size()));
    m_fremde->setzeBeschriftung(symbolUndText(Symbol::trayFullFill, fremde, tastenSchrift()));
    m_fremde->setAccessibleName(fremde);
    const qreal breite = m_rolle->viewport()->width();
    m_spalte->resize(int(breite), int(std::ceil(m_spalte->legeAus(breite))));
    m_spalte->update();
    staple();
}

void EinstellungenAnsicht::staple()
{
    // The keys lie close enough for one's glow to reach over the next one's frame.
    QList<ChromStil::Nachbar> nachbarn;
    for (ChromTaste* taste : tasten()) {
        if (!taste->isHidden())
            nachbarn.append({taste, taste->rahmen(), taste->schein()});
    }
    ChromStil::stapeln(nachbarn);
}

QList<ChromTaste*> EinstellungenAnsicht::tasten() const
{
    return QList<ChromTaste*>{m_fertig, m_ordner, m_lesen, m_fremde} + m_liedtexte->tasten() + m_angleichen->tasten();
}

QStringList EinstellungenAnsicht::texte() const
{
    return m_spalte->texte();
}

void EinstellungenAnsicht::waehlen()
{
    if (m_auswahl)
        return;
    // Qt's own picker (where the desktop offers none of its own) is translated as it is made.
    QtUebersetzung::lade();
    // A window-modal picker that does not block the event loop; cancelling does nothing. The
    // desktop's own picker (its portal) takes over where there is one.
    m_auswahl = new QFileDialog(window(), QStringLiteral("MP3-Ordner wählen"), startOrdner(m_b));
    m_auswahl->setFileMode(QFileDialog::Directory);
    m_auswahl->setOption(QFileDialog::ShowDirsOnly);
    m_auswahl->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_auswahl, &QFileDialog::fileSelected, this, &EinstellungenAnsicht::ordnerGewaehlt);
    m_auswahl->open();
}

QString EinstellungenAnsicht::startOrdner(const Bibliothek& b)
{
    // The music folder in use, so that a neighbour of it is one step away; else the home folder,
    // never the folder the program happened to be started in.
    const QString wurzel = b.wurzel();
    if (!wurzel.isEmpty() && QFileInfo(wurzel).isDir())
        return wurzel;
    return QDir::homePath();
}

void EinstellungenAnsicht::ordnerGewaehlt(const QString& pfad)
{
    if (!pfad.isEmpty())
        m_b.waehle(pfad);
}

void EinstellungenAnsicht::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Rillen::male(p, rect(), 5);
}

void EinstellungenAnsicht::resizeEvent(QResizeEvent*)
{
    m_rolle->setGeometry(rect());
    aktualisiere();
}

void EinstellungenAnsicht::nimmFokus()
{
    if (Tastaturfokus::shared().sichtbar())
        m_fertig->setFocus(Qt::TabFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

bool EinstellungenAnsicht::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (ereignis->type() == QEvent::FocusIn && objekt->isWidgetType() && objekt != m_rolle->viewport())
        m_rolle->ensureWidgetVisible(static_cast<QWidget*>(objekt), 0, 0);
    if (objekt == m_rolle->viewport() && ereignis->type() == QEvent::Resize
        && m_rolle->viewport()->width() != m_spalte->width())
        aktualisiere();
    return QWidget::eventFilter(objekt, ereignis);
}

void EinstellungenAnsicht::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Closed by keyboard: the main screen's settings key takes the focus with its look.
        Tastaturfokus::shared().setzeSichtbar(true);
        emit fertig();
        return;
    }
    QWidget::keyPressEvent(e);
}

#include "moc_EinstellungenAnsicht.cpp"
