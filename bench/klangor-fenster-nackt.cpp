// The references for klangor-fenster: a bare Qt Widgets window of the program's size that paints
// itself black and loads nothing else (klangor-fenster-nackt), and the same window beside one libmpv
// player set up in the usual way, linked the usual way (klangor-fenster-nackt-mpv, built with
// NACKT_MIT_MPV). It prints "gemalt <peak KiB>" after its first paint and ends. Started by
// klangor-fenster; not meant to be run by hand.

#include "Messung.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#ifdef NACKT_MIT_MPV
#include <mpv/client.h>
#endif

#include <clocale>
#include <cstdio>
#include <functional>

namespace {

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
#ifdef NACKT_MIT_MPV
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    for (const auto& [name, wert] : std::initializer_list<std::pair<const char*, const char*>>{
             {"config", "no"}, {"terminal", "no"}, {"vid", "no"}, {"idle", "yes"}, {"ao", "null"}})
        mpv_set_option_string(mpv, name, wert);
    mpv_initialize(mpv);
#endif
    Nackt w;
    w.resize(1180, 820);
    w.gemalt = [&] {
        std::printf("gemalt %ld\n", spitzeKb());
        std::fflush(stdout);
        app.quit();
    };
    w.show();
    const int r = app.exec();
#ifdef NACKT_MIT_MPV
    mpv_terminate_destroy(mpv);
#endif
    return r;
}
