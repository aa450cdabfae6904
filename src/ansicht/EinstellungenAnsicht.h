#pragma once

// The settings page, laid over the whole window: where the music comes from and how much there is,
// choosing the folder, reading it again, forgetting the titles opened from outside, and short help
// texts. Its sizes do not scale with the device front.

#include <QFileDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

class AngleichenZeile;
class Bibliothek;
class ChromTaste;
class LiedtextReihe;

class QScrollArea;
class Tags;

namespace EinstellungenTexte {
// Lists and titles as the box shows them: "L Listen · T Titel".
struct Zahlen
{
    qint64 listen = 0;
    qint64 titel = 0;
};
}

class EinstellungenAnsicht : public QWidget
{
    Q_OBJECT

public:
    // none: the shared library and tag cache. Making the page sets up the publishing object.
    explicit EinstellungenAnsicht(QWidget* parent = nullptr, Bibliothek* b = nullptr, Tags* tags = nullptr);
    ~EinstellungenAnsicht() override;

    // The numbers of the folder box for these lists.
    static EinstellungenTexte::Zahlen zahlen(const QList<struct Ordner>& ordner);

    // A folder was chosen in the picker.
    void ordnerGewaehlt(const QString& pfad);
    // Shows the folder picker.
    void waehlen();
    // Where the picker opens: the music folder in use, else the home folder.
    static QString startOrdner(const Bibliothek& b);
    // Takes the focus as the page opens: its first key when the user moves by keyboard, else the
    // page itself (nothing looks focused).
    void nimmFokus();

    // The keys (tests).
    ChromTaste* fertigTaste() const { return m_fertig; }
    ChromTaste* ordnerTaste() const { return m_ordner; }
    ChromTaste* lesenTaste() const { return m_lesen; }
    ChromTaste* fremdeTaste() const { return m_fremde; }
    LiedtextReihe* liedtextReihe() const { return m_liedtexte; }
    AngleichenZeile* angleichenZeile() const { return m_angleichen; }
    // The texts the page shows, top to bottom (tests).
    QStringList texte() const;
    QFileDialog* auswahl() const { return m_auswahl; }

signals:
    // The page asks to be closed ("FERTIG" or Escape).
    void fertig();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    class Spalte;
    void aktualisiere();
    void staple();
    // Every key of the page, top to bottom.
    QList<ChromTaste*> tasten() const;

    Bibliothek& m_b;
    Tags& m_tags;
    QScrollArea* m_rolle;
    Spalte* m_spalte;
    ChromTaste* m_fertig;
    ChromTaste* m_ordner;
    ChromTaste* m_lesen;
    ChromTaste* m_fremde;
    LiedtextReihe* m_liedtexte;
    AngleichenZeile* m_angleichen;
    QPointer<QFileDialog> m_auswahl;
};
