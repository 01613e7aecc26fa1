// Posting benchmark: one status update from DoTweet to the stand-in on 127.0.0.1 against libcurl
// sending the same signed request (same URL, POST, the same header lines) with a new handle per post,
// each in a process of its own that posts whenever the driver asks it to; the curl command line for
// information. Warm (processes that have posted before) and the first post of fresh processes.
// usage: bench_posting [--runs N] [--curl <path>] [--libcurl <bench_posting_libcurl>]
// (bench_posting --worker is the DoTweet process: each line on its standard input makes it post once
// and write the post's time in ms.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "framework/Text.h"
#include "shell/AppSettings.h"
#include "standin/Standin.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

const std::string kStatus =
    "Trying the new Kestrune build this morning: the window opens at once, and posting from my desk takes no "
    "time at all. Nice! - [via Kestrune]";

struct CurlRun {
    bool ok = false;
    double wallMs = 0;   // fork to exit
    double totalMs = 0;  // curl's own time_total: the transfer alone
};

// curl -q -s -o /dev/null -X POST -H <line>... -w '%{time_total}' <url>; the header lines are the ones
// GetTwitterCURL hands to libcurl.
CurlRun runCurl(const std::string& curl, const std::string& url) {
    const bench::ChildRun child =
        bench::runChild({curl, "-q", "-s", "-o", "/dev/null", "-X", "POST", "-H", "application/x-www-form-urlencoded",
                         "-H", "", "-w", "%{time_total}\n%{http_code}", url});
    CurlRun run;
    run.wallMs = child.wallMs;
    run.ok = child.exitedZero && bench::readCurlTiming(child.output, &run.totalMs);
    return run;
}

// Posts once for each line on standard input and writes its time (sign + transfer) in ms, or "error
// ...". The settings file must point at the stand-in (XDG_CONFIG_HOME); the stand-in's own default keys
// and tokens sign the posts. libcurl is opened by the first post, as in the program.
int worker() {
    AppSettings::Reload();
    const standin::Config config;
    OAuthUtil::gConsumer_Key = config.consumerKey;
    OAuthUtil::gConsumer_Secret = config.consumerSecret;
    OAuthUtil::gOAuth_Access_Token = config.accessToken;
    OAuthUtil::gOAuth_Access_Token_Secret = config.accessTokenSecret;
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto start = Clock::now();
        const auto outcome = OAuthUtil::DoTweet(kStatus, nullptr, 1);
        const double ms = msSince(start);
        if (outcome.sent) std::printf("%.3f\n", ms);
        else std::printf("error: %s\n", outcome.reason.c_str());
        std::fflush(stdout);
    }
    return 0;
}

