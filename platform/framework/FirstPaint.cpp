#include "FirstPaint.h"

#if KESTRUNE_TEST_SEAMS

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace {

// Milliseconds since this process was started, from its start time in /proc (clock ticks since boot,
// so the figure is as fine as the tick, usually 10 ms); -1 when /proc can't tell.
double msSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // Fields after the command name, which sits in parentheses and may hold blanks.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22) startTicks = std::strtoull(field.c_str(), nullptr, 10);
    const long hz = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (startTicks == 0 || hz <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / hz;
}

// Peak resident set so far (VmHWM of /proc/self/status), in KiB; -1 when unknown.
long peakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

class FirstPaintFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            reported_ = true;
            // Report once this paint pass (children and flush included) has finished.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fprintf(stderr, "first-paint %.1f peak-rss-kib %ld\n", msSinceProcessStart(),
                                 peakRssKiB());
                    std::fflush(stderr);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool reported_ = false;
};

}  // namespace

void InstallFirstPaintReport() {
    const char* on = std::getenv("KESTRUNE_REPORT_FIRST_PAINT");
    auto* app = QCoreApplication::instance();
    if (!on || std::strcmp(on, "1") != 0 || !app) return;
    app->installEventFilter(new FirstPaintFilter(app));
}

#else

// Built without the test seams: the variable means nothing here.
void InstallFirstPaintReport() {}

#endif
