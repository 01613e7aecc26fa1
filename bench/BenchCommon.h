#pragma once
// What the benchmark drivers share: medians, wall-clock times, the curl command line as a reference
// and child processes measured from fork to exit.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// Runs args[0] (a path) with args, its standard output captured and the rest on /dev/null.
inline ChildRun runChild(const std::vector<std::string>& args) {
    ChildRun run;
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    char chunk[256];
    ssize_t n;
    while ((n = read(outPipe[0], chunk, sizeof chunk)) > 0) run.output.append(chunk, static_cast<size_t>(n));
    close(outPipe[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.wallMs = msSince(start);
    run.peakRssMiB = usage.ru_maxrss / 1024.0;
    run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The two lines that `-w "%{time_total}\n%{http_code}"` makes curl print: true for status 200, with
// curl's own transfer time in *totalMs.
inline bool readCurlTiming(const std::string& output, double* totalMs) {
    const auto eol = output.find('\n');
    if (eol == std::string::npos || output.substr(eol + 1) != "200") return false;
    *totalMs = std::atof(output.substr(0, eol).c_str()) * 1000;
    return true;
}

}  // namespace bench
