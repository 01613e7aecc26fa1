// Posting benchmark: one status update from DoTweet to the stand-in on 127.0.0.1 against libcurl
// sending the same signed request (same URL, POST, the same header lines) with a new handle per post,
// each in a process of its own that posts whenever the driver asks it to; the curl command line for
// information. Warm (processes that have posted before), also with a system log socket listening (and
// what the log's entries of a post cost), and the first post of fresh processes.
// usage: bench_posting [--runs N] [--curl <path>] [--libcurl <bench_posting_libcurl>]
// (bench_posting --worker is the DoTweet process: each line on its standard input makes it post once
// and write the post's time in ms.)
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchCommon.h"
#include "StandinPosting.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "shell/AppSettings.h"
#include "standin/Standin.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::kStatus;
using bench::msSince;

namespace {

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
// A line "log <entry>,<entry>,..." (each hex-encoded) instead writes those entries with System::DebugLog,
// in 101 rounds, and answers the median time of one round.
int worker() {
    AppSettings::Reload();
    bench::UseStandinKeys(standin::Config());
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("log ", 0) == 0) {
            std::vector<std::string> entries;
            for (const QByteArray& hex : QByteArray::fromStdString(line.substr(4)).split(','))
                entries.push_back(QByteArray::fromHex(hex).toStdString());
            std::vector<double> rounds;
            for (int round = 0; round < 101; ++round) {
                const auto start = Clock::now();
                for (const std::string& entry : entries) System::DebugLog(entry);
                rounds.push_back(msSince(start));
            }
            std::printf("%.4f\n", median(rounds));
            std::fflush(stdout);
            continue;
        }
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

// A system log socket that only the workers see, as on a desktop with a journal: a Unix datagram
// socket in the driver's folder, drained by a thread of the driver, and mounted as /dev/log in a
// private mount namespace of each worker, on a fresh /dev that holds the few nodes a worker uses.
// Between Keep() and Kept() it also keeps the entries' texts (the messages without syslog's header).
class PrivateLogSocket {
public:
    explicit PrivateLogSocket(const fs::path& folder)
        : socketPath_((folder / "log").string()), dev_((folder / "dev").string()) {
        fs::create_directories(dev_);
        for (const char* node : {"null", "zero", "full", "random", "urandom", "tty"})
            if (fs::exists(std::string("/dev/") + node)) nodes_.push_back(node);
        for (const char* dir : {"shm", "pts"})
            if (fs::is_directory(std::string("/dev/") + dir)) dirs_.push_back(dir);
        for (const auto& name : nodes_) paths_.push_back({"/dev/" + name, dev_ + "/" + name});
        for (const auto& name : dirs_) dirPaths_.push_back({"/dev/" + name, dev_ + "/" + name});
        links_ = {{"/proc/self/fd", dev_ + "/fd"},
                  {"/proc/self/fd/0", dev_ + "/stdin"},
                  {"/proc/self/fd/1", dev_ + "/stdout"},
                  {"/proc/self/fd/2", dev_ + "/stderr"}};
        devLog_ = dev_ + "/log";

        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
        drainer_ = std::thread([this] {
            char buffer[1 << 16];
            while (true) {
                const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
                if (n < 0 || stopping_) break;
                const std::string message(buffer, static_cast<size_t>(n));
                std::lock_guard<std::mutex> lock(mutex_);
                if (message == kMark) {
                    marked_ = true;
                    continue;
                }
                ++messages_;
                bytes_ += n;
                const size_t text = message.find("]: ");
                if (keeping_ && text != std::string::npos) kept_.push_back(message.substr(text + 3));
            }
        });
    }
    ~PrivateLogSocket() {
        stopping_ = true;
        if (drainer_.joinable()) {
            shutdown(fd_, SHUT_RDWR);
            drainer_.join();
        }
        if (fd_ >= 0) close(fd_);
    }
    PrivateLogSocket(const PrivateLogSocket&) = delete;
    PrivateLogSocket& operator=(const PrivateLogSocket&) = delete;

