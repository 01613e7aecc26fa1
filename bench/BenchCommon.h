#pragma once
// What the benchmark drivers share: medians and their spread over rounds, wall-clock times, the curl
// command line as a reference, child processes measured from fork to exit, and workers that answer a
// line with a line.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of several rounds' figures and their spread (the smallest and the largest).
struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(const std::vector<double>& rounds) {
    if (rounds.empty()) return {};
    const auto [lo, hi] = std::minmax_element(rounds.begin(), rounds.end());
    return {median(rounds), *lo, *hi};
}

// "1.69 (1.60-1.78)" with the given decimals.
inline std::string describe(const Spread& s, int decimals = 2) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, s.median, decimals, s.min, decimals, s.max);
    return text;
}

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A line of /proc/<pid>/status ("VmHWM:"), in KiB, for a pid or "self"; -1 when the process is gone.
inline long statusKiB(const std::string& pid, const std::string& field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
    return -1;
}

// Reads the options [--runs N] [--curl <path>] of a driver that measures against curl. Returns 0 to
// go on, else the exit code (2 for a wrong option, 1 when there is no curl to run).
inline int readCurlOptions(int argc, char** argv, const std::string& name, int& runs, std::string& curl) {
    curl = "/usr/bin/curl";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--curl" && i + 1 < argc) curl = argv[++i];
        else {
            std::cerr << "usage: " << name << " [--runs N] [--curl <path>]\n";
            return 2;
        }
    }
    if (access(curl.c_str(), X_OK) != 0) {
        std::cerr << name << ": no curl at " << curl << " (Debian package curl)\n";
        return 1;
    }
    return 0;
}

struct ChildRun {
    bool exitedZero = false;
    double wallMs = 0;      // fork to exit
    double peakRssMiB = 0;  // wait4's ru_maxrss
    std::string output;     // its standard output
};

// Starts args[0] (a path) with args, its standard output to *out, its standard input from *in when
// `in` is given (else /dev/null), its standard error on /dev/null. `inChild`, when given, runs in the
// child before anything else (between fork and exec: system calls only, no allocation). Returns the
// pid, -1 on failure. A child's ru_maxrss starts from what fork copied of the caller, so a driver that
// measures memory must stay small itself.
inline pid_t startChild(const std::vector<std::string>& args, int* out, int* in = nullptr,
                        const std::function<void()>& inChild = {}) {
    int outPipe[2], inPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (in && pipe2(inPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (inChild) inChild();
        dup2(outPipe[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(in ? inPipe[0] : devNull, STDIN_FILENO);
        if (devNull >= 0) dup2(devNull, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    if (in) close(inPipe[0]);
    if (pid < 0) {
        close(outPipe[0]);
        if (in) close(inPipe[1]);
        return -1;
    }
    *out = outPipe[0];
    if (in) *in = inPipe[1];
    return pid;
}

// Waits for a child started at `start`: its exit, wall time and peak RSS.
inline void finishChild(pid_t pid, Clock::time_point start, ChildRun& run) {
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.wallMs = msSince(start);
    run.peakRssMiB = usage.ru_maxrss / 1024.0;
    run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs args[0] (a path) with args to its end, its standard output captured.
inline ChildRun runChild(const std::vector<std::string>& args) {
    ChildRun run;
    const auto start = Clock::now();
    int out = -1;
    const pid_t pid = startChild(args, &out);
    if (pid < 0) return run;
    char chunk[256];
    ssize_t n;
    while ((n = read(out, chunk, sizeof chunk)) > 0) run.output.append(chunk, static_cast<size_t>(n));
    close(out);
    finishChild(pid, start, run);
    return run;
}

// A child that answers each line written to it with one line, until its standard input closes.
class Worker {
public:
    explicit Worker(const std::vector<std::string>& args, const std::function<void()>& inChild = {})
        : start_(Clock::now()) {
        std::signal(SIGPIPE, SIG_IGN);  // a worker that ended makes ask() fail, not the driver
        pid_ = startChild(args, &out_, &in_, inChild);
    }
    ~Worker() { finish(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Its next line (without the line end); "" when it ended instead.
    std::string readLine() {
        std::string line;
        char c;
        while (pid_ > 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    std::string ask(const std::string& line) {
        const std::string text = line + "\n";
        if (pid_ <= 0 || write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
        return readLine();
    }
    // Closes its standard input and waits for it to end.
    ChildRun finish() {
        ChildRun run;
        if (pid_ <= 0) return run;
        close(in_);
        close(out_);
        finishChild(pid_, start_, run);
        pid_ = -1;
        return run;
    }

private:
    Clock::time_point start_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

// The two lines that `-w "%{time_total}\n%{http_code}"` makes curl print: true for status 200, with
// curl's own transfer time in *totalMs.
inline bool readCurlTiming(const std::string& output, double* totalMs) {
    const auto eol = output.find('\n');
    if (eol == std::string::npos || output.substr(eol + 1) != "200") return false;
    *totalMs = std::atof(output.substr(0, eol).c_str()) * 1000;
    return true;
}

}  // namespace bench
