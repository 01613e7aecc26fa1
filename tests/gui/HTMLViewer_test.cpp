// The web view: its engine is a plug-in loaded on first use, DocumentComplete comes with the page source
// already in place, and the view's own Edit commands act on the page.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/Controls.h"
#include "framework/HTMLViewerEngine.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "kit/WebPageSource.h"
#include "support/RecordingApplication.h"

namespace {

// The WaitUntil limit for page loads, well above the limits the window tests use.
constexpr int kWaitMs = 30000;

// A page with a form whose answer page carries a PIN, on 127.0.0.1.
class PageServer {
public:
    // Serves a form whose submit posts "user=<field value>" to /answer; the answer page carries
    // the PIN div that the source checks look for.
    PageServer() {
        server_.Get("/form", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<html><body><form id=\"f\" method=\"post\" action=\"/answer\">"
                "<input id=\"user\" name=\"user\" value=\"abc\">"
                "<input type=\"submit\" value=\"Authorize\"></form></body></html>",
                "text/html");
        });
        server_.Post("/answer", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The handler runs on the server thread while the test reads posts(), so both
                // sides take the mutex.
                std::lock_guard<std::mutex> lock(mutex_);
                posts_.push_back(req.body);
            }
            res.set_content("<html><body><div id=\"oauth_pin\">1234</div></body></html>", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PageServer() {
        // listen_after_bind blocks until stop, so stop must come before join or the join would
        // never return.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy made under the lock, so the caller's vector is not touched by later posts.
    std::vector<std::string> posts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return posts_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> posts_;
};

class ViewWindow : public Window {
public:
    // Points at a control owned by the window, and is set only in CreateControls.
    HTMLViewer* view = nullptr;
    void CreateControls() override {
        view = &AddControl<HTMLViewer>("hv");
        view->SetLeft(10);
        view->SetTop(10);
        view->SetWidth(600);
        view->SetHeight(400);
    }
};

struct Finished {
    std::string url;
    std::string source;  // what the kit's page source gave inside the handler
    bool hadDataSource = false;
};

// Lists what is mapped into this process, to tell whether the web view's shared libraries have
// been loaded yet.
std::string processMaps() {
    std::ifstream in("/proc/self/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HTMLViewerTest : public ::testing::Test {
protected:
    // The handler reads the frame's data source while the event is running, so each Finished shows
    // whether the source was already in place at that moment.
    void build() {
        window_ = std::make_shared<ViewWindow>();
        window_->Constructor();
        window_->Show();
        ASSERT_NE(window_->view, nullptr);
        window_->view->DocumentComplete = [this](HTMLViewer& view, const std::string& url) {
            Finished f;
            f.url = url;
            if (auto frame = mainFrameMBS(view)) {
                if (auto source = frame->dataSource()) {
                    f.hadDataSource = true;
                    f.source = source->data();
                }
            }
            finished_.push_back(f);
        };
    }
    bool waitForDocuments(size_t count) {
        return fwtest::WaitUntil([&] { return finished_.size() >= count; }, kWaitMs);
    }
    // The window is closed and dropped, and events are run, before server_ is destroyed.
    void TearDown() override {
        if (window_) {
            window_->Close();
            window_.reset();
            fwtest::ProcessEvents(200);
        }
    }

    PageServer server_;
    std::shared_ptr<ViewWindow> window_;
    std::vector<Finished> finished_;
};

TEST_F(HTMLViewerTest, EngineIsLoadedWithTheFirstViewOnly) {
    std::string before = processMaps();
    // Neither the plug-in library nor the Qt WebEngine core is mapped until a view is built.
    EXPECT_EQ(before.find("libkestrune_webview"), std::string::npos);
    EXPECT_EQ(before.find("libQt6WebEngineCore"), std::string::npos);

    build();
    std::string after = processMaps();
    EXPECT_NE(after.find("libkestrune_webview"), std::string::npos);
    EXPECT_NE(after.find("libQt6WebEngineCore"), std::string::npos);
}

// Made with Qt's setter, found at run time. Needs a process without a web view so far, as ctest gives
// each test.
TEST_F(HTMLViewerTest, TheSharedGLContextIsMadeJustBeforeTheFirstView) {
    // The context can only be shown to be created by the view if no earlier view in this process
    // made it.
    if (fwtest::HasGlobalShareContext()) GTEST_SKIP() << "a web view came before in this process";
    build();
    EXPECT_TRUE(fwtest::HasGlobalShareContext());
}

TEST_F(HTMLViewerTest, EveryFinishedDocumentComesWithItsSource) {
    build();
    HTMLViewer& view = *window_->view;
    ASSERT_NE(mainFrameMBS(view), nullptr);
    // Until a document has finished there is no data source, and PageSource is empty.
    EXPECT_EQ(mainFrameMBS(view)->dataSource(), nullptr) << "no document has finished yet";
    EXPECT_EQ(view.PageSource(), "");

    view.LoadURL(server_.url("/form"));
    ASSERT_TRUE(waitForDocuments(1));
    EXPECT_EQ(finished_[0].url, server_.url("/form"));
    ASSERT_TRUE(finished_[0].hadDataSource);
    EXPECT_NE(finished_[0].source.find("<form id=\"f\""), std::string::npos) << finished_[0].source;
    // The form page must not contain the PIN, so the second document can be told apart from the
    // first.
    EXPECT_EQ(finished_[0].source.find("oauth_pin"), std::string::npos);

    // The user submits the form: the answer page is a new document.
    view.engine()->runJavaScript("document.getElementById('f').submit();");
    ASSERT_TRUE(waitForDocuments(2));
    EXPECT_EQ(finished_[1].url, server_.url("/answer"));
    EXPECT_NE(finished_[1].source.find("<div id=\"oauth_pin\">1234</div>"), std::string::npos)
        << finished_[1].source;
    // PageSource after loading agrees with what the handler captured, and the server saw exactly
    // one post.
    EXPECT_EQ(view.PageSource(), finished_[1].source);
    EXPECT_EQ(server_.posts(), std::vector<std::string>{"user=abc"});
}

TEST_F(HTMLViewerTest, RefreshRepaintsWithoutLoadingAgain) {
    build();
    window_->view->LoadURL(server_.url("/form"));
    ASSERT_TRUE(waitForDocuments(1));
    // A refresh must not produce a second DocumentComplete within 1500 event rounds.
    window_->view->Refresh(true);
    fwtest::ProcessEvents(1500);
    EXPECT_EQ(finished_.size(), 1u);
}

TEST_F(HTMLViewerTest, ExceptionInDocumentCompleteGoesToTheApplication) {
    auto app = std::make_shared<testsupport::RecordingApplication>();
    RegisterApplication(app);
    build();
    bool raised = false;
    // This replaces the recording handler set in build, so nothing is added to finished_ in this
    // test.
    window_->view->DocumentComplete = [&](HTMLViewer&, const std::string&) {
        raised = true;
        throw RuntimeException("page handler failed");
    };
    window_->view->LoadURL(server_.url("/form"));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return raised; }, kWaitMs));
    // The exception's message reaches the registered application's record instead of escaping the
    // event loop.
    EXPECT_EQ(app->messages, std::vector<std::string>{"page handler failed"});
}

