// The plain window a player needs while it plays, for klangor-abspielen.sh: a bare Qt Widgets window
// of Klangor's size, black, that shows a play time as Klangor's window does: once a second, just after
// the shown second changes, it moves a needle along a strip (repainting where it was and where it is)
// and repaints the elapsed and the remaining time, each as text in a row of its own, all in one
// repaint. It plays nothing and loads nothing else; it runs until it is ended.
//
//   klangor-fenster-takt [SEKUNDEN]   the length of the title it pretends to show (default 100)

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace {

QString zeit(int sekunden)
{
    return QStringLiteral("%1:%2").arg(sekunden / 60).arg(sekunden % 60, 2, 10, QLatin1Char('0'));
}

class Takt : public QWidget
{
public:
    explicit Takt(double dauer)
        : m_dauer(dauer)
    {
        m_uhr.start();
        m_takt.setSingleShot(true);
        m_takt.setTimerType(Qt::PreciseTimer);
        connect(&m_takt, &QTimer::timeout, this, &Takt::tick);
        plane();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.fillRect(e->rect(), Qt::black);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(streifen, QColor(0x30, 0x20, 0x08));
        p.fillRect(nadel(m_anteil), QColor(0xff, 0xb0, 0x30));
        p.setFont(QFont(QStringLiteral("monospace"), 14, QFont::Bold));
        p.setPen(QColor(0xff, 0xb0, 0x30));
        p.drawText(zeile, Qt::AlignLeft | Qt::AlignVCenter, m_links);
        p.drawText(zeile, Qt::AlignRight | Qt::AlignVCenter, m_rechts);
    }

private:
    static constexpr QRect streifen{340, 200, 500, 18};
    static constexpr QRect zeile{340, 230, 500, 24};

    static QRectF nadel(double anteil)
    {
        return QRectF(streifen.left() + anteil * (streifen.width() - 4), streifen.top(), 4, streifen.height());
    }

    // A few milliseconds after the next whole second of the clock.
    void plane()
    {
        const qint64 ms = m_uhr.elapsed();
        m_takt.start(int(1000 - ms % 1000) + 4);
    }

    void tick()
    {
        plane();
        const double t = std::fmod(m_uhr.elapsed() / 1000.0, m_dauer);
        const double anteil = t / m_dauer;
        update(nadel(m_anteil).toAlignedRect().united(nadel(anteil).toAlignedRect()));
        m_anteil = anteil;
        const QString links = zeit(int(t)), rechts = QLatin1Char('-') + zeit(int(m_dauer) - int(t));
        if (links != m_links || rechts != m_rechts) {
            m_links = links;
            m_rechts = rechts;
            update(QRect(zeile.left(), zeile.top(), 80, zeile.height()));
            update(QRect(zeile.right() - 80, zeile.top(), 81, zeile.height()));
        }
    }

    double m_dauer;
    double m_anteil = 0;
    QString m_links, m_rechts;
    QElapsedTimer m_uhr;
    QTimer m_takt;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const double dauer = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 100.0;
    Takt w(dauer);
    w.setWindowTitle(QStringLiteral("klangor-fenster-takt"));
    w.resize(1180, 820);
    w.show();
    return app.exec();
}