    bool listening() const { return drainer_.joinable(); }
    void Keep() {
        std::lock_guard<std::mutex> lock(mutex_);
        keeping_ = true;
        kept_.clear();
    }
    // What came since Keep(): every message sent before this call (a mark sent after them has come).
    std::vector<std::string> Kept() {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            marked_ = false;
        }
        sendto(fd, kMark, std::strlen(kMark), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        close(fd);
        while (true) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (marked_) {
                    keeping_ = false;
                    return kept_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    long messages() const { return messages_; }
    long bytes() const { return bytes_; }

    // In a worker, between fork and exec: system calls on the prepared paths only. A worker that cannot
    // have the socket ends at once, and the driver reports it.
    void enter() const {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dev_.c_str(), "tmpfs", 0, "mode=0755") != 0)
            _exit(126);
        const auto bindOntoFile = [](const char* from, const char* onto) {
            const int fd = open(onto, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) _exit(126);
            close(fd);
            if (mount(from, onto, nullptr, MS_BIND, nullptr) != 0) _exit(126);
        };
        for (const auto& [from, onto] : paths_) bindOntoFile(from.c_str(), onto.c_str());
        for (const auto& [from, onto] : dirPaths_)
            if (mkdir(onto.c_str(), 0755) != 0 || mount(from.c_str(), onto.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                _exit(126);
        for (const auto& [target, link] : links_)
            if (symlink(target.c_str(), link.c_str()) != 0) _exit(126);
        bindOntoFile(socketPath_.c_str(), devLog_.c_str());
        if (mount(dev_.c_str(), "/dev", nullptr, MS_MOVE, nullptr) != 0) _exit(126);
    }

private:
    std::string socketPath_, dev_, devLog_;
    std::vector<std::string> nodes_, dirs_;
    std::vector<std::pair<std::string, std::string>> paths_, dirPaths_, links_;
    static constexpr const char* kMark = "bench_posting: mark";
    int fd_ = -1;
    std::thread drainer_;
    std::atomic<bool> stopping_{false};
    std::atomic<long> messages_{0}, bytes_{0};
    std::mutex mutex_;
    bool keeping_ = false, marked_ = false;
    std::vector<std::string> kept_;
};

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
    const bench::StandinSettings settings(server.hostPort());
    if (!settings.ok()) return 1;
    bench::UseStandinKeys(config);
    const std::string endpoint = OAuthUtil::StatusUpdateURL();
    // The request DoTweet sends, signed here, outside the references' timing.
    const auto signedURL = [&] {
        const std::string p = OAuthUtil::detail::BuildParameterString(
            "", OAuthUtil::RandomString(32), OAuthUtil::MakeTimeStamp(), "status=" + EncodeURLComponent(kStatus));
        return OAuthUtil::detail::SignedURL("POST", endpoint, p, OAuthUtil::gOAuth_Access_Token_Secret);
    };
    const auto fail = [&](const std::string& why) {
        std::cerr << "bench_posting: " << why << "\n";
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
    std::vector<double> tweetMs, libcurlMs, curlWallMs, curlTotalMs;
    const auto warm = [&](const std::function<void()>& inChild, std::vector<double>& tweets,
                          std::vector<double>& refs, bool withCurl) {
        bench::Worker tweeter({self, "--worker"}, inChild);
        bench::Worker libcurl({libcurlWorker}, inChild);
        for (int i = -1; i < runs; ++i) {
            double tweet = 0, ref = 0;
            const auto askTweeter = [&] { return readMs(tweeter.ask("post"), "DoTweet", &tweet); };
            const auto askLibcurl = [&] { return readMs(libcurl.ask(signedURL()), "libcurl", &ref); };
            // The side asked first finds the stand-in idle since the curl command line and pays for waking
            // it (the same program on both sides measured 1.05 to 1.08): the order alternates.
            const bool ok = i % 2 == 0 ? askTweeter() && askLibcurl() : askLibcurl() && askTweeter();
            if (!ok) return false;
            if (withCurl) {
                const CurlRun c = runCurl(curl, signedURL());
                if (!c.ok) return false;
                if (i >= 0) {
                    curlWallMs.push_back(c.wallMs);
                    curlTotalMs.push_back(c.totalMs);
                }
            }
            if (i < 0) continue;  // each process's first post
            tweets.push_back(tweet);
            refs.push_back(ref);
            if (i % 50 == 49) server.clearRecords();
        }
        return true;
    };
    if (!warm({}, tweetMs, libcurlMs, true)) return fail("a warm run failed");

    // The same with a system log socket listening, where every trace message is sent.
    std::vector<double> loggedTweetMs, loggedLibcurlMs;
    PrivateLogSocket logSocket(settings.root());
    if (!logSocket.listening()) return fail("no log socket");
    if (!warm([&] { logSocket.enter(); }, loggedTweetMs, loggedLibcurlMs, false))
        return fail("a warm run with a log socket failed (a private mount namespace needs root)");
    const double logEntriesPerPost = static_cast<double>(logSocket.messages()) / (runs + 1);
    const double logBytesPerPost = static_cast<double>(logSocket.bytes()) / (runs + 1);

    // What the log costs a post: the entries of one warm post, as the socket received them, written again
    // with System::DebugLog by a DoTweet process with the socket.
    double logMsPerPost = 0;
    {
        bench::Worker logger({self, "--worker"}, [&] { logSocket.enter(); });
        double ms = 0;
        if (!readMs(logger.ask("post"), "DoTweet, logged", &ms)) return fail("no logged post");
        logSocket.Keep();
        if (!readMs(logger.ask("post"), "DoTweet, logged", &ms)) return fail("no logged post");
        std::string entries;
        for (const std::string& entry : logSocket.Kept())
            entries += (entries.empty() ? "" : ",") + QByteArray::fromStdString(entry).toHex().toStdString();
        if (!readMs(logger.ask("log " + entries), "DoTweet, log entries", &logMsPerPost))
            return fail("the log entries were not written");
    }

    const double t = median(tweetMs), l = median(libcurlMs), cw = median(curlWallMs), ct = median(curlTotalMs);
    const double ft = median(firstTweetMs), fl = median(firstLibcurlMs);
    std::printf("posting, one status update to the stand-in on %s, each side in a process of its own that\n"
                "posts when asked; warm: median of %d interleaved posts each:\n",
                server.hostPort().c_str(), runs);
    std::printf("  DoTweet (sign + transfer)                   %8.3f ms\n", t);
    std::printf("  libcurl, a new handle per post (transfer)   %8.3f ms\n", l);
    std::printf("  ratio %.2f (goal: within 1.10)\n", t / l);
    const double lt = median(loggedTweetMs), ll = median(loggedLibcurlMs);
    std::printf("with a system log socket listening (%.1f entries, a message each, %.0f bytes per post):\n",
                logEntriesPerPost, logBytesPerPost);
    std::printf("  DoTweet (sign + transfer)                   %8.3f ms\n", lt);
    std::printf("  libcurl, a new handle per post (transfer)   %8.3f ms\n", ll);
    std::printf("  ratio %.2f (goal: within 1.10)\n", lt / ll);
    std::printf("  a post's log entries alone (System::DebugLog) %6.1f us per post\n", logMsPerPost * 1000);
    std::printf("  for information, the curl command line: fork to exit %.3f ms, its time_total %.3f ms "
                "(DoTweet against them %.2f; %.2f)\n",
                cw, ct, t / cw, t / ct);
    std::printf("first post of a fresh process, median of %d processes each:\n", freshRuns);
    std::printf("  DoTweet (sign + open libcurl + transfer)    %8.3f ms\n", ft);
    std::printf("  libcurl (linked, loaded before main)        %8.3f ms\n", fl);
    std::printf("  ratio %.2f\n", ft / fl);
    return 0;
}
