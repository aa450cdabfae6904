#pragma once

#include <QObject>

// The application-wide notifications that tie the subsystems together. Both are emitted on the GUI
// thread; listeners connect to the one instance returned by zentrale().
class Mitteilungen : public QObject
{
    Q_OBJECT
public:
    static Mitteilungen& zentrale();

signals:
    // The library rebuilt its lists (accepted folder read, foreign title added or forgotten).
    void bibliothekNeu();
    // The player changed what plays.
    void spielerNeu();

private:
    Mitteilungen() = default;
};
