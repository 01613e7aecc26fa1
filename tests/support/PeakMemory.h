#pragma once
// How far this process's peak resident memory rose during a piece of work. The peak is reset when the
// measure starts (writing 5 to /proc/self/clear_refs resets VmHWM), so an earlier row or test that
// peaked higher hides nothing; the growth is counted from what was resident then.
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
    PeakMemoryGrowth() {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKiB_ = ProcessStatusKiB("VmRSS:");
    }
    // Without the reset the peak could only read higher: a failing reset never hides growth.
    int64_t MiB() const { return (ProcessStatusKiB("VmHWM:") - startKiB_) / 1024; }

private:
    int64_t startKiB_ = 0;
};

}  // namespace testsupport
