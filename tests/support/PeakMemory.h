#pragma once
// How far this process's peak resident memory rose during a piece of work. Measured from what was
// resident when the work began to the peak afterwards, so it is an upper bound on the work's own growth.
#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// A "VmRSS:"-style field of /proc/self/status in KiB, 0 when absent.
inline int64_t ProcessStatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    return 0;
}

class PeakMemoryGrowth {
public:
    PeakMemoryGrowth() : startKiB_(ProcessStatusKiB("VmRSS:")) {}
    int64_t MiB() const { return (ProcessStatusKiB("VmHWM:") - startKiB_) / 1024; }

private:
    int64_t startKiB_;
};

}  // namespace testsupport
