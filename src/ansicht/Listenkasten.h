#pragma once

// The dark list box of the device: either all lists of the library or the titles of the open list,
// under a header row. Choosing a list opens it in the player and shows its titles; choosing a title
// plays it; choosing the current title pauses or resumes it. While the first read runs, or when
// there is no music, a hint stands in place of the rows. The rows are painted by one field however
// long the list is.

#include "ansicht/Listenregeln.h"
#include "ansicht/Zeilenfeld.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "ansicht/Vorbild.h"

class Bibliothek;
class ChromTaste;
class Spieler;
class Tags;
class Titelsuche;

class Listenkasten : public QWidget
{
    Q_OBJECT

public:
    explicit Listenkasten(Spieler& s, Bibliothek& b, Tags& tags, QWidget* parent = nullptr);
    // With the shared tag cache, made when the first row asks for a name.
    Listenkasten(Spieler& s, Bibliothek& b, Tags* tags, QWidget* parent = nullptr);

    // The scale factor: every length of the box is multiplied by it (absolute ones are not).
    void setzeF(qreal f);
    qreal f() const { return m_f; }
    // A view at the trailing end of the header row, or none. The box takes it as its child; one it
    // replaces is deleted.
    void setzeExtra(QWidget* extra);
    QWidget* extra() const { return m_extra; }

    // Where the rows of each kind lie at a scale factor.
    static Zeilenraster listenRaster(int anzahl, qreal f);
    static Zeilenraster titelRaster(int anzahl, qreal f);

    // What the box shows, for reading (tests).
    bool zeigtOrdner() const { return m_zeigtOrdner; }
    bool listenModus() const;
    Listenregeln::Inhalt inhalt() const { return m_inhalt; }
    QString kopfText() const { return m_kopf; }
    QRectF kopfRahmen() const { return m_kopfRahmen; }   // the header text's frame
    QRectF inhaltRahmen() const { return m_inhaltRahmen; } // below the header
    ChromTaste* zurueckTaste() const { return m_zurueck; }
    Zeilenfeld* feld() const { return m_feld; }

    QSize sizeHint() const override;

    // The search whose hits the box shows while it is open, in place of what it showed before
    // (which comes back when the search ends); none: no search.
    void setzeSuche(Titelsuche* suche);
    Titelsuche* suche() const;
    // Plays hit i in its own list, as choosing it there does, and ends the search; the box then
    // shows that list's titles.
    void waehleTreffer(int i);

    // Draws the box for the next paint on a helper thread (Vorbild.h); its rows draw themselves.
    void zeichneVoraus();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Escape in a list's titles goes back to the lists, as the back key does.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void aktualisiere();
    void ordne();
    void zentriereAusstehend();
    void indexGeaendert();
    void spieltGeaendert();
    void zeigeListen();
    void waehleListe(int i);
    void waehleTitel(int i);
    void maleListe(QPainter& p, int i, const QRectF& rahmen, const QColor& farbe);
    void maleTitel(QPainter& p, int i, const QRectF& rahmen, const QColor& farbe);
    void maleTaste(QPainter& p, const QRectF& rahmen, const QColor& farbe) const;
    // Writes one line of text at a nominal font size into a frame of the widget: the painter is
    // scaled by f, so that sizes are exact at every scale.
    void schreibe(QPainter& p, const QRectF& rahmen, const QFont& schrift, const QColor& farbe, int ausrichtung,
                  const QString& text) const;
    Zeilenfeld::Zeilen listenZeilen();
    Zeilenfeld::Zeilen titelZeilen();
    // The search's part (ListenkastenSuche.cpp).
    bool zeigeTreffer();
    void sucheGeaendert();
    void maleTreffer(QPainter& p, int i, const QRectF& rahmen, const QColor& farbe);
    Zeilenfeld::Zeilen trefferZeilen();

    // What the box itself draws: ground, header text, hint and border.
    struct Stand
    {
        qreal f = 1.0;
        QSize groesse;
        QRectF kopfRahmen;
        QString kopf;
        QFont kopfSchrift;
        Listenregeln::Inhalt inhalt = Listenregeln::Inhalt::liest;
        QRectF inhaltRahmen;
        QFont hinweisSchrift;
        bool operator==(const Stand&) const = default;
    };
    Stand stand() const;
    static void male(QPainter& p, const Stand& s, const QRect& neu);
    static void maleGanz(QPainter& p, const Stand& s);
    Vorbild<Stand> m_vorbild;

    Spieler& m_s;
    Bibliothek& m_b;
    Tags* m_eigeneTags;
    mutable bool m_tagsVerbunden = false;
    Tags& tags() const;
    qreal m_f = 1.0;
    QPointer<QWidget> m_extra;
    bool m_zeigtOrdner = false;

    ChromTaste* m_zurueck = nullptr;
    Zeilenfeld* m_feld = nullptr;

    Listenregeln::Inhalt m_inhalt = Listenregeln::Inhalt::liest;
    QList<Ordner> m_listen;            // the library's lists as last seen
    std::optional<QString> m_gezeigt;  // the id of the list whose titles are shown
    std::optional<int> m_index;        // the player's index as last seen
    bool m_zentrieren = false;         // the title list awaits its first centring
    QPointer<Titelsuche> m_suche;
    // Where the rows stood when the search opened, to come back to.
    struct VorSuche
    {
        int versatz = 0;
        std::optional<int> fokus;
    };
    std::optional<VorSuche> m_vorSuche;
    int m_trefferStand = -1; // the search's hits as last shown
    QString m_kopf;
    QRectF m_kopfRahmen;
    QRectF m_inhaltRahmen;

    struct Schriftsatz
    {
        QFont kopf, taste, hinweis, name, zahl, marke, titel;
    } m_schrift;
};
