// Start-up and peak memory of the tool beside two bare Qt dialogs, each run
// timed by itself: from just before fork to the return of wait4, and the
// peak resident memory of that finished child from wait4's rusage. The
// three run in turn (tool, bare in the tool's font, bare in Qt's font),
// after warm-up rounds that are not counted; the ratios are taken round by
// round and reported as median, min and max. A run that fails (exits
// non-zero, is killed, or takes longer than a minute) stops the whole
// measurement: it is never timed.
//   startup_pairs [--runs N] [--warmup N] TOOL SAME_FONT_BARE DEFAULT_FONT_BARE
// Each program is one argument, split at spaces into the command and its
// arguments; it runs with this process's environment, its output thrown
// away (standard error is shown when it fails).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kTimeoutSeconds = 60;

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_timedOut = 0;

void OnAlarm(int) {
    g_timedOut = 1;
    if (g_child > 0) kill(g_child, SIGKILL);
}

struct Program {
    std::string label;
    std::vector<std::string> args;
    std::vector<double> ms;
    std::vector<double> mib;
};

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "startup_pairs: %s\n", text.c_str());
    std::exit(1);
}

std::vector<std::string> Split(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) Fail("an empty command");
    return words;
}

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One run of `p`; adds its time and peak memory when `count` is set.
void RunOnce(Program& p, int errFd, int nullFd, bool count) {
    if (ftruncate(errFd, 0) != 0 || lseek(errFd, 0, SEEK_SET) != 0) Fail(std::string("stderr file: ") + std::strerror(errno));
    std::vector<char*> argv;
    for (std::string& a : p.args) argv.push_back(a.data());
    argv.push_back(nullptr);

    g_timedOut = 0;
    const double start = Now();
    const pid_t pid = fork();
    if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        dup2(nullFd, STDIN_FILENO);
        dup2(nullFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    g_child = pid;
    alarm(kTimeoutSeconds);
    int status = 0;
    rusage usage{};
    pid_t done;
    do {
        done = wait4(pid, &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    const double end = Now();
    alarm(0);
    g_child = 0;
    if (done != pid) Fail(std::string("wait4: ") + std::strerror(errno));

    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string what = p.label + " (" + p.args[0] + ") ";
        if (g_timedOut) {
            what += "took longer than " + std::to_string(kTimeoutSeconds) + " s and was killed";
        } else if (WIFSIGNALED(status)) {
            what += std::string("was killed by signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
        } else {
            what += "exited with " + std::to_string(WEXITSTATUS(status));
        }
        std::string err;
        char buffer[4096];
        lseek(errFd, 0, SEEK_SET);
        for (ssize_t n; (n = read(errFd, buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
        Fail(what + "; nothing was timed" + (err.empty() ? "" : "; its standard error:\n" + err));
    }
    if (count) {
        p.ms.push_back(end - start);
        p.mib.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);  // KiB on Linux
    }
}

struct Spread {
    double median, min, max;
};

Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
    return r;
}

int Count(const char* value, const char* what, int least) {
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || n < least || n > 1000) Fail(std::string(what) + " must be a number from " + std::to_string(least) + " to 1000");
    return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21, warmup = 2;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = Count(argv[++i], "--runs", 1);
        } else if (a == "--warmup" && i + 1 < argc) {
            warmup = Count(argv[++i], "--warmup", 0);
        } else {
            commands.push_back(a);
        }
    }
    if (commands.size() != 3) {
        std::fprintf(stderr, "usage: startup_pairs [--runs N] [--warmup N] TOOL SAME_FONT_BARE DEFAULT_FONT_BARE\n");
        return 2;
    }
    std::vector<Program> programs = {{"the tool", Split(commands[0]), {}, {}},
                                      {"the bare dialog in the tool's font", Split(commands[1]), {}, {}},
                                      {"the bare dialog in Qt's font", Split(commands[2]), {}, {}}};

    struct sigaction alarmAction {};
    alarmAction.sa_handler = OnAlarm;
    sigaction(SIGALRM, &alarmAction, nullptr);
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    char errPath[] = "/tmp/startup_pairs.XXXXXX";
    const int errFd = mkstemp(errPath);
    if (nullFd < 0 || errFd < 0) Fail(std::string("cannot open /dev/null or a temporary file: ") + std::strerror(errno));
    unlink(errPath);

    for (int round = 0; round < warmup + runs; ++round) {
        for (Program& p : programs) RunOnce(p, errFd, nullFd, round >= warmup);
    }

    std::printf("%d runs of each, in turn, after %d warm-up rounds; median (min to max)\n", runs, warmup);
    const char* names[] = {"tool", "bare dialog, tool's font", "bare dialog, Qt's font"};
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const Spread t = Of(programs[i].ms), m = Of(programs[i].mib);
        std::printf("%-26s %7.1f ms (%.1f to %.1f), peak %5.1f MiB (%.1f to %.1f)\n", names[i], t.median, t.min, t.max,
                    m.median, m.min, m.max);
    }
    struct Row {
        const char* what;
        std::vector<double> ratios;
        double goal;
    };
    const Row rows[] = {
        {"start to shown, tool / bare in its font", Ratios(programs[0].ms, programs[1].ms), 1.10},
        {"start to shown, tool / bare in Qt's font", Ratios(programs[0].ms, programs[2].ms), 1.20},
        {"peak memory, tool / bare in its font", Ratios(programs[0].mib, programs[1].mib), 1.05},
        {"peak memory, tool / bare in Qt's font", Ratios(programs[0].mib, programs[2].mib), 1.05},
    };
    std::printf("%-44s %7s %7s %7s %6s\n", "ratios, round by round", "median", "min", "max", "goal");
    for (const Row& r : rows) {
        const Spread s = Of(r.ratios);
        std::printf("%-44s %7.3f %7.3f %7.3f %6.2f %s\n", r.what, s.median, s.min, s.max, r.goal,
                    s.median <= r.goal ? "met" : "MISSED");
    }
    return 0;
}
