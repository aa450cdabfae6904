#include "ansicht/Vorbild.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vorzeichnen {

namespace {

// Threads of their own: the shared pool is busy reading the music folder at start, and Qt's painting
// hands parts of large fills to it. One core is left to the GUI thread, which has its own part of
// the frame to do meanwhile; more than the first frame has parts would only wait.
QThreadPool& helfer()
{
    static QThreadPool pool;
    static const bool eingerichtet = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 8));
        // Drawing needs the application's fonts: it ends before the application object goes.
        qAddPostRoutine([] {
            pool.clear();
            pool.waitForDone();
        });
        return true;
    }();
    Q_UNUSED(eingerichtet);
    return pool;
}

// For filling in bands: a few, since beyond that the system's handing out of memory is the limit.
QThreadPool& streifenHelfer()
{
    static QThreadPool pool;
    static const bool eingerichtet = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
        return true;
    }();
    Q_UNUSED(eingerichtet);
    return pool;
}

// Starts all threads of `pool` now: each waits until all have come (or a moment has passed), so
// that every one is a thread of its own; then they wait idle for work.
void starteAlle(QThreadPool& pool)
{
    const int n = pool.maxThreadCount();
    auto angekommen = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < n; ++i) {
        pool.start([angekommen, n] {
            ++*angekommen;
            const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (angekommen->load() < n && std::chrono::steady_clock::now() < bis)
                std::this_thread::yield();
        });
    }
}

std::atomic<int> gezeigteBilder{0};

} // namespace

int gezeigt()
{
    return gezeigteBilder.load();
}

void warte()
{
    helfer().waitForDone();
}

void bereite()
{
    starteAlle(helfer());
    starteAlle(streifenHelfer());
}

bool fuelleInStreifen(QImage& bild, const QRect& bereich, QRgb farbe)
{
    const QImage::Format format = bild.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QRect r = bereich & bild.rect();
    if (r.isEmpty())
        return true;
    uchar* anfang = bild.bits();
    const qsizetype zeile = bild.bytesPerLine();
    auto fuelle = [=](int von, int bis) {
        for (int y = von; y < bis; ++y) {
            QRgb* p = reinterpret_cast<QRgb*>(anfang + y * zeile) + r.left();
            std::fill(p, p + r.width(), farbe);
        }
    };
    QThreadPool& pool = streifenHelfer();
    const int streifen = pool.maxThreadCount() + 1;
    const int hoehe = (r.height() + streifen - 1) / streifen;
    QSemaphore fertig;
    int gestartet = 0;
    for (int i = 1; i < streifen; ++i) {
        const int von = r.top() + i * hoehe, bis = std::min(r.top() + (i + 1) * hoehe, r.bottom() + 1);
        if (von >= bis)
            break;
        pool.start([&fertig, fuelle, von, bis] {
            fuelle(von, bis);
            fertig.release();
        });
        ++gestartet;
    }
    fuelle(r.top(), std::min(r.top() + hoehe, r.bottom() + 1));
    fertig.acquire(gestartet);
    return true;
}

struct Zeichnung::Auftrag
{
    enum class Zustand { wartet, laeuft, fertig, abgesagt };
    std::mutex sperre;
    std::condition_variable fertig;
    Zustand zustand = Zustand::wartet;
    QImage bild;
};

Zeichnung::~Zeichnung()
{
    // A part that goes waits for what is being drawn for it, which may read the application's
    // fonts until it ends; one not begun is called off.
    const std::shared_ptr<Auftrag> auftrag = std::exchange(m_auftrag, nullptr);
    if (!auftrag)
        return;
    std::unique_lock gesperrt(auftrag->sperre);
    if (auftrag->zustand == Auftrag::Zustand::wartet)
        auftrag->zustand = Auftrag::Zustand::abgesagt;
    auftrag->fertig.wait(gesperrt, [&] { return auftrag->zustand != Auftrag::Zustand::laeuft; });
}

void Zeichnung::starte(QSize groesse, qreal dpr, std::function<void(QPainter&)> zeichnen)
{
    verwirf();
    if (groesse.isEmpty() || !(dpr > 0))
        return;
    auto auftrag = std::make_shared<Auftrag>();
    m_auftrag = auftrag;
    m_groesse = groesse;
    m_dpr = dpr;
    const QSize pixel = (QSizeF(groesse) * dpr).toSize();
    helfer().start([auftrag, pixel, dpr, zeichnen = std::move(zeichnen)] {
        {
            std::lock_guard gesperrt(auftrag->sperre);
            if (auftrag->zustand == Auftrag::Zustand::abgesagt)
                return;
            auftrag->zustand = Auftrag::Zustand::laeuft;
        }
        QImage bild(pixel, QImage::Format_ARGB32_Premultiplied);
        bild.setDevicePixelRatio(dpr);
        bild.fill(Qt::transparent);
        {
            QPainter p(&bild);
            zeichnen(p);
        }
        {
            std::lock_guard gesperrt(auftrag->sperre);
            auftrag->bild = std::move(bild);
            auftrag->zustand = Auftrag::Zustand::fertig;
        }
        auftrag->fertig.notify_all();
    });
}

std::optional<QImage> Zeichnung::nimm(QSize groesse, qreal dpr)
{
    const std::shared_ptr<Auftrag> auftrag = std::exchange(m_auftrag, nullptr);
    if (!auftrag)
        return std::nullopt;
    std::unique_lock gesperrt(auftrag->sperre);
    if (auftrag->zustand == Auftrag::Zustand::wartet || groesse != m_groesse || dpr != m_dpr) {
        // Not begun: drawing it here is no slower than waiting for a helper to get round to it.
        auftrag->zustand = Auftrag::Zustand::abgesagt;
        return std::nullopt;
    }
    auftrag->fertig.wait(gesperrt, [&] { return auftrag->zustand == Auftrag::Zustand::fertig; });
    ++gezeigteBilder;
    return std::move(auftrag->bild);
}

void Zeichnung::verwirf()
{
    const std::shared_ptr<Auftrag> auftrag = std::exchange(m_auftrag, nullptr);
    if (!auftrag)
        return;
    std::lock_guard gesperrt(auftrag->sperre);
    if (auftrag->zustand == Auftrag::Zustand::wartet)
        auftrag->zustand = Auftrag::Zustand::abgesagt;
}

bool aufGanzenPixeln(const QPainter& p, qreal dpr)
{
    const QTransform t = p.deviceTransform();
    auto gleich = [](qreal a, qreal b) { return std::abs(a - b) < 1e-6; };
    if (t.type() > QTransform::TxScale || !gleich(t.m11(), dpr) || !gleich(t.m22(), dpr))
        return false;
    return gleich(t.dx(), std::round(t.dx())) && gleich(t.dy(), std::round(t.dy()));
}

} // namespace Vorzeichnen
