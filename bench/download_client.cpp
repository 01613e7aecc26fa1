// The download benchmark's update download: one download as the program runs it (cAutoUpdate with its
// progress window, offscreen), in a process of its own.
// usage: bench_download_client <update page url> <file url> <file>
// The update page is fetched first, as the update check does before a download: it opens libcurl, so
// the clock, started when the download begins, times the transfer alone; a window with text is painted
// first, as the program's main window is, which loads the font system. Prints
// "transfer-ms <ms> status <HTTP status>" when the file is complete and closed.
#include <cstdio>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QLabel>

#include "BenchCommon.h"
#include "framework/Files.h"
#include "framework/HTTPSocket.h"
#include "framework/System.h"
#include "shell/Kestrune.h"
#include "shell/mCodebaseStd.h"
#include "update/cAutoUpdate.h"
#include "update/wAutoUpdate.h"

namespace {

using bench::Clock;

// The program's main window has been painted long before an update downloads: a window with text
// shown and painted here loads the font system and the window system's first window, as that one has,
// outside the clock.
void PaintAWindow() {
    struct Label : QLabel {
        using QLabel::QLabel;
        bool painted = false;
        void paintEvent(QPaintEvent* event) override {
            QLabel::paintEvent(event);
            painted = true;
        }
    } label("Kestrune");
    label.show();
    for (int i = 0; i < 100 && !label.painted; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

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
        const double ms = bench::msSince(start_);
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
    ClientApp(std::string page, std::string url, std::string path)
        : page_(std::move(page)), url_(std::move(url)), path_(std::move(path)) {}
    void Event_Open() override {
        mCodebaseStd::sSetPlatformVariable();
        HTTPSocket check;
        if (check.Get(page_, 5).empty()) {
            std::printf("error: no update page (%s)\n", check.ErrorMessage().c_str());
            Quit(1);
            return;
        }
        PaintAWindow();
        wAutoUpdate::Instance();  // the window is built before the clock starts
        auto update = std::make_shared<TimedUpdate>();
        update->Begin(url_, std::make_shared<FolderItem>(path_));
    }

private:
    std::string page_, url_, path_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_download_client <update page url> <file url> <file>\n");
        return 2;
    }
    const std::string page = argv[1], url = argv[2], path = argv[3];
    RunFrameworkInitialization(argc, argv,
                               [&] { RegisterApplication(std::make_shared<ClientApp>(page, url, path)); });
    const int code = RuntimeRun();
    std::fflush(stdout);
    return code;
}
