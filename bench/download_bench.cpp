// Download benchmark: the update download (bench_download_client: cAutoUpdate with its progress window,
// offscreen) against `curl -o`, both fetching the same file from the stand-in (bench_download_standin)
// into a file, at 10 MiB and at 200 MiB. A durable reference beside it does what the update download
// does beyond `curl -o`: `curl -o` into a dot-named file beside the target, then fsync, rename and
// fsync of the folder (timed by this driver and added to curl's figures). Every one of them is a process of its own, and both downloads
// are started alike by this driver, which holds nothing else: a child's peak RSS (ru_maxrss) starts
// from what fork copied of its parent, so the driver stays small and each figure is the download's own.
// usage: bench_download [--runs N] [--curl <path>]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "BenchCommon.h"

namespace fs = std::filesystem;
using bench::median;

namespace {

struct Run {
    bool ok = false;
    double transferMs = 0;  // the client's own measure, or curl's time_total
    bench::ChildRun child;
};

Run runOurs(const std::string& client, const std::string& page, const std::string& url, const std::string& file) {
    Run run;
    run.child = bench::runChild({client, page, url, file});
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

// Flushes `temp` to disk, renames it onto `target` and flushes the folder, as the update download puts
// its file in place; the milliseconds it took, or -1 on failure.
double makeDurable(const fs::path& temp, const fs::path& target) {
    const auto start = bench::Clock::now();
    const int fd = open(temp.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    const int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
    return ok ? bench::msSince(start) : -1;
}

Run runCurlDurable(const std::string& curl, const std::string& url, const std::string& target) {
    const fs::path path(target);
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    Run run = runCurl(curl, url, temp.string());
    const double syncMs = run.ok ? makeDurable(temp, path) : -1;
    run.ok = run.ok && syncMs >= 0;
    run.transferMs += syncMs;
    run.child.wallMs += syncMs;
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
    int runs = 9;
    std::string curl;
    if (int code = bench::readCurlOptions(argc, argv, "bench_download", runs, curl)) return code;
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string client = (here / "bench_download_client").string();

    char pattern[] = "/tmp/kestrune-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return 1;
    const fs::path root(dir);
    // The client's settings and cache go to the temporary folder; the children inherit this.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    const std::string target = (root / "download.zip").string();
    const auto fail = [&](const std::string& why) {
        std::cerr << "bench_download: " << why << "\n";
        std::error_code ec;
        fs::remove_all(root, ec);
        return 1;
    };

    bench::Worker standin({(here / "bench_download_standin").string()});
    const std::string addresses = standin.readLine();
    const auto blank = addresses.find(' ');
    if (blank == std::string::npos) return fail("the stand-in did not start");
    const std::string page = addresses.substr(0, blank), url = addresses.substr(blank + 1);

    struct Size {
        size_t bytes;
        Series ours, curl, durable;
    };
    std::vector<Size> sizes = {{size_t(10) << 20, {}, {}, {}}, {size_t(200) << 20, {}, {}, {}}};
    enum Side { Ours, Curl, Durable };
    const char* const names[] = {"the update download", "curl", "the durable curl"};
    for (auto& size : sizes) {
        if (standin.ask(std::to_string(size.bytes)) != "ok") return fail("the stand-in stopped");
        for (int i = 0; i < runs; ++i) {
            for (Side side : {Ours, Curl, Durable}) {
                const Run r = side == Ours    ? runOurs(client, page, url, target)
                              : side == Curl ? runCurl(curl, url, target)
                                             : runCurlDurable(curl, url, target);
                std::error_code ec;
                const auto written = fs::file_size(target, ec);
                if (!r.ok || ec || written != size.bytes)
                    return fail(std::string(names[side]) + " of " + std::to_string(size.bytes >> 20) +
                                " MiB failed (" + r.child.output + ", " + std::to_string(ec ? 0 : written) +
                                " bytes written)");
                (side == Ours ? size.ours : side == Curl ? size.curl : size.durable).add(r);
                fs::remove(target, ec);
            }
        }
    }
    standin.finish();

    std::printf("update download from the stand-in on 127.0.0.1 into a file, median of %d interleaved runs each;\n"
                "transfer: each transfer alone, its library loaded (the update download from its start to the\n"
                "file closed, after the update page opened libcurl; curl's time_total); process: fork to exit;\n"
                "durable: curl -o into a temporary file, then fsync, rename, fsync of the folder (added);\n"
                "peak RSS: each process's own (the driver that forks them peaks at %.1f MiB):\n",
                runs, bench::statusKiB("self", "VmHWM:") / 1024.0);
    std::printf("           %-16s %10s %10s %10s\n", "", "transfer", "process", "peak RSS");
    for (const auto& size : sizes) {
        const double ot = median(size.ours.transferMs), ct = median(size.curl.transferMs);
        const double ow = median(size.ours.wallMs), cw = median(size.curl.wallMs);
        const double dt = median(size.durable.transferMs), dw = median(size.durable.wallMs);
        std::printf("  %3zu MiB  %-16s %7.1f ms %7.1f ms %6.1f MiB\n", size.bytes >> 20, "update download", ot, ow,
                    median(size.ours.peakRssMiB));
        std::printf("           %-16s %7.1f ms %7.1f ms %6.1f MiB\n", "curl -o", ct, cw, median(size.curl.peakRssMiB));
        std::printf("           %-16s %7.1f ms %7.1f ms %6.1f MiB\n", "curl -o, durable", dt, dw,
                    median(size.durable.peakRssMiB));
        std::printf("           %-16s %10.2f %10.2f   (goal: transfer within 1.15)\n", "ratio", ot / ct, ow / cw);
        std::printf("           %-16s %10.2f %10.2f\n", "ratio, durable", ot / dt, ow / dw);
    }
    const Size& small = sizes.front();
    const Size& large = sizes.back();
    std::printf("  peak RSS from %zu to %zu MiB: update download %+.1f MiB, curl -o %+.1f MiB (goal: flat)\n",
                small.bytes >> 20, large.bytes >> 20,
                median(large.ours.peakRssMiB) - median(small.ours.peakRssMiB),
                median(large.curl.peakRssMiB) - median(small.curl.peakRssMiB));

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