// A worker's answer as a time; false (and a message) when it reported an error.
bool readMs(const std::string& answer, const char* who, double* ms) {
    char* end = nullptr;
    *ms = std::strtod(answer.c_str(), &end);
    if (!answer.empty() && end && *end == '\0') return true;
    std::cerr << "bench_posting: " << who << ": " << (answer.empty() ? "ended" : answer) << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--worker") return worker();
    int runs = 101;
    const int freshRuns = 21;
    // The reference program sits beside this one; --libcurl names another.
    std::string libcurlWorker = (fs::canonical("/proc/self/exe").parent_path() / "bench_posting_libcurl").string();
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--libcurl" && i + 1 < argc) libcurlWorker = argv[++i];
        else rest.push_back(argv[i]);
    }
    std::string curl;
    if (int code = bench::readCurlOptions(static_cast<int>(rest.size()), rest.data(), "bench_posting", runs, curl))
        return code;
    const std::string self = fs::canonical("/proc/self/exe").string();

    standin::Server server;
    const standin::Config config = server.config();

    // The settings point every host at the stand-in; the folders are temporary. The workers inherit
    // the environment.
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
    // The request DoTweet sends, signed here, outside the references' timing.
    const auto signedURL = [&] {
        const std::string p = OAuthUtil::detail::BuildParameterString(
            "", OAuthUtil::RandomString(32), OAuthUtil::MakeTimeStamp(), "status=" + EncodeURLComponent(kStatus));
        return OAuthUtil::detail::SignedURL("POST", endpoint, p, OAuthUtil::gOAuth_Access_Token_Secret);
    };
    const auto fail = [&](const std::string& why) {
        std::cerr << "bench_posting: " << why << "\n";
        std::error_code ec;
        fs::remove_all(root, ec);
        return 1;
    };

    // The first post of fresh processes: DoTweet's includes opening libcurl, the reference's does not
    // (it links libcurl). Each is also the check that the stand-in accepts its request.
    std::vector<double> firstTweetMs, firstLibcurlMs;
    for (int i = 0; i < freshRuns; ++i) {
        double tweet = 0, ref = 0;
        bench::Worker tweeter({self, "--worker"});
        if (!readMs(tweeter.ask("post"), "DoTweet, first post", &tweet)) return fail("no first post");
        bench::Worker libcurl({libcurlWorker});
        if (!readMs(libcurl.ask(signedURL()), "libcurl, first post", &ref)) return fail("no first post");
        firstTweetMs.push_back(tweet);
        firstLibcurlMs.push_back(ref);
    }
    const CurlRun curlFirst = runCurl(curl, signedURL());
    const auto statuses = server.statuses();
    if (!curlFirst.ok || statuses.size() != 2 * freshRuns + 1u ||
        std::count(statuses.begin(), statuses.end(), kStatus) != static_cast<long>(statuses.size()))
        return fail("the stand-in did not accept every request");
    server.clearRecords();

    // Warm: one DoTweet process and one reference process, each past its first post, asked in turn
    // (each first in every other run), then the curl command line.
    bench::Worker tweeter({self, "--worker"});
    bench::Worker libcurl({libcurlWorker});
    std::vector<double> tweetMs, libcurlMs, curlWallMs, curlTotalMs;
    for (int i = -1; i < runs; ++i) {
        double tweet = 0, ref = 0;
        const auto askTweeter = [&] { return readMs(tweeter.ask("post"), "DoTweet", &tweet); };
        const auto askLibcurl = [&] { return readMs(libcurl.ask(signedURL()), "libcurl", &ref); };
        // The side asked first finds the stand-in idle since the curl command line and pays for waking
        // it (the same program on both sides measured 1.05 to 1.08): the order alternates.
        const bool ok = i % 2 == 0 ? askTweeter() && askLibcurl() : askLibcurl() && askTweeter();
        if (!ok) return fail("run " + std::to_string(i) + " failed");
        const CurlRun c = runCurl(curl, signedURL());
        if (!c.ok) return fail("the curl command line failed in run " + std::to_string(i));
        if (i < 0) continue;  // each process's first post
        tweetMs.push_back(tweet);
        libcurlMs.push_back(ref);
        curlWallMs.push_back(c.wallMs);
        curlTotalMs.push_back(c.totalMs);
        if (i % 50 == 49) server.clearRecords();
    }

    const double t = median(tweetMs), l = median(libcurlMs), cw = median(curlWallMs), ct = median(curlTotalMs);
    const double ft = median(firstTweetMs), fl = median(firstLibcurlMs);
    std::printf("posting, one status update to the stand-in on %s, each side in a process of its own that\n"
                "posts when asked; warm: median of %d interleaved posts each:\n",
                server.hostPort().c_str(), runs);
    std::printf("  DoTweet (sign + transfer)                   %8.3f ms\n", t);
    std::printf("  libcurl, a new handle per post (transfer)   %8.3f ms\n", l);
    std::printf("  ratio %.2f (goal: within 1.10)\n", t / l);
    std::printf("  for information, the curl command line: fork to exit %.3f ms, its time_total %.3f ms "
                "(DoTweet against them %.2f; %.2f)\n",
                cw, ct, t / cw, t / ct);
    std::printf("first post of a fresh process, median of %d processes each:\n", freshRuns);
    std::printf("  DoTweet (sign + open libcurl + transfer)    %8.3f ms\n", ft);
    std::printf("  libcurl (linked, loaded before main)        %8.3f ms\n", fl);
    std::printf("  ratio %.2f\n", ft / fl);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
