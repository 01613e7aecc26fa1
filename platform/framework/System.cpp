// System services: log, beep, browser, quit.
#include "System.h"

#include <syslog.h>

#include <QApplication>
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "Recorder.h"
#include "Window.h"

namespace System {
void DebugLog(const std::string& text) {
    static bool opened = false;
    if (!opened) {
        openlog("Kestrune", LOG_PID, LOG_USER);
        opened = true;
    }
    syslog(LOG_NOTICE, "%s", text.c_str());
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
    // Front to back; a window may close others from its Close event, so check each one again.
    for (auto& w : OpenWindows())
        if (w->IsOpen()) w->Close();
    Quit(0);
}
