#pragma once

#include "carplay/CarPlaySzene.h"
#include "carplay/Vorlagen.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>

class Fernbedienung;
class JetztZentrale;
struct JetztInfo;

// A window that plays the part of a car's display: while it is open a scene is connected to it. It
// draws the top template (a list, or the now-playing screen from the now-playing information), lets
// the user tap rows and buttons, and pops with its back button. A tool to see and drive the scene,
// drawn plainly in the device's colours.
class Autofenster : public QWidget
{
    Q_OBJECT

public:
    static constexpr int breite = 800;
    static constexpr int hoehe = 480;
    // The most rows a list shows in this display.
    static constexpr int hoechsteZeilen = 100;

    struct Umgebung
    {
        CarPlaySzene::Umgebung szene;
        JetztZentrale* jetzt = nullptr;         // none: JetztZentrale::shared()
        Fernbedienung* fernbedienung = nullptr; // none: Fernbedienung::shared()
    };

    // What a point of the window hits.
    struct Treffer
    {
        enum class Art { nichts, zurueck, jetzt, zeile, knopf, transport };
        Art art = Art::nichts;
        int zeile = -1;                                                   // Art::zeile: row of the list
        JetztVorlage::Knopf::Art knopf = JetztVorlage::Knopf::Art::zufall; // Art::knopf
        int transport = -1;                                               // Art::transport: 0 back, 1 play/pause, 2 next
    };

    explicit Autofenster(const Umgebung& umgebung, QWidget* parent = nullptr);
    ~Autofenster() override;

    CarPlaySzene& szene() { return m_szene; }
    Schnittstelle& schnittstelle() { return m_schnittstelle; }

    // Geometry of what is drawn now, in widget coordinates (tests tap these).
    QRectF zurueckRechteck() const;                 // empty while only the root is shown
    QRectF jetztRechteck() const;                   // "Läuft gerade": on a list while a title is current
    QRectF zeilenRechteck(int zeile) const;         // of the top list; may lie outside the view
    QRectF knopfRechteck(JetztVorlage::Knopf::Art art) const; // empty when the button is not there
    QRectF transportRechteck(int nummer) const;     // now-playing: 0 back, 1 play/pause, 2 next
    Treffer treffe(QPointF punkt) const;
    // Scrolls the top list by this many pixels (positive: further down the list).
    void rolle(qreal pixel);
    // How far the top list is scrolled.
    qreal verschiebung() const { return m_verschiebung; }

    static const QString jetztText;

protected:
    void showEvent(QShowEvent* ereignis) override;
    void closeEvent(QCloseEvent* ereignis) override;
    void paintEvent(QPaintEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void wheelEvent(QWheelEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;

private:
    ListenVorlage* obenListe() const;
    bool obenJetzt() const;
    QRectF listenBereich() const;
    qreal hoechsteVerschiebung() const;
    void stapelGeaendert();
    void zeigeMarkierteZeile();
    void jetztVeroeffentlicht();
    double position() const;
    void loese(const Treffer& treffer);

    void zeichneKopf(QPainter& p) const;
    void zeichneListe(QPainter& p, const ListenVorlage& liste) const;
    void zeichneLeer(QPainter& p, const ListenVorlage& liste) const;
    void zeichneJetzt(QPainter& p) const;

    JetztZentrale& m_jetztInfo;
    Fernbedienung& m_fernbedienung;
    Schnittstelle m_schnittstelle;
    CarPlaySzene m_szene; // made after the interface, so it goes first
    QPointer<Vorlage> m_beobachtet;
    QMetaObject::Connection m_vorlageVerbindung;
    qreal m_verschiebung = 0.0;
    // Where each template below the top one was left; only templates on the stack have a place.
    QHash<const Vorlage*, qreal> m_orte;

    // A press: where the pointer was last, whether it became a drag, what a tap would choose.
    std::optional<QPointF> m_druck;
    bool m_gezogen = false;
    Treffer m_gedrueckt;

    // When the now-playing information was last published: the time display runs on from there.
    QElapsedTimer m_seitVeroeffentlicht;
    QTimer m_uhr;
};
