// Posting benchmark: one status update from DoTweet to the stand-in on 127.0.0.1 against the curl
// command line sending the same signed request (same URL, POST, same header lines) to the same server.
// usage: bench_posting [--runs N] [--curl <path>]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "framework/Text.h"
#include "shell/AppSettings.h"
#include "standin/Standin.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kStatus =
    "Trying the new Kestrune build this morning: the window opens at once, and posting from my desk takes no "
    "time at all. Nice! - [via Kestrune]";

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct CurlRun {
    bool ok = false;
    double wallMs = 0;   // fork to exit
    double totalMs = 0;  // curl's own time_total: the transfer alone
};

// curl -q -s -o /dev/null -X POST -H <line>... -w '%{time_total}' <url>; the header lines are the ones
// GetTwitterCURL hands to libcurl.
CurlRun runCurl(const std::string& curl, const std::string& url) {
    CurlRun run;
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    std::vector<std::string> args{curl, "-q", "-s", "-o", "/dev/null", "-X", "POST",
                                  "-H", "application/x-www-form-urlencoded", "-H", "",
                                  "-w", "%{time_total}\\n%{http_code}", url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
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
        execv(curl.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    std::string out;
    char chunk[256];
    ssize_t n;
    while ((n = read(outPipe[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.wallMs = msSince(start);
    const auto eol = out.find('\n');
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && eol != std::string::npos &&
             out.substr(eol + 1) == "200";
    if (run.ok) run.totalMs = std::atof(out.substr(0, eol).c_str()) * 1000;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 101;
    std::string curl = "/usr/bin/curl";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--curl" && i + 1 < argc) curl = argv[++i];
        else {
            std::cerr << "usage: bench_posting [--runs N] [--curl <path>]\n";
            return 2;
        }
    }
    if (access(curl.c_str(), X_OK) != 0) {
        std::cerr << "bench_posting: no curl at " << curl << " (Debian package curl)\n";
        return 1;
    }

    standin::Server server;
    const standin::Config config = server.config();

    // The program's settings point every host at the stand-in; its folders are temporary.
    char pattern[] = "/tmp/kestrune-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return 1;
    const fs::path root(dir);
    fs::create_directories(root / "config/Kestrune");
    std::ofstream(root / "config/Kestrune/Kestrune.conf")
        << "[OAuth]\nConsumerKey=" << config.consumerKey << "\nConsumerSecret=" << config.consumerSecret
        << "\n[Hosts]\nTwitterWeb=" << server.hostPort() << "\nTwitterApi=" << server.hostPort()
        << "\nTwitPicApi=" << server.hostPort() << "\n";
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    AppSettings::Reload();

    OAuthUtil::gConsumer_Key = config.consumerKey;
    OAuthUtil::gConsumer_Secret = config.consumerSecret;
    OAuthUtil::gOAuth_Access_Token = config.accessToken;
    OAuthUtil::gOAuth_Access_Token_Secret = config.accessTokenSecret;
    const std::string endpoint = OAuthUtil::StatusUpdateURL();

    // One of each first: both must be accepted by the stand-in (valid signature, 200).
    const auto first = OAuthUtil::DoTweet(kStatus, nullptr, 1);
    const auto signedURL = [&] {
        const std::string p = OAuthUtil::detail::BuildParameterString(
            "", OAuthUtil::RandomString(32), OAuthUtil::MakeTimeStamp(), "status=" + EncodeURLComponent(kStatus));
        return OAuthUtil::detail::SignedURL("POST", endpoint, p, OAuthUtil::gOAuth_Access_Token_Secret);
    };
    const CurlRun curlFirst = runCurl(curl, signedURL());
    const auto statuses = server.statuses();
    if (!first.sent || !curlFirst.ok || statuses.size() != 2 || statuses[0] != kStatus || statuses[1] != kStatus) {
        std::cerr << "bench_posting: the stand-in did not accept both requests (DoTweet: "
                  << (first.sent ? "sent" : first.reason) << ", curl: " << (curlFirst.ok ? "200" : "failed")
                  << ")\n";
        return 1;
    }

    std::vector<double> tweetMs, curlWallMs, curlTotalMs;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto outcome = OAuthUtil::DoTweet(kStatus, nullptr, 1);
        const double ms = msSince(start);
        const std::string url = signedURL();  // signed outside the curl timing, like the reference wants
        const CurlRun c = runCurl(curl, url);
        if (!outcome.sent || !c.ok) {
            std::cerr << "bench_posting: run " << i << " failed (DoTweet: "
                      << (outcome.sent ? "sent" : outcome.reason) << ", curl: " << (c.ok ? "200" : "failed")
                      << ")\n";
            return 1;
        }
        tweetMs.push_back(ms);
        curlWallMs.push_back(c.wallMs);
        curlTotalMs.push_back(c.totalMs);
        if (i % 50 == 49) server.clearRecords();
    }

    const double t = median(tweetMs), cw = median(curlWallMs), ct = median(curlTotalMs);
    std::printf("posting, median of %d runs each, one status update to the stand-in on %s:\n", runs,
                server.hostPort().c_str());
    std::printf("  DoTweet (sign + transfer)        %8.3f ms\n", t);
    std::printf("  curl command line (fork to exit) %8.3f ms   of which curl's time_total %.3f ms\n", cw, ct);
    std::printf("  ratio %.2f (goal: within 1.20); against curl's transfer time alone %.2f\n", t / cw, t / ct);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
