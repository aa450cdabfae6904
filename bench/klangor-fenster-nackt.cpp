// The reference for klangor-fenster: a bare Qt Widgets window that paints itself black, beside one
// libmpv player set up in the usual way, linked the usual way. It prints "gemalt <peak KiB>" after
// its first paint and ends. Started by klangor-fenster; not meant to be run by hand.

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <mpv/client.h>

#include <clocale>
#include <cstdio>
#include <functional>

namespace {

long spitzeKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& zeile : f.readAll().split('\n')) {
        if (zeile.startsWith("VmHWM:"))
            return zeile.mid(6).trimmed().split(' ').constFirst().toLong();
    }
    return -1;
}

class Nackt : public QWidget
{
public:
    std::function<void()> gemalt;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (gemalt) {
            auto g = std::move(gemalt);
            gemalt = nullptr;
            QTimer::singleShot(0, this, g);
        }
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    for (const auto& [name, wert] : std::initializer_list<std::pair<const char*, const char*>>{
             {"config", "no"}, {"terminal", "no"}, {"vid", "no"}, {"idle", "yes"}, {"ao", "null"}})
        mpv_set_option_string(mpv, name, wert);
    mpv_initialize(mpv);
    Nackt w;
    w.resize(1180, 820);
    w.gemalt = [&] {
        std::printf("gemalt %ld\n", spitzeKb());
        std::fflush(stdout);
        app.quit();
    };
    w.show();
    const int r = app.exec();
    mpv_terminate_destroy(mpv);
    return r;
}
