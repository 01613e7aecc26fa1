// Start-up benchmark: the real kestrune (credentials file present) against two reference windows of
// the same size, a bare Qt window and the same window with one label, from fork/exec to the first paint
// of the first window, with the peak RSS up to it; then the peak RSS 4 s after start, once kestrune's
// update check has run (every host unreachable), against the same references. Every figure comes from
// several rounds: each ratio is the median of the rounds' ratios, shown with their spread.
// usage: bench_startup --kestrune <exe> --bare <exe> [--runs N] [--rounds N]
// For the first paint the programs run with KESTRUNE_REPORT_FIRST_PAINT=1: they print "first-paint ..."
// on standard error at their first paint and quit. Offscreen always; under Xvfb as well when an Xvfb
// binary is on PATH.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BenchCommon.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;

namespace {

struct Sample {
    bool ok = false;
    double ms = 0;       // fork to the first-paint line
    long peakRssKiB = 0;  // VmHWM at the first paint, as the program reported it
    long maxRssKiB = 0;   // wait4's ru_maxrss: the whole run, shut-down included
    std::string error;
};

// Runs `command` with exactly `env`, waits for its first-paint line and its exit (bounded by timeoutMs).
Sample runOnce(const std::vector<std::string>& command, const std::vector<std::string>& env, int timeoutMs) {
    Sample sample;
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        sample.error = "pipe failed";
        return sample;
    }
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        sample.error = "fork failed";
        close(errPipe[0]);
        close(errPipe[1]);
        return sample;
    }
    if (pid == 0) {
        dup2(errPipe[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(errPipe[1]);

    std::string buffer, log;
    bool painted = false, eof = false;
    while (!eof) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited >= timeoutMs) break;
        pollfd p{errPipe[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeoutMs - waited)) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(errPipe[0], chunk, sizeof chunk);
        if (n <= 0) {
            eof = true;
            break;
        }
        const auto now = Clock::now();
        buffer.append(chunk, static_cast<size_t>(n));
        size_t eol;
        while ((eol = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            if (!painted && line.rfind("first-paint ", 0) == 0) {
                painted = true;
                sample.ms = std::chrono::duration<double, std::milli>(now - start).count();
                const auto at = line.find(" peak-rss-kib ");
                if (at != std::string::npos) sample.peakRssKiB = std::atol(line.c_str() + at + 14);
            } else if (log.size() < 2000) {
                log += line + "\n";
            }
        }
    }
    close(errPipe[0]);
    if (!eof) kill(pid, SIGKILL);  // timed out: the child we started, nothing else

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    sample.maxRssKiB = usage.ru_maxrss;
    if (sample.peakRssKiB <= 0) sample.peakRssKiB = sample.maxRssKiB;
    sample.ok = painted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!sample.ok) {
        sample.error = !painted ? "no first paint reported" : "exit status " + std::to_string(status);
        if (!log.empty()) sample.error += "; its standard error:\n" + log;
    }
    return sample;
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << text;
}

