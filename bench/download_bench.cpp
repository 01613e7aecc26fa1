// Download benchmark: the update download (bench_download_client: cAutoUpdate with its progress window,
// offscreen) against `curl -o`, both fetching the same file from the stand-in (bench_download_standin)
// into a file, at 10 MiB and at 200 MiB. Every one of them is a process of its own, and both downloads
// are started alike by this driver, which holds nothing else: a child's peak RSS (ru_maxrss) starts
// from what fork copied of its parent, so the driver stays small and each figure is the download's own.
// usage: bench_download [--runs N] [--curl <path>]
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
        Series ours, curl;
    };
    std::vector<Size> sizes = {{size_t(10) << 20, {}, {}}, {size_t(200) << 20, {}, {}}};
    for (auto& size : sizes) {
        if (standin.ask(std::to_string(size.bytes)) != "ok") return fail("the stand-in stopped");
        for (int i = 0; i < runs; ++i) {
            for (bool ours : {true, false}) {
                const Run r = ours ? runOurs(client, page, url, target) : runCurl(curl, url, target);
                std::error_code ec;
                const auto written = fs::file_size(target, ec);
                if (!r.ok || ec || written != size.bytes)
                    return fail(std::string(ours ? "the update download" : "curl") + " of " +
                                std::to_string(size.bytes >> 20) + " MiB failed (" + r.child.output + ", " +
                                std::to_string(ec ? 0 : written) + " bytes written)");
                (ours ? size.ours : size.curl).add(r);
                fs::remove(target, ec);
            }
        }
    }
    standin.finish();

    std::printf("update download from the stand-in on 127.0.0.1 into a file, median of %d interleaved runs each;\n"
                "transfer: each transfer alone, its library loaded (the update download from its start to the\n"
                "file closed, after the update page opened libcurl; curl's time_total); process: fork to exit;\n"
                "peak RSS: each process's own (the driver that forks them peaks at %.1f MiB):\n",
                runs, bench::statusKiB("self", "VmHWM:") / 1024.0);
    std::printf("           %-16s %10s %10s %10s\n", "", "transfer", "process", "peak RSS");
    for (const auto& size : sizes) {
        const double ot = median(size.ours.transferMs), ct = median(size.curl.transferMs);
        const double ow = median(size.ours.wallMs), cw = median(size.curl.wallMs);
        std::printf("  %3zu MiB  %-16s %7.1f ms %7.1f ms %6.1f MiB\n", size.bytes >> 20, "update download", ot, ow,
                    median(size.ours.peakRssMiB));
        std::printf("           %-16s %7.1f ms %7.1f ms %6.1f MiB\n", "curl -o", ct, cw, median(size.curl.peakRssMiB));
        std::printf("           %-16s %10.2f %10.2f   (goal: transfer within 1.15)\n", "ratio", ot / ct, ow / cw);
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
