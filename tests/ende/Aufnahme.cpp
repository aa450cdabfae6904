#include "Aufnahme.h"

#include "Kind.h"

#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

QString Aufnahme::Messung::text() const
{
    return QStringLiteral("RMS %1, median %2 (windows %3 … %4) over %5 windows, %6 Hz")
        .arg(rms, 0, 'f', 1)
        .arg(median, 0, 'f', 1)
        .arg(leisestes, 0, 'f', 1)
        .arg(lautestes, 0, 'f', 1)
        .arg(fenster)
        .arg(frequenz, 0, 'f', 1)
        + (lauteste.isEmpty() ? QString() : QStringLiteral("; loudest windows: ") + lauteste);
}

Aufnahme::Aufnahme(QObject* parent)
    : QObject(parent)
{
    Kind::einrichten(m_parec);
    connect(&m_parec, &QProcess::readyReadStandardOutput, this, &Aufnahme::lies);
}

Aufnahme::~Aufnahme()
{
    beende();
}

bool Aufnahme::starte(const QString& quelle, QString* fehler)
{
    // Also a new start after the sound server came back: nothing of the earlier recording counts.
    m_fenster.clear();
    m_rest.clear();
    // A small latency: the windows arrive steadily instead of in bursts of seconds.
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("-d"), quelle, QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                   QStringLiteral("--rate=%1").arg(abtastrate), QStringLiteral("--channels=%1").arg(kanaele),
                   QStringLiteral("--latency-msec=20")});
    if (!m_parec.waitForStarted(5000)) {
        *fehler = QStringLiteral("parec did not start: ") + m_parec.errorString();
        return false;
    }
    // The monitor delivers windows (of silence) from the start; without them nothing can be measured.
    if (!QTest::qWaitFor([this] { return m_fenster.size() >= 4 || !laeuft(); }, 10000) || !laeuft()) {
        *fehler = QStringLiteral("parec delivered no sound from %1 within 10 s: %2")
                      .arg(quelle, QString::fromLocal8Bit(m_parec.readAllStandardError()));
        return false;
    }
    return true;
}

void Aufnahme::beende()
{
    Kind::beende(m_parec);
}

void Aufnahme::markiere()
{
    m_fenster.clear();
    m_seitMarke.start();
}

void Aufnahme::lies()
{
    m_rest += m_parec.readAllStandardOutput();
    constexpr qsizetype fensterBytes = qsizetype(fensterFrames) * kanaele * 2;
    qsizetype anfang = 0;
    for (; m_rest.size() - anfang >= fensterBytes; anfang += fensterBytes) {
        const char* daten = m_rest.constData() + anfang;
        double quadrate = 0;
        Fenster f;
        for (int i = 0; i < fensterFrames * kanaele; ++i) {
            qint16 wert;
            std::memcpy(&wert, daten + 2 * i, 2);
            quadrate += double(wert) * double(wert);
            if (i % kanaele == 0) {
                if (m_probenAn)
                    m_proben.append(wert);
                if (m_letzterLinks < 0 && wert >= 0)
                    ++f.aufwaerts;
                m_letzterLinks = wert;
            }
        }
        f.rms = std::sqrt(quadrate / (fensterFrames * kanaele));
        f.ankunftMs = m_seitMarke.isValid() ? m_seitMarke.elapsed() : 0;
        m_fenster.append(f);
    }
    m_rest.remove(0, anfang);
}

void Aufnahme::behalteProben(bool an)
{
    m_probenAn = an;
    if (an)
        m_proben.clear();
}

bool Aufnahme::warteAufKlang(double schwelle, int fristMs)
{
    markiere();
    return QTest::qWaitFor(
        [&] {
            for (const Fenster& f : std::as_const(m_fenster)) {
                if (f.rms > schwelle)
                    return true;
            }
            return false;
        },
        fristMs);
}

bool Aufnahme::warteAufStille(double schwelle, int fristMs, int anzahl)
{
    markiere();
    return QTest::qWaitFor(
        [&] {
            if (m_fenster.size() < anzahl)
                return false;
            for (qsizetype i = m_fenster.size() - anzahl; i < m_fenster.size(); ++i) {
                if (m_fenster.at(i).rms >= schwelle)
                    return false;
            }
            return true;
        },
        fristMs);
}

bool Aufnahme::warteAufPegel(const std::function<bool(double)>& bedingung, int fristMs)
{
    markiere();
    return QTest::qWaitFor([&] { return !m_fenster.isEmpty() && bedingung(m_fenster.constLast().rms); }, fristMs);
}

std::optional<Aufnahme::Messung> Aufnahme::miss(int ms)
{
    markiere();
    const int anzahl = std::max(1, ms / fensterMs);
    // This wait is the span being measured, plus room for a slow delivery.
    if (!QTest::qWaitFor([&] { return m_fenster.size() >= anzahl; }, ms + 5000))
        return std::nullopt;
    Messung m;
    m.fenster = anzahl;
    std::vector<double> pegel;
    double quadrate = 0;
    for (int i = 0; i < anzahl; ++i) {
        const double rms = m_fenster.at(i).rms;
        quadrate += rms * rms;
        pegel.push_back(rms);
    }
    m.rms = std::sqrt(quadrate / anzahl);
    std::sort(pegel.begin(), pegel.end());
    m.leisestes = pegel.front();
    m.lautestes = pegel.back();
    m.median = pegel.at(pegel.size() / 2);
    // A window with a dropout in it has fewer crossings: the pitch comes from the steady ones.
    int aufwaerts = 0;
    int stetig = 0;
    for (int i = 0; i < anzahl; ++i) {
        const Fenster& f = m_fenster.at(i);
        if (f.rms >= 0.95 * m.median && f.rms <= 1.05 * m.median) {
            aufwaerts += f.aufwaerts;
            ++stetig;
        }
    }
    m.frequenz = stetig > 0 ? aufwaerts / (stetig * fensterMs / 1000.0) : 0.0;
    // Which windows stood out, and whether they were read with the others or held up before them.
    QStringList lauteste;
    for (int i = 0; i < anzahl && lauteste.size() < 6; ++i) {
        const Fenster& f = m_fenster.at(i);
        if (m.lautestes > 0 && f.rms >= 0.5 * m.lautestes && f.rms > 2 * m.median)
            lauteste.append(QStringLiteral("#%1 read at +%2 ms: %3").arg(i).arg(f.ankunftMs).arg(f.rms, 0, 'f', 1));
    }
    m.lauteste = lauteste.join(QStringLiteral(", "));
    return m;
}
