#pragma once

// Typing on the main screen finds titles. A letter or digit (no Ctrl or Alt) opens a search with it,
// wherever the focus is on the screen; while it is open every typed character, Space too, goes to
// its text, Backspace takes the last one back, Up, Down and the paging keys move through the hits in
// the list box, Enter plays the focused hit, and Escape (or taking back the last character) ends it
// and gives the focus back to where it was. While the settings page is open it takes no key, and
// without the list box there is no search.

#include <QObject>
#include <QPointer>

class PlayerAnsicht;
class QKeyEvent;
class QWidget;
class Titelsuche;

class Suchtasten : public QObject
{
    Q_OBJECT

public:
    // Watches the keys to `schirm` and everything on it.
    Suchtasten(PlayerAnsicht* schirm, Titelsuche& suche);

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    bool taste(QWidget* ziel, QKeyEvent& e);
    void beginne(const QString& text);
    void beende();

    PlayerAnsicht* m_schirm;
    Titelsuche& m_suche;
    QPointer<QWidget> m_vorher; // where the focus was when the search opened
    bool m_vorherSichtbar = false;
};
