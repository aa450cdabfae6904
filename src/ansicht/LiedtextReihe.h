#pragma once

// The settings page's row for the lyrics: "LIEDTEXTE" with the keys "AN" and "AUS", the one in
// force lit. It switches the lyrics on the display and for the desktop.

#include <QList>
#include <QObject>
#include <QRectF>

class ChromTaste;
class Liedtexte;
class QWidget;

class LiedtextReihe : public QObject
{
    Q_OBJECT

public:
    static constexpr qreal tasteBreite = 100, tasteHoehe = 42, tastenAbstand = 10;

    // The keys are made in `spalte`, where the page lays them out; none: the shared lyrics.
    explicit LiedtextReihe(QWidget* spalte, Liedtexte* texte = nullptr);

    static QString titel();
    // Places the keys at the right end of the row `zeile` (in the column's coordinates).
    void platziere(const QRectF& zeile);

    ChromTaste* anTaste() const { return m_an; }
    ChromTaste* ausTaste() const { return m_aus; }
    QList<ChromTaste*> tasten() const { return {m_an, m_aus}; }

private:
    void zeige();

    Liedtexte& m_texte;
    ChromTaste* m_an;
    ChromTaste* m_aus;
};
