// Download benchmark: the update download (cAutoUpdate with its progress window, offscreen) of a file
// from the stand-in on 127.0.0.1 against `curl -o` fetching the same address, at two sizes. Each
// download runs in a process of its own, so its peak RSS is that of the process doing the download.
// usage: bench_download [--runs N] [--curl <path>]
//        bench_download --client <url> <file>   (one update download; prints "transfer-ms <ms>")
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "framework/Files.h"
#include "framework/System.h"
#include "shell/Kestrune.h"
#include "shell/mCodebaseStd.h"
#include "standin/Standin.h"
#include "update/cAutoUpdate.h"
#include "update/wAutoUpdate.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

// --- The client: one update download as the program runs it ---

class TimedUpdate : public cAutoUpdate {
public:
    void Begin(const std::string& url, const std::shared_ptr<FolderItem>& file) {
        UpdateURL = url;
        UpdateName = "Kestrune benchmark";
        start_ = Clock::now();
        sUpdate(file);
    }
    // Not the base's handler: its installation message is modal.
    void Event_DownloadComplete(const std::string&, int httpStatus, const InternetHeaders&,
                                const std::shared_ptr<FolderItem>&) override {
        const double ms = msSince(start_);
        auto self = shared_from_this();
        wAutoUpdate::Instance()->Close();
        std::printf("transfer-ms %.3f status %d\n", ms, httpStatus);
        Quit(httpStatus == 200 ? 0 : 1);
    }
    void Event_Error(int code) override {
        std::printf("error %d\n", code);
        Quit(1);
    }

private:
    Clock::time_point start_;
};

class ClientApp : public Kestrune {
public:
    ClientApp(std::string url, std::string path) : url_(std::move(url)), path_(std::move(path)) {}
    void Event_Open() override {
        mCodebaseStd::sSetPlatformVariable();
        wAutoUpdate::Instance();  // the window is built before the clock starts
        auto update = std::make_shared<TimedUpdate>();
        update->Begin(url_, std::make_shared<FolderItem>(path_));
    }

private:
    std::string url_, path_;
};

int runClient(int argc, char** argv, const std::string& url, const std::string& path) {
    RunFrameworkInitialization(argc, argv, [&] { RegisterApplication(std::make_shared<ClientApp>(url, path)); });
    const int code = RuntimeRun();
    std::fflush(stdout);
    return code;
}

// --- The parent: the stand-in, and both downloads as child processes ---

struct Run {
    bool ok = false;
    double transferMs = 0;  // the client's own measure, or curl's time_total
    bench::ChildRun child;
};

Run runOurs(const std::string& self, const std::string& url, const std::string& file) {
    Run run;
    run.child = bench::runChild({self, "--client", url, file});
    int status = 0;
    run.ok = run.child.exitedZero &&
             std::sscanf(run.child.output.c_str(), "transfer-ms %lf status %d", &run.transferMs, &status) == 2 &&
             status == 200;
    return run;
}

Run runCurl(const std::string& curl, const std::string& url, const std::string& file) {
    Run run;
    run.child = bench::runChild({curl, "-q", "-s", "-o", file, "-w", "%{time_total}\\n%{http_code}", url});
    run.ok = run.child.exitedZero && bench::readCurlTiming(run.child.output, &run.transferMs);
    return run;
}

struct Series {
    std::vector<double> transferMs, wallMs, peakRssMiB;
    void add(const Run& r) {
        transferMs.push_back(r.transferMs);
        wallMs.push_back(r.child.wallMs);
        peakRssMiB.push_back(r.child.peakRssMiB);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--client") return runClient(argc, argv, argv[2], argv[3]);

    int runs = 9;
    std::string curl;
    if (int code = bench::readCurlOptions(argc, argv, "bench_download", runs, curl)) return code;
    const std::string self = fs::canonical("/proc/self/exe").string();

    char pattern[] = "/tmp/kestrune-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return 1;
    const fs::path root(dir);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

    // The stand-in streams the file (never holding it), with its length announced.
    standin::Server server;
    server.setMode(standin::Mode::Oversized, "/downloads/");
    const std::string url = server.downloadUrl();
    const std::string target = (root / "download.zip").string();

    struct Size {
        size_t bytes;
        Series ours, curl;
    };
    std::vector<Size> sizes = {{size_t(10) << 20, {}, {}}, {size_t(200) << 20, {}, {}}};
    for (auto& size : sizes) {
        standin::Config config = server.config();
        config.oversizedBytes = size.bytes;
        server.setConfig(config);
        for (int i = 0; i < runs; ++i) {
            for (bool ours : {true, false}) {
                const Run r = ours ? runOurs(self, url, target) : runCurl(curl, url, target);
                std::error_code ec;
                const auto written = fs::file_size(target, ec);
                if (!r.ok || ec || written != size.bytes) {
                    std::cerr << "bench_download: " << (ours ? "the update download" : "curl") << " of "
                              << (size.bytes >> 20) << " MiB failed (" << r.child.output << ", " << (ec ? 0 : written)
                              << " bytes written)\n";
                    fs::remove_all(root, ec);
                    return 1;
                }
                (ours ? size.ours : size.curl).add(r);
                fs::remove(target, ec);
            }
        }
    }

    std::printf("download from the stand-in on %s into a file, median of %d runs each:\n", server.hostPort().c_str(),
                runs);
    for (const auto& size : sizes) {
        std::printf("  %3zu MiB  update download %8.1f ms  peak RSS %6.1f MiB   (process %8.1f ms)\n", size.bytes >> 20,
                    median(size.ours.transferMs), median(size.ours.peakRssMiB), median(size.ours.wallMs));
        std::printf("           curl -o         %8.1f ms  peak RSS %6.1f MiB   (process %8.1f ms)\n",
                    median(size.curl.transferMs), median(size.curl.peakRssMiB), median(size.curl.wallMs));
    }
    const Size& small = sizes.front();
    const Size& large = sizes.back();
    std::printf("  ratio time at %zu MiB %.2f (goal: at most 1.15); whole processes %.2f\n", large.bytes >> 20,
                median(large.ours.transferMs) / median(large.curl.transferMs),
                median(large.ours.wallMs) / median(large.curl.wallMs));
    std::printf("  peak RSS from %zu to %zu MiB: update download %+.1f MiB, curl %+.1f MiB (goal: flat)\n",
                small.bytes >> 20, large.bytes >> 20,
                median(large.ours.peakRssMiB) - median(small.ours.peakRssMiB),
                median(large.curl.peakRssMiB) - median(small.curl.peakRssMiB));

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
