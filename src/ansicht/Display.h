#pragma once

// The amber LCD of the device: cover picture, head line (the title), sub line (artist, messages, the
// volume while it changes), the tuning scale with the play position, elapsed and remaining time. It
// reads the player and calls it only to seek.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

#include "ansicht/Vorbild.h"

class Skala;
class Spieler;
class Szenenphase;

// Seconds as "m:ss", from one hour on "h:mm:ss"; "0:00" for negative or non-finite values.
QString zeitText(double sekunden);

// In a namespace of its own: X11's headers, which every Qt GUI header may bring in, declare a global
// type of the same name.
namespace Ansicht {

class Liedtextfeld;

class Display : public QWidget
{
    Q_OBJECT

public:
    // What the two text lines depend on.
    struct Lage
    {
        bool aktuell = false; // a title is current
        QString titel;
        QString interpret;
        std::optional<QString> ordnerName; // the open list's name
        std::optional<QString> meldung;
        bool laedt = false;
        double lautstaerke = 0.0;
        bool lautZeigen = false;
    };
    static Lage lageVon(const Spieler& s);
    // The head line and the sub line as they are shown (upper case).
    static QString kopf(const Lage& l);
    static QString unterzeile(const Lage& l);
    // The remaining time: "-m:ss", or "–:––" without a duration.
    static QString restText(double position, double dauer);

    explicit Display(Spieler& s, QWidget* parent = nullptr);
    void setzeF(qreal f);
    qreal f() const { return m_f; }

    // The least height the content needs at a width: the flexible gap takes what is more.
    int mindestHoehe(int breite) const;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override { return mindestHoehe(breite); }

    // Where things are (tests): the picture, the scale's strip and the time row.
    QRectF bildRahmen() const;
    QRectF skalaStreifen() const;
    QRectF zeitZeile() const;
    Skala* skala() const { return m_skala; }
    // The lyrics in the free field between the head lines and the scale.
    Liedtextfeld* liedtextfeld() const { return m_lied; }
    QRectF liedFeld() const;
    // The head line's lines as laid out at the current width.
    QStringList kopfZeilen() const;
    // Whether the play time is read again and again: only while a title plays and the display is seen.
    bool zeigtZeit() const { return m_zeitLaeuft; }
    // The longest between two looks at the play time while it runs: the shown time moves by whole
    // seconds, so the display looks once a second, just after the second changes.
    static constexpr int taktMs = 1000;
    // How long from `position` until the next look: a little after the shown second changes.
    static int naechsterTaktMs(double position);

    // Draws the display for the next paint on a helper thread (Vorbild.h).
    void zeichneVoraus();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    // The layout at the current width and f.
    struct Gestalt
    {
        QRectF kasten;
        QRectF bild;
        QRectF spalte;     // the text column
        QStringList kopf;  // the head line's lines
        qreal kopfHoehe = 0;
        QRectF unter;      // the sub line
        QRectF skala;      // the scale's strip
        QRectF zeit;       // the time row
        qreal mindestHoehe = 0;
        bool operator==(const Gestalt&) const = default;
    };
    // What the display draws, taken from the player.
    struct Stand
    {
        qreal f = 1.0;
        Gestalt g;
        QString unterzeile;
        std::pair<QString, QString> zeit;
        QImage bild; // the title's artwork or its folder's picture; compared as the same image
        bool aktuell = false;
        QString titel;
        QString interpret;
        bool operator==(const Stand& s) const
        {
            return f == s.f && g == s.g && unterzeile == s.unterzeile && zeit == s.zeit
                && bild.cacheKey() == s.bild.cacheKey() && aktuell == s.aktuell && titel == s.titel
                && interpret == s.interpret;
        }
    };
    // What is drawn of `teil` (all of it when empty): a tick needs only the time row and the scale.
    Stand stand(const QRectF& teil = QRectF()) const;
    // Draws what of `s` lies in `neu` (all of it when it is the whole display).
    static void male(QPainter& p, const Stand& s, const QRectF& neu);
    static void maleGanz(QPainter& p, const Stand& s);
    static void maleBild(QPainter& p, const QRectF& r, const Stand& s);
    static void maleBildDirekt(QPainter& p, const QRectF& r, const Stand& s);
    static void maleKopf(QPainter& p, const QRectF& spalte, const QStringList& zeilen, qreal f);
    Gestalt gestalt(qreal breite) const;
    QStringList kopfZeilen(const QString& text, qreal breite) const;
    QStringList brichKopf(const QString& text, qreal breite) const;
    void legeAus();
    void textGeaendert();
    void pruefeTakt();
    void zeigeZeit();
    void planeTakt();
    static std::pair<QString, QString> zeitTexte(double position, double dauer);

    Spieler& m_s;
    qreal m_f = 1.0;
    Skala* m_skala;
    Liedtextfeld* m_lied;
    Vorbild<Stand> m_vorbild;
    QTimer m_takt;                         // reads the play time while it runs, once a second
    bool m_zeitLaeuft = false;
    struct KopfZwischen
    {
        QString text;
        qreal breite = 0;
        qreal f = 0;
        QStringList zeilen;
    };
    mutable KopfZwischen m_kopfZwischen;   // the head line as last laid out
    // The lines' heights and the time font's widest character at an f, asked for by every layout.
    struct Masse
    {
        qreal f = 0;
        qreal kopf = 0, unter = 0, zeit = 0, zeitZeichen = 0;
    };
    const Masse& masse() const;
    mutable Masse m_masse;
    // The layout at the widget's own size and f, until the texts change.
    mutable std::optional<Gestalt> m_gestalt;
    mutable QSize m_gestaltGroesse;
    mutable qreal m_gestaltF = 0;
    QPointer<Szenenphase> m_phase;         // of the window the display is in
    std::pair<QString, QString> m_gezeigt; // the time row as painted last
};

} // namespace Ansicht
