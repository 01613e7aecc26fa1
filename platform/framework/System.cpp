// System services: log, beep, browser, quit.
#include "System.h"

#include <sys/stat.h>
#include <syslog.h>

#include <atomic>
#include <chrono>

#include <QApplication>
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "Recorder.h"
#include "Window.h"

namespace {
// While there is no log socket (no syslog daemon, no journal), glibc's syslog opens a socket, fails to
// connect it and closes it again for every message: a tenth of a status update's time with libcurl's
// trace. A message is lost without the socket anyway, so it is looked for at most once a second.
bool LogSocketPresent() {
    static std::atomic<int64_t> nextLook{0};
    static std::atomic<bool> present{false};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (now >= nextLook) {
        struct stat st {};
        present = stat(_PATH_LOG, &st) == 0 && S_ISSOCK(st.st_mode);
        nextLook = now + 1000;
    }
    return present;
}
}  // namespace

namespace System {
void DebugLog(const std::string& text) {
    static bool opened = false;
    if (!opened) {
        openlog("Kestrune", LOG_PID, LOG_USER);
        opened = true;
    }
    if (LogSocketPresent()) syslog(LOG_NOTICE, "%s", text.c_str());
    if (fwinternal::testMode()) fwinternal::recorder().systemLog.push_back(text);
}
}  // namespace System

void Beep() {
    if (fwinternal::testMode()) {
        ++fwinternal::recorder().beeps;
        return;
    }
    QApplication::beep();
}

void ShowURL(const std::string& url) {
    if (fwinternal::testMode()) {
        fwinternal::recorder().urls.push_back(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void Quit(int exitCode) {
    if (fwinternal::testMode()) fwinternal::recorder().quits.push_back(exitCode);
    fwinternal::requestQuit(exitCode);
}

void QuitCommand() {
    // Every window leaves the screen at once: a window that is already hidden plays no closing
    // transition, so the quit does not wait a second for each.
    const auto windows = OpenWindows();
    for (auto& w : windows) w->SetVisible(false);
    // Front to back; a window may close others from its Close event, so check each one again.
    for (auto& w : windows)
        if (w->IsOpen()) w->Close();
    Quit(0);
}
