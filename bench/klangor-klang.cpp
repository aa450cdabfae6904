// From starting the program with a file to that file's first sound at the sound server's sink,
// beside `mpv --no-video FILE` started the same way on the same file and sink. Each start is a fresh
// process in a home of its own; the sink's monitor is recorded (bench/Senke.h) and the moment its
// first sound was captured counts. Both kinds alternate, the median of the rounds is compared. Run
// inside the private desktop:
//
//   tools/klangwelt.sh build/bench/klangor-klang KLANGOR TITEL [ROUNDS]   (default 9)

#include "Messung.h"
#include "Senke.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int fristMs = 30000; // a player may take this long from its start to sound

// Ends a player: TERM, then KILL when it is still there after 5 s.
void beende(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Starts `befehl` in a fresh home and returns the milliseconds from just before the start to its
// first sound at the sink; negative when none came.
double miss(Senke& senke, const std::vector<std::string>& befehl, bool qt, const std::string& name)
{
    if (!senke.warteAufStille(300, 15000)) {
        std::fprintf(stderr, "the sink does not fall silent\n");
        return -1;
    }
    char vorlage[] = "/tmp/klangor-klang-XXXXXX";
    const std::filesystem::path heim = ::mkdtemp(vorlage);
    for (const char* ordner : {".config", ".cache", ".local/share", ".local/state"})
        std::filesystem::create_directories(heim / ordner);
    const std::string log = (heim / (name + ".log")).string();

    std::vector<char*> argumente;
    for (const std::string& a : befehl)
        argumente.push_back(const_cast<char*>(a.c_str()));
    argumente.push_back(nullptr);

    const Senke::Zeit t0 = Senke::Uhr::now();
    senke.beobachteAb(t0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", heim.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (heim / ".config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (heim / ".cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (heim / ".local/share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (heim / ".local/state").c_str(), 1);
        // A Qt program finds the desktop's own platform (X11 or Wayland) when there is a desktop.
        if (qt && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")))
            ::unsetenv("QT_QPA_PLATFORM");
        const int leer = ::open("/dev/null", O_RDONLY);
        const int aus = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(leer, STDIN_FILENO);
        ::dup2(aus, STDOUT_FILENO);
        ::dup2(aus, STDERR_FILENO);
        ::execvp(argumente[0], argumente.data());
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    const std::optional<Senke::Zeit> klang = senke.ersterKlang(fristMs);
    beende(pid);
    double ms = -1;
    if (klang) {
        ms = Senke::ms(*klang - t0);
    } else {
        std::fprintf(stderr, "no sound from %s within %d s; its log:\n", name.c_str(), fristMs / 1000);
        std::system(("tail -n 20 '" + log + "' >&2").c_str());
    }
    std::filesystem::remove_all(heim);
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KLANGOR TITEL [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string klangor = std::filesystem::absolute(argv[1]).string();
    const std::string titel = std::filesystem::absolute(argv[2]).string();
    const int runden = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_TESTNAME", "KLANGOR_AUTOSTART", "KLANGOR_STUMM",
                          "KLANGOR_PROBE", "KLANGOR_AUTO"})
        ::unsetenv(v);

    Senke senke;
    if (!senke.starte()) {
        std::fprintf(stderr, "cannot record the sink's monitor (parec, PULSE_SERVER): run inside tools/klangwelt.sh\n");
        return 1;
    }
    std::vector<double> k, m;
    for (int r = 0; r < runden; ++r) {
        // Each goes first in every other round.
        for (int i = 0; i < 2; ++i) {
            const bool klangorJetzt = (i == 0) == (r % 2 == 0);
            const double ms = klangorJetzt ? miss(senke, {klangor, titel}, true, "klangor")
                                           : miss(senke, {"mpv", "--no-video", titel}, false, "mpv");
            if (ms < 0)
                return 1;
            (klangorJetzt ? k : m).push_back(ms);
            std::printf("  round %d: %-8s %7.1f ms\n", r + 1, klangorJetzt ? "klangor" : "mpv", ms);
            std::fflush(stdout);
        }
    }
    const double km = median(k), mm = median(m);
    std::printf("start to the file's first sound at the sink (median of %d):\n", runden);
    std::printf("  mpv --no-video FILE: %.1f ms   klangor FILE: %.1f ms   ratio %.2f (target <= 1.0)\n", mm, km,
                km / mm);
    figur("klang: klangor FILE -> first sound at the sink", km, mm, "ms", "mpv --no-video FILE, started fresh", 1.0);
    return 0;
}
