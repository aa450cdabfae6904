#pragma once

// What arrives at the sound server's sink: the sink's monitor recorded with `parec` at a small
// latency, read on a thread of its own, so that a benchmark can ask when sound first arrived after a
// moment, and wait for the sink to fall silent again. Needs a PulseAudio server (PULSE_SERVER, as
// tools/klangwelt.sh sets it) and `parec`.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class Senke
{
public:
    using Uhr = std::chrono::steady_clock;
    using Zeit = Uhr::time_point;

    static constexpr int rate = 48000;
    static constexpr int kanaele = 2;
    // A sample counts as sound above this (of 32767): a null sink is exactly silent otherwise.
    static constexpr int schwelle = 8;

    // The monitor of `senke`, by default the private desktop's sink (KLANGWELT_SENKE).
    explicit Senke(std::string senke = {})
    {
        if (senke.empty()) {
            const char* name = std::getenv("KLANGWELT_SENKE");
            senke = name ? name : "";
        }
        m_quelle = senke.empty() ? std::string("@DEFAULT_MONITOR@") : senke + ".monitor";
    }
    Senke(const Senke&) = delete;
    Senke& operator=(const Senke&) = delete;

    ~Senke()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_leser.joinable())
            m_leser.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Starts recording; true once the first data came in (within 10 s).
    bool starte()
    {
        int rohr[2];
        if (::pipe(rohr) != 0)
            return false;
        const std::string geraet = "--device=" + m_quelle;
        const std::string rateArg = "--rate=" + std::to_string(rate);
        const std::string kanalArg = "--channels=" + std::to_string(kanaele);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(rohr[1], STDOUT_FILENO);
            ::close(rohr[0]);
            ::close(rohr[1]);
            ::execlp("parec", "parec", geraet.c_str(), "--raw", "--format=s16le", rateArg.c_str(),
                     kanalArg.c_str(), "--latency-msec=5", "--client-name=klangor-messung", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(rohr[1]);
        if (m_pid < 0) {
            ::close(rohr[0]);
            return false;
        }
        m_fd = rohr[0];
        m_leser = std::thread([this] { lies(); });
        std::unique_lock sperre(m_mutex);
        return m_wechsel.wait_for(sperre, std::chrono::seconds(10), [this] { return m_bytes > 0 || m_ende; })
            && m_bytes > 0;
    }

    // Waits until nothing has sounded for `stilleMs`; false when the deadline passes first.
    bool warteAufStille(int stilleMs, int fristMs)
    {
        const Zeit ende = Uhr::now() + std::chrono::milliseconds(fristMs);
        std::unique_lock sperre(m_mutex);
        for (;;) {
            const Zeit jetzt = Uhr::now();
            const Zeit still = m_letzterKlang + std::chrono::milliseconds(stilleMs);
            if (jetzt >= still && m_bytes > 0)
                return true;
            if (jetzt >= ende || m_ende)
                return false;
            m_wechsel.wait_until(sperre, std::min(still, ende));
        }
    }

    // From now on, watches for the first sound captured at or after `ab`; call before starting
    // what is to sound.
    void beobachteAb(Zeit ab)
    {
        std::lock_guard sperre(m_mutex);
        m_ab = ab;
        m_ersterKlang.reset();
    }

    // The moment of that first sound, or none within `fristMs` of `ab`.
    std::optional<Zeit> ersterKlang(int fristMs)
    {
        std::unique_lock sperre(m_mutex);
        if (!m_ab)
            return std::nullopt;
        m_wechsel.wait_until(sperre, *m_ab + std::chrono::milliseconds(fristMs),
                             [this] { return m_ersterKlang.has_value() || m_ende; });
        m_ab.reset();
        return m_ersterKlang;
    }

    static double ms(Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

private:
    void lies()
    {
        std::vector<std::int16_t> puffer(rate / 100 * kanaele); // at most 10 ms at once
        std::size_t rest = 0;                                   // bytes of a split sample kept
        auto* bytes = reinterpret_cast<char*>(puffer.data());
        for (;;) {
            const ssize_t n = ::read(m_fd, bytes + rest, puffer.size() * sizeof(std::int16_t) - rest);
            if (n < 0 && errno == EINTR)
                continue;
            const Zeit angekommen = Uhr::now();
            std::lock_guard sperre(m_mutex);
            if (n <= 0) {
                m_ende = true;
                m_wechsel.notify_all();
                return;
            }
            const std::size_t alle = rest + std::size_t(n);
            const std::size_t rahmen = alle / (sizeof(std::int16_t) * kanaele);
            // The frame's capture time: the last frame of the block was captured as it arrived.
            std::optional<std::size_t> erster;
            std::optional<std::size_t> letzter;
            for (std::size_t i = 0; i < rahmen * kanaele; ++i) {
                if (std::abs(int(puffer[i])) > schwelle) {
                    if (!erster)
                        erster = i / kanaele;
                    letzter = i / kanaele;
                }
            }
            auto zeitVon = [&](std::size_t r) {
                const double zurueck = double(rahmen - 1 - r) / rate;
                return angekommen - std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(zurueck));
            };
            if (letzter)
                m_letzterKlang = zeitVon(*letzter);
            if (erster && m_ab && !m_ersterKlang && zeitVon(*erster) >= *m_ab)
                m_ersterKlang = zeitVon(*erster);
            m_bytes += std::size_t(n);
            rest = alle - rahmen * sizeof(std::int16_t) * kanaele;
            std::copy(bytes + rahmen * sizeof(std::int16_t) * kanaele, bytes + alle, bytes);
            m_wechsel.notify_all();
        }
    }

    std::string m_quelle;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_leser;
    std::mutex m_mutex;
    std::condition_variable m_wechsel;
    std::size_t m_bytes = 0;
    bool m_ende = false;
    Zeit m_letzterKlang{};
    std::optional<Zeit> m_ab;
    std::optional<Zeit> m_ersterKlang;
};
