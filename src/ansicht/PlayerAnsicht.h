#pragma once

// The window's content: the whole device front. One scale factor f from the window's size, one of
// three arrangements (landscape with the list box beside the device, portrait with it below, or the
// device alone), the header row with the lettering, the list switch and the settings key, and the
// settings page laid over everything. Files dropped onto it play.
//
// The screen is the focus rest of its window (nothing looks focused until the user presses Tab),
// and Space on it toggles playback. Ctrl with the arrow keys and the media keys drive the player from
// anywhere on it (Tastenkuerzel.h); Page Up, Page Down, Home and End that no control takes scroll the
// list box. Typing a letter or digit searches the whole library (Suchtasten.h). While the settings
// page is open, it is the only thing that takes keys and clicks.

#include "ansicht/Display.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/Listenkasten.h"
#include "ansicht/Tastenkuerzel.h"
#include "ansicht/Tastenreihe.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

class Bibliothek;
class ChromTaste;
class Frontplatte;
class Schriftzug;
class Spieler;
class Suchtasten;
class Tags;
class Titelsuche;
class Uebergabe;

class PlayerAnsicht : public QWidget
{
    Q_OBJECT

public:
    enum class Anordnung { quer, hoch, allein };

    // The arrangement and the scale factor for an available size.
    static Anordnung anordnung(bool liste, const QSizeF& groesse);
    static qreal faktor(bool liste, const QSizeF& groesse);
    static constexpr qreal fKleinst = 0.62, fGroesst = 2.6;

    struct Umgebung
    {
        Spieler* spieler = nullptr;       // none: the shared objects
        Bibliothek* bibliothek = nullptr;
        Tags* tags = nullptr;
        Uebergabe* uebergabe = nullptr;
        // The size it starts at, so that the device is laid out once for the window it goes into
        // (none: Qt's default for a new widget).
        QSize groesse;
    };
    // Whether the list is shown, as stored (shown when nothing is).
    static bool listeGemerkt();
    // On the shared objects.
    explicit PlayerAnsicht(QWidget* parent = nullptr);
    explicit PlayerAnsicht(const Umgebung& umgebung, QWidget* parent = nullptr);
    ~PlayerAnsicht() override;

    bool liste() const { return m_liste; }
    // Shows or hides the list box; stored at once under "listeZeigen".
    void setzeListe(bool liste);
    // Draws the parts of the device for the next paint on helper threads (Vorbild.h): for the
    // first frame, while the window is being shown.
    void zeichneVoraus();
    bool einstellungen() const { return m_einstellungen != nullptr; }
    void oeffneEinstellungen();
    void schliesseEinstellungen();

    // The current state (tests).
    Anordnung aktuelleAnordnung() const { return m_anordnung; }
    qreal f() const { return m_f; }
    Ansicht::Display* display() const { return m_display; }
    Tastenreihe* tastenreihe() const { return m_tasten; }
    Listenkasten* listenkasten() const { return m_kasten; }
    ChromTaste* listenSchalter() const { return m_listenSchalter; }
    ChromTaste* ordnerTaste() const { return m_ordnerTaste; }
    EinstellungenAnsicht* einstellungenSeite() const { return m_einstellungen; }
    // The search typed on the screen; the list box shows its hits.
    Titelsuche* suche() const { return m_suche; }
    // Everything of the device front (disabled while the settings page is open).
    QWidget* geraet() const { return m_geraet; }

signals:
    // The user showed or hid the list (the window changes its width).
    void listeGeschaltet(bool sichtbar);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void baue(Anordnung anordnung);
    void legeAus();
    void stapleKopf();
    bool grundInStreifen(QPainter& p);

    Spieler& m_s;
    Bibliothek& m_b;
    Tags* m_eigeneTags; // none: the shared tag cache, made by the first title lookup
    Uebergabe& m_uebergabe;
    bool m_liste = true;
    Anordnung m_anordnung = Anordnung::quer;
    bool m_gebaut = false;
    qreal m_f = 1.0;
    QWidget* m_geraet;
    Frontplatte* m_platte;
    Schriftzug* m_schriftzug;
    ChromTaste* m_listenSchalter;
    ChromTaste* m_ordnerTaste;
    QPointer<Ansicht::Display> m_display;
    QPointer<Tastenreihe> m_tasten;
    QPointer<Listenkasten> m_kasten;
    QPointer<EinstellungenAnsicht> m_einstellungen;
    Tastenkuerzel::Kuerzel m_kuerzel;
    Titelsuche* m_suche = nullptr;
    Suchtasten* m_suchtasten = nullptr;
    // The window's paint buffer as last filled in bands: the same memory again is no longer fresh.
    const uchar* m_grundPuffer = nullptr;
    QSize m_grundGroesse;
};
