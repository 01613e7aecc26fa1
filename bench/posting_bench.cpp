// Posting benchmark: one status update from DoTweet to the stand-in on 127.0.0.1 against the curl
// command line sending the same signed request (same URL, POST, same header lines) to the same server;
// warm (many posts in this process) and the first post of a fresh process, libcurl's loading included.
// usage: bench_posting [--runs N] [--curl <path>]
// (bench_posting --first-post is the fresh process: it posts once, prints its time and exits.)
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

// The settings file must point at the stand-in (XDG_CONFIG_HOME); the stand-in's own default keys
// and tokens sign the post.
int firstPost() {
    AppSettings::Reload();
    const standin::Config config;
    OAuthUtil::gConsumer_Key = config.consumerKey;
    OAuthUtil::gConsumer_Secret = config.consumerSecret;
    OAuthUtil::gOAuth_Access_Token = config.accessToken;
    OAuthUtil::gOAuth_Access_Token_Secret = config.accessTokenSecret;
    const auto start = Clock::now();
    const auto outcome = OAuthUtil::DoTweet(kStatus, nullptr, 1);
    const double ms = msSince(start);
    if (!outcome.sent) {
        std::cerr << "bench_posting --first-post: " << outcome.reason << "\n";
        return 1;
    }
    std::printf("%.3f\n", ms);
    return 0;
}

// Runs this program with --first-post; its time, or a negative number when it failed.
double runFirstPost() {
    const bench::ChildRun child = bench::runChild({"/proc/self/exe", "--first-post"});
    return child.exitedZero && !child.output.empty() ? std::atof(child.output.c_str()) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--first-post") return firstPost();
    int runs = 101;
    const int freshRuns = 21;
    std::string curl;
    if (int code = bench::readCurlOptions(argc, argv, "bench_posting", runs, curl)) return code;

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

    // The first post of a fresh process: signing, opening libcurl, the transfer.
    std::vector<double> firstMs;
    for (int i = 0; i < freshRuns; ++i) {
        const double ms = runFirstPost();
        if (ms < 0) {
            std::cerr << "bench_posting: the first post of fresh process " << i << " failed\n";
            return 1;
        }
        firstMs.push_back(ms);
    }

    const double t = median(tweetMs), cw = median(curlWallMs), ct = median(curlTotalMs), f = median(firstMs);
    std::printf("posting, median of %d runs each, one status update to the stand-in on %s:\n", runs,
                server.hostPort().c_str());
    std::printf("  DoTweet (sign + transfer)        %8.3f ms\n", t);
    std::printf("  curl command line (fork to exit) %8.3f ms   of which curl's time_total %.3f ms\n", cw, ct);
    std::printf("  ratio %.2f (goal: within 1.20); against curl's transfer time alone %.2f\n", t / cw, t / ct);
    std::printf("first post of a fresh process (libcurl opened by it), median of %d processes:\n", freshRuns);
    std::printf("  DoTweet (sign + open libcurl + transfer) %8.3f ms\n", f);
    std::printf("  ratio against the curl command line %.2f; against curl's transfer time alone %.2f\n", f / cw,
                f / ct);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