// The view's Edit commands, tried on the form's text field; the field's value reaches the server.
TEST_F(HTMLViewerTest, EditCommandsActOnThePage) {
    build();
    for (const char* item : {"EditClear", "EditCopy", "EditCut", "EditPaste", "EditSelectAll"})
        EXPECT_TRUE(window_->HasMenuHandler(item)) << item;

    struct Case {
        std::vector<std::string> commands;  // after the field's text is selected
        std::string posted;
    };
    // Copy puts "abc" on the clipboard and Select All selects the field's text again; the first
    // paste replaces it with "abc" and the second adds another, giving "abcabc".
    const std::vector<Case> cases = {
        {{"EditClear"}, "user="},
        {{"EditCut"}, "user="},
        {{"EditCopy", "EditSelectAll", "EditPaste", "EditPaste"}, "user=abcabc"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Cleared on each round, so waitForDocuments(1) waits for this round's load and (2) for
        // its answer page.
        finished_.clear();
        window_->view->LoadURL(server_.url("/form"));
        ASSERT_TRUE(waitForDocuments(1));
        window_->view->engine()->runJavaScript(
            "var u = document.getElementById('user'); u.focus(); u.select();");
        fwtest::ProcessEvents(300);
        for (const auto& command : cases[i].commands) {
            EXPECT_TRUE(window_->HandleMenuCommand(command));
            fwtest::ProcessEvents(300);
        }
        window_->view->engine()->runJavaScript("document.getElementById('f').submit();");
        ASSERT_TRUE(waitForDocuments(2));
        // One post is made per case, so the count tells whether this round's submit reached the
        // server.
        ASSERT_EQ(server_.posts().size(), i + 1);
        EXPECT_EQ(server_.posts().back(), cases[i].posted);
    }
}

// Closing the window and dropping it takes the page down before its profile: Qt WebEngine would warn.
TEST_F(HTMLViewerTest, ClosingTheWindowReleasesPageBeforeProfile) {
    build();
    window_->view->LoadURL(server_.url("/form"));
    ASSERT_TRUE(waitForDocuments(1));

    std::string log = testing::TempDir() + "/webview-stderr-" + std::to_string(getpid()) + ".txt";
    // Flushes before saving and redirecting descriptor 2, so earlier output goes to the real
    // stderr and nothing is lost.
    std::fflush(stderr);
    int saved = dup(2);
    int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    // Descriptor 2 now refers to the file, so the extra descriptor can be closed.
    close(file);
    window_->Close();
    window_.reset();
    fwtest::ProcessEvents(500);
    std::fflush(stderr);
    // Restores the saved stderr before the log is read, and the log is removed once it has been
    // read.
    dup2(saved, 2);
    close(saved);

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(log.c_str());
    EXPECT_EQ(text.str().find("Release of profile"), std::string::npos) << text.str();
}

}  // namespace
