#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

// The generated cover for a title without artwork: a two-colour gradient, one of eight patterns and
// the title and artist in a dark band at the bottom. The design (one of 6 colour worlds × 8 patterns)
// follows from artist and title by a fixed hash, so a title looks the same everywhere.
//
// The widget shows the cover as the largest square that fits, centred; it is hidden from
// accessibility because it repeats texts shown elsewhere. Drawing itself is a pure function usable
// with any painter (male) or into an image (bild), from any thread.
class ErsatzCover : public QWidget
{
    Q_OBJECT

public:
    // A colour world: gradient start `a`, gradient end `b` (also used by some patterns), accent.
    struct Welt
    {
        QColor a, b, akzent;
    };
    static constexpr int anzahlWelten = 6;
    static constexpr int anzahlMuster = 8;
    static constexpr int anzahlEntwuerfe = anzahlWelten * anzahlMuster;

    static const std::array<Welt, anzahlWelten>& welten();

    explicit ErsatzCover(QWidget* parent = nullptr);

    // What the cover shows; `fest` (0..47) replaces the hash as the design number.
    void setze(const QString& titel, const QString& interpret, std::optional<int> fest = std::nullopt);
    QString titel() const { return m_titel; }
    QString interpret() const { return m_interpret; }
    std::optional<int> fest() const { return m_fest; }

    // The design number 0..47 of a title: a DJB-style hash over the UTF-8 bytes of
    // "artist|title", both lower-cased.
    static int nummer(const QString& titel, const QString& interpret);

    // Paints the cover into the square `quadrat` of any painter (pure, no state). Design numbers
    // beyond the last pattern draw the last pattern; a negative `fest` is taken as 0.
    static void male(QPainter& p, const QRectF& quadrat, const QString& titel, const QString& interpret,
                     std::optional<int> fest = std::nullopt);
    // Renders the cover into a new kante × kante image (ARGB32 premultiplied, opaque content); a
    // null image when `kante` is less than 1.
    static QImage bild(const QString& titel, const QString& interpret, int kante,
                       std::optional<int> fest = std::nullopt);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override { return breite; }

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    QString m_titel;
    QString m_interpret;
    std::optional<int> m_fest;
};
