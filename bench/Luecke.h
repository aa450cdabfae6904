#pragma once

// How long the GUI thread goes without running its event loop: a 1 ms timer notes the longest gap
// between two of its ticks, from start() to stoppe().

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class Luecke
{
public:
    Luecke()
    {
        m_takt.setInterval(1);
        QObject::connect(&m_takt, &QTimer::timeout, [this] {
            m_laengste = std::max(m_laengste, m_seitTakt.nsecsElapsed());
            m_seitTakt.restart();
        });
    }

    void start()
    {
        m_laengste = 0;
        m_seitTakt.start();
        m_takt.start();
    }

    // The longest gap in milliseconds.
    double stoppe()
    {
        m_takt.stop();
        return double(m_laengste) / 1e6;
    }

private:
    QTimer m_takt;
    QElapsedTimer m_seitTakt;
    qint64 m_laengste = 0;
};