// Temp XDG folders: settings pointing every host at 127.0.0.1:1 (nothing leaves the machine, nothing
// answers) and a credentials file, so kestrune opens its main window directly.
fs::path makeHome() {
    char pattern[] = "/tmp/kestrune-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const fs::path root(dir);
    writeFile(root / "config/Kestrune/Kestrune.conf",
              "[Hosts]\nTwitterWeb=127.0.0.1:1\nTwitterApi=127.0.0.1:1\nTwitPicApi=127.0.0.1:1\nUpdates=127.0.0.1:1\n");
    writeFile(root / "data/Kestrune/TwitterAPISettings.r10",
              "kestrune_bench\n47110815\n42-atG7mV2xK9pQ4wL8nZ3bR6tY1cH5sJ\natsP3kW8qN2xL7vB4mT9zR6cY1hG5jD0fS\n");
    fs::permissions(root / "data/Kestrune", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(root / "home");
    return root;
}

std::vector<std::string> baseEnv(const fs::path& root) {
    std::vector<std::string> env{
        "HOME=" + (root / "home").string(),
        "XDG_DATA_HOME=" + (root / "data").string(),
        "XDG_CONFIG_HOME=" + (root / "config").string(),
        "XDG_RUNTIME_DIR=" + root.string(),
        "LANG=C.UTF-8",
        "KESTRUNE_REPORT_FIRST_PAINT=1",
    };
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    return env;
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t colon = rest.find(':', pos);
        if (colon == std::string::npos) colon = rest.size();
        const fs::path candidate = fs::path(rest.substr(pos, colon - pos)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        pos = colon + 1;
    }
    return "";
}

// An Xvfb server on a free display (it writes the number to a pipe); pid 0 when it did not start.
struct Xvfb {
    pid_t pid = 0;
    std::string display;
};

Xvfb startXvfb(const std::string& binary) {
    Xvfb x;
    int fds[2];
    if (pipe(fds) != 0) return x;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server would otherwise reset whenever its only client leaves, and every timed
        // run would pay for that reset.
        execl(binary.c_str(), binary.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return x;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return x;
    }
    x.pid = pid;
    x.display = ":" + number;
    return x;
}

void stopXvfb(Xvfb& x) {
    if (x.pid <= 0) return;
    kill(x.pid, SIGTERM);
    waitpid(x.pid, nullptr, 0);
    x.pid = 0;
}

struct Series {
    std::string label;
    std::vector<std::string> command;
    bool updateCheck;  // kestrune: its update check loads libcurl about 3 s after start
    std::vector<double> ms, rssMiB, settledRssMiB;
};

std::vector<Series> makeSeries(const std::string& kestrune, const std::string& bare) {
    return {{"bare Qt window 558x189", {bare}, false, {}, {}, {}},
            {"bare window + one label", {bare, "--label"}, false, {}, {}, {}},
            {"kestrune, main window", {kestrune}, true, {}, {}, {}}};
}

bool mapsLibcurl(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libcurl") != std::string::npos) return true;
    return false;
}

// One round of the settled measurement: every series started at once (memory is per process), each
// one's VmHWM read 4 s after its start, kestrune's not before its update check has loaded libcurl.
bool settledRound(std::vector<Series>& series, const std::vector<std::string>& env) {
    constexpr int kSettleMs = 4000, kCurlBoundMs = 20000;
    std::vector<std::string> quietEnv;
    for (const auto& e : env)
        if (e.rfind("KESTRUNE_REPORT_FIRST_PAINT=", 0) != 0) quietEnv.push_back(e);
    std::vector<char*> envp;
    for (auto& e : quietEnv) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<pid_t> pids;
    std::vector<Clock::time_point> starts;
    for (Series& s : series) {
        std::vector<char*> argv;
        for (auto& a : s.command) argv.push_back(a.data());
        argv.push_back(nullptr);
        starts.push_back(Clock::now());
        const pid_t pid = fork();
        if (pid == 0) {
            const int devNull = open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                dup2(devNull, STDIN_FILENO);
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        pids.push_back(pid);
    }
    bool ok = true;
    for (size_t i = 0; i < series.size(); ++i) {
        std::this_thread::sleep_until(starts[i] + std::chrono::milliseconds(kSettleMs));
        while (series[i].updateCheck && !mapsLibcurl(pids[i]) &&
               Clock::now() < starts[i] + std::chrono::milliseconds(kCurlBoundMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (series[i].updateCheck && !mapsLibcurl(pids[i])) {
            std::cerr << "bench_startup: " << series[i].command[0] << " loaded no libcurl within "
                      << kCurlBoundMs / 1000 << " s (no update check?)\n";
            ok = false;
        }
        const long peak = bench::statusKiB(std::to_string(pids[i]), "VmHWM:");
        if (peak <= 0) {
            std::cerr << "bench_startup: " << series[i].command[0] << " ended before it was measured\n";
            ok = false;
        }
        series[i].settledRssMiB.push_back(peak / 1024.0);
    }
    for (pid_t pid : pids) {
        kill(pid, SIGKILL);  // the children started above, nothing else
        waitpid(pid, nullptr, 0);
    }
    return ok;
}

// The ratios of kestrune (the last series) to the two references, one figure per round.
struct Ratios {
    std::vector<double> toBare, toLabel;
    void add(const std::vector<double>& figures) {
        toBare.push_back(figures[2] / figures[0]);
        toLabel.push_back(figures[2] / figures[1]);
    }
    void print(const char* what, const char* goal) const {
        std::printf("  %s: kestrune against the bare window %s%s, against the window with one label %s\n", what,
                    bench::describe(bench::spread(toBare)).c_str(), goal,
                    bench::describe(bench::spread(toLabel)).c_str());
    }
};

// Warm-up runs first (page cache, the window cache database), then `rounds` rounds of `runs`
// interleaved runs of each to the first paint, each round giving its medians and their ratios; then
// `rounds` rounds of the settled measurement, one run each.
bool measure(const std::string& label, const std::string& kestrune, const std::string& bare,
             const std::vector<std::string>& env, int runs, int rounds) {
    std::vector<Series> series = makeSeries(kestrune, bare);
    // Per series, the median of each round.
    std::vector<std::vector<double>> roundMs(series.size()), roundRss(series.size());
    Ratios timeRatios, memoryRatios, settledRatios;
    for (int round = 0; round < rounds; ++round) {
        for (int i = round == 0 ? -2 : 0; i < runs; ++i) {
            for (Series& s : series) {
                const Sample sample = runOnce(s.command, env, 30000);
                if (!sample.ok) {
                    std::cerr << "bench_startup: " << s.command[0] << " (" << label << "): " << sample.error
                              << "\n";
                    return false;
                }
                if (i < 0) continue;
                s.ms.push_back(sample.ms);
                s.rssMiB.push_back(sample.peakRssKiB / 1024.0);
            }
        }
        std::vector<double> ms, rss;
        for (size_t k = 0; k < series.size(); ++k) {
            ms.push_back(median(series[k].ms));
            rss.push_back(median(series[k].rssMiB));
            roundMs[k].push_back(ms.back());
            roundRss[k].push_back(rss.back());
            series[k].ms.clear();
            series[k].rssMiB.clear();
        }
        timeRatios.add(ms);
        memoryRatios.add(rss);
    }
    for (int round = 0; round < rounds; ++round) {
        if (!settledRound(series, env)) return false;
        std::vector<double> settled;
        for (const Series& s : series) settled.push_back(s.settledRssMiB.back());
        settledRatios.add(settled);
    }

    std::printf("start-up (%s), fork to first paint and the peak RSS up to it: %d rounds of %d interleaved runs "
                "each; the median of the rounds' medians (their spread, min-max):\n",
                label.c_str(), rounds, runs);
    for (size_t k = 0; k < series.size(); ++k)
        std::printf("  %-26s %s ms   peak RSS %s MiB\n", series[k].label.c_str(),
                    bench::describe(bench::spread(roundMs[k]), 1).c_str(),
                    bench::describe(bench::spread(roundRss[k]), 1).c_str());
    timeRatios.print("time", " (goal: within 1.30)");
    memoryRatios.print("memory", " (goal: within 1.30)");
    std::printf("peak RSS 4 s after start (%s; kestrune's update check has run, libcurl loaded): %d rounds of one "
                "run each, the median (min-max):\n",
                label.c_str(), rounds);
    for (const Series& s : series)
        std::printf("  %-26s %s MiB\n", s.label.c_str(), bench::describe(bench::spread(s.settledRssMiB), 1).c_str());
    settledRatios.print("memory", "");
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string kestrune, bare;
    int runs = 15, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--kestrune" && i + 1 < argc) kestrune = argv[++i];
        else if (arg == "--bare" && i + 1 < argc) bare = argv[++i];
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else {
            std::cerr << "usage: bench_startup --kestrune <exe> --bare <exe> [--runs N] [--rounds N]\n";
            return 2;
        }
    }
    if (kestrune.empty() || bare.empty()) {
        std::cerr << "usage: bench_startup --kestrune <exe> --bare <exe> [--runs N] [--rounds N]\n";
        return 2;
    }
    kestrune = fs::absolute(kestrune).string();
    bare = fs::absolute(bare).string();

    const fs::path root = makeHome();
    bool ok = true;

    std::vector<std::string> offscreen = baseEnv(root);
    offscreen.push_back("QT_QPA_PLATFORM=offscreen");
    ok = measure("offscreen", kestrune, bare, offscreen, runs, rounds) && ok;

    const std::string xvfbBinary = findOnPath("Xvfb");
    if (xvfbBinary.empty()) {
        std::printf("start-up (Xvfb): skipped, no Xvfb on PATH (Debian package xvfb)\n");
    } else {
        Xvfb x = startXvfb(xvfbBinary);
        if (x.pid == 0) {
            std::printf("start-up (Xvfb): skipped, Xvfb did not start\n");
        } else {
            std::vector<std::string> xcb = baseEnv(root);
            xcb.push_back("QT_QPA_PLATFORM=xcb");
            xcb.push_back("DISPLAY=" + x.display);
            ok = measure("Xvfb " + x.display, kestrune, bare, xcb, runs, rounds) && ok;
            stopXvfb(x);
        }
    }

    std::error_code ec;
    fs::remove_all(root, ec);
    return ok ? 0 : 1;
}
