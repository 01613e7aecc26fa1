// The application object: event loop, quit requests, unhandled exceptions, dialogs, Dock item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "framework/Application.h"
#include "framework/Controls.h"
#include "framework/Dialogs.h"
#include "framework/FileType.h"
#include "framework/Files.h"
#include "framework/HTTPSocket.h"
#include "framework/System.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "kit/CURL.h"
#include "support/LocalServer.h"

namespace {

// An application whose fields the tests read. opened counts Event_Open calls. quitInOpen, -1 for
// none, asks Quit from inside Open, and onOpen runs test code at that point.
// Event_UnhandledException records "ClassName: message" and returns handleExceptions to say
// whether the exception was dealt with.
class TestApp : public Application {
public:
    TestApp() : Application(1, 2, 3) {}
    int opened = 0;
    int quitInOpen = -1;
    std::function<void()> onOpen;
    bool handleExceptions = false;
    std::vector<std::string> exceptions;
    void Event_Open() override {
        ++opened;
        if (onOpen) onOpen();
        if (quitInOpen >= 0) Quit(quitInOpen);
    }
    bool Event_UnhandledException(RuntimeException& e) override {
        exceptions.push_back(e.ClassName() + ": " + e.what());
        return handleExceptions;
    }
};

struct FrameworkApplication : ::testing::Test {
    std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
    // Each test starts from fresh fwtest records, and the app is registered so the framework's
    // free functions (Quit, RuntimeRun, QuitCommand) act on it.
    void SetUp() override {
        fwtest::Reset();
        RegisterApplication(app);
    }
    // Unregistering keeps one test's app from seeing the next test's calls.
    void TearDown() override { RegisterApplication(nullptr); }
};

// A Quit issued before the loop is held: RuntimeRun still delivers Open once, then returns 7.
TEST_F(FrameworkApplication, QuitBeforeTheLoopEndsItRightAfterOpen) {
    Quit(7);
    EXPECT_EQ(RuntimeRun(), 7);
    EXPECT_EQ(app->opened, 1);
}

TEST_F(FrameworkApplication, QuitInsideOpenEndsTheLoopWithItsCode) {
    app->quitInOpen = 3;
    EXPECT_EQ(RuntimeRun(), 3);
    EXPECT_EQ(fwtest::QuitRequests(), (std::vector<int>{3}));
}

// Exceptions thrown from a control's Action reach Event_UnhandledException, and a
// std::runtime_error arrives there as RuntimeException. Returning true ends the matter; returning
// false logs the exception and requests a quit with 1.
TEST_F(FrameworkApplication, ExceptionInAHandlerReachesTheApplication) {
    auto w = std::make_shared<Window>();
    w->Constructor();
    auto& button = w->AddControl<PushButton>("pb");
    button.Action = [](PushButton&) { throw IOException("Permission denied", 13); };
    auto& other = w->AddControl<PushButton>("other");
    other.Action = [](PushButton&) { throw std::runtime_error("plain"); };

    app->handleExceptions = true;
    button.Push();
    EXPECT_EQ(app->exceptions, (std::vector<std::string>{"IOException: Permission denied"}));
    EXPECT_TRUE(fwtest::QuitRequests().empty());

    // Not handled: standard error, the system log, then quit with 1.
    app->handleExceptions = false;
    other.Push();
    EXPECT_EQ(app->exceptions.back(), "RuntimeException: plain");
    EXPECT_EQ(fwtest::QuitRequests(), (std::vector<int>{1}));
    ASSERT_EQ(fwtest::SystemLog().size(), 1u);
    EXPECT_NE(fwtest::SystemLog()[0].find("plain"), std::string::npos);
    w->Close();
}

// The exception thrown from Close during QuitCommand makes the run end with 1, although
// QuitCommand itself asks for 0; the quit requests record 1 before 0.
TEST_F(FrameworkApplication, UnhandledExceptionEndsTheRunWithOneThoughTheQuitCommandAsksForZero) {
    struct FailingWindow : Window {
        void Event_Close() override { throw IOException("No space left on device", 28); }
    };
    app->onOpen = [] {
        std::make_shared<FailingWindow>()->Constructor();
        QuitCommand();
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(RuntimeRun(), 1);
    // The same wording must appear on standard error and as the only system-log entry.
    const std::string text = "Unhandled exception: IOException (28): No space left on device";
    EXPECT_NE(testing::internal::GetCapturedStderr().find(text), std::string::npos);
    EXPECT_EQ(fwtest::SystemLog(), (std::vector<std::string>{text}));
    EXPECT_EQ(fwtest::QuitRequests(), (std::vector<int>{1, 0}));
}

// SIGTERM, SIGINT and SIGHUP each close the window once, leave no window open and record a quit
// with 0, as QuitCommand does.
TEST_F(FrameworkApplication, QuitSignalsEndTheRunAsTheQuitCommandDoes) {
    struct CountingWindow : Window {
        int* closes = nullptr;
        void Event_Close() override { ++*closes; }
    };
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Reset per signal, so each round sees only its own quit request and windows.
        fwtest::Reset();
        int closes = 0;
        app->onOpen = [&] {
            auto w = std::make_shared<CountingWindow>();
            w->closes = &closes;
            w->Constructor();
            std::raise(signal);
        };
        EXPECT_EQ(RuntimeRun(), 0);
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(OpenWindows().empty());
        EXPECT_EQ(fwtest::QuitRequests(), (std::vector<int>{0}));
    }
}

// A quit signal while a synchronous transfer waits on a silent server: the transfer ends at its next
// progress call (the event loop can't run until it returns), no box is shown after it, and the run
// ends as the quit command ends it.
TEST_F(FrameworkApplication, AQuitSignalEndsASynchronousTransferAndShowsNoBox) {
    testsupport::LocalServer local;
    // The handler raises SIGTERM and then stalls, so the signal arrives while the transfer is
    // blocked waiting for the reply.
    local.server.Get("/silent", [&local](const httplib::Request&, httplib::Response& res) {
        std::raise(SIGTERM);
        local.Stall();
        res.set_content("late", "text/plain");
    });
    local.Start();
    struct Case {
        const char* what;
        std::function<std::string()> transfer;  // why it ended
    };
    const Case cases[] = {
        {"kit", [&] {
             CURLMBS kit;
             kit.OptionURL(local.Url("/silent"));
             // An empty string means the transfer completed; otherwise it carries the library's
             // error text.
             return kit.Perform() == 0 ? std::string() : kit.LastErrorMessage();
         }},
        {"HTTPSocket", [&] {
             HTTPSocket socket;
             socket.Get(local.Url("/silent"), 30);
             return socket.ErrorMessage();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fwtest::Reset();
        std::string ended;
        MessageDialogButton* pressed = nullptr;
        app->onOpen = [&] {
            ended = c.transfer();
            MessageDialog box;
            box.Explanation = "Your Update Was Not Sent ...";
            pressed = box.ShowModal();
        };
        EXPECT_EQ(RuntimeRun(), 0);
        EXPECT_THAT(ended, ::testing::HasSubstr("allback"));  // libcurl: "Callback aborted", "aborted by callback"
        // ShowModal after the quit returns nullptr and records nothing.
        EXPECT_EQ(pressed, nullptr);
        EXPECT_TRUE(fwtest::ShownDialogs().empty());
        EXPECT_EQ(fwtest::QuitRequests(), (std::vector<int>{0}));
    }
}

// A closing window may play its transition in its Close event; at a quit none is left on the screen
// by then, so none plays and the program ends at once.
TEST_F(FrameworkApplication, TheQuitCommandTakesEveryWindowOffTheScreenBeforeClosingThem) {
    struct SeeingWindow : Window {
        std::vector<bool>* seen = nullptr;
        // seen points to the test's vector, which outlives both windows because RuntimeRun returns
        // only after they are closed.
        void Event_Close() override {
            for (const auto& w : OpenWindows()) seen->push_back(w->Visible());
        }
    };
    std::vector<bool> seen;
    app->onOpen = [&] {
        for (int i = 0; i < 2; ++i) {
            auto w = std::make_shared<SeeingWindow>();
            w->seen = &seen;
            w->Constructor();
            w->Show();
        }
        QuitCommand();
    };
    EXPECT_EQ(RuntimeRun(), 0);
    // Both windows seen by the first Close event, the other one by the second.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(OpenWindows().empty());
}

// Without a preset answer ShowModal returns ActionButton, and SetNextAnswer applies to the next
// call only. Every call is recorded and passed to the hook.
TEST_F(FrameworkApplication, MessageDialogRecordsAndTakesPresetAnswers) {
    MessageDialog d;
    d.Icon = 1;
    d.Message = "WARNING:";
    d.Explanation = "text";
    std::vector<std::string> hookSaw;
    fwtest::SetDialogHook([&](const fwtest::ShownDialog& s) { hookSaw.push_back(s.message); });

    EXPECT_EQ(d.ShowModal(), &d.ActionButton);  // no preset answer
    fwtest::SetNextAnswer(fwtest::Answer::Cancel);
    EXPECT_EQ(d.ShowModal(), &d.CancelButton);
    EXPECT_EQ(d.ShowModal(), &d.ActionButton);  // answers are one-shot
    fwtest::SetNextAnswer(fwtest::Answer::Alternate);
    auto parent = std::make_shared<Window>();
    parent->Constructor();
    parent->SetTitle("Parent");
    EXPECT_EQ(d.ShowModalWithin(*parent), &d.AlternateActionButton);

    // Four records: three ShowModal calls and one ShowModalWithin. Only the last carries a parent
    // title.
    const auto& shown = fwtest::ShownDialogs();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, "message");
    EXPECT_EQ(shown[0].icon, 1);
    EXPECT_EQ(shown[0].message, "WARNING:");
    EXPECT_EQ(shown[0].explanation, "text");
    EXPECT_EQ(shown[0].actionCaption, "OK");
    EXPECT_EQ(shown[0].cancelCaption, "Cancel");
    // By default the captions are OK and Cancel and the cancel button is hidden.
    EXPECT_FALSE(shown[0].cancelVisible);
    EXPECT_EQ(shown[0].parentTitle, "");
    EXPECT_EQ(shown[3].parentTitle, "Parent");
    EXPECT_EQ(hookSaw.size(), 4u);
    parent->Close();
}

// Without a preset file ShowModal returns nullptr; SetNextFile makes the next call return that
// very item. GetOpenFolderItem records an "open" dialog with its filter.
TEST_F(FrameworkApplication, FileDialogsRecordAndReturnThePresetFile) {
    SaveAsDialog save;
    save.PromptText = "Select the Save Location";
    save.SuggestedFileName = "kestrune_osx.zip";
    save.InitialDirectory = std::make_shared<FolderItem>("/tmp");
    EXPECT_EQ(save.ShowModal(), nullptr);
    auto chosen = std::make_shared<FolderItem>("/tmp/x.zip");
    fwtest::SetNextFile(chosen);
    EXPECT_EQ(save.ShowModal(), chosen);

    EXPECT_EQ(GetOpenFolderItem("ALL"), nullptr);

    const auto& shown = fwtest::ShownDialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, "save");
    EXPECT_EQ(shown[0].prompt, "Select the Save Location");
    EXPECT_EQ(shown[0].suggestedFileName, "kestrune_osx.zip");
    EXPECT_EQ(shown[0].initialDirectory, "/tmp");
    EXPECT_EQ(shown[2].kind, "open");
    EXPECT_EQ(shown[2].filter, "ALL");
}

// A known type with extensions becomes one "name (*.ext ...)" entry. A type without extensions, or
// an unknown name, leaves the list empty, which lets any file be chosen.
TEST_F(FrameworkApplication, OpenDialogFiltersByRegisteredTypeNamesWithoutRegardToCase) {
    FileType text, all;
    text.SetName("text/plain");
    text.SetExtensions(".txt;.text");
    text.ToString();
    all.SetName("All");
    all.ToString();
    struct Case {
        std::string filter;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"TEXT/PLAIN", {"text/plain (*.txt *.text)"}},
        {"ALL", {}},                  // no extensions: any file
        {"text/plain;all", {}},       // any file wins
        {"unknown", {}},              // no such type: any file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Reset per case, so the single recorded dialog belongs to this filter.
        fwtest::Reset();
        GetOpenFolderItem(c.filter);
        ASSERT_EQ(fwtest::ShownDialogs().size(), 1u);
        EXPECT_EQ(fwtest::ShownDialogs()[0].nameFilters, c.offered);
    }
}

// Beep, ShowURL and DebugLog are only recorded in the test records, not carried out.
TEST_F(FrameworkApplication, SystemServicesAreRecorded) {
    Beep();
    ShowURL("http://127.0.0.1/x");
    System::DebugLog("line");
    EXPECT_EQ(fwtest::BeepCount(), 1);
    EXPECT_EQ(fwtest::ShownURLs(), (std::vector<std::string>{"http://127.0.0.1/x"}));
    EXPECT_EQ(fwtest::SystemLog(), (std::vector<std::string>{"line"}));
}

// In a mount namespace of its own, with a Unix datagram socket as /dev/log: each entry must be there as
// one message the moment DebugLog returns, its text unchanged. Ends the process: 0 when all held.
[[noreturn]] void LogIntoAPrivateSocket(const std::vector<std::string>& entries) {
    const auto fail = [](const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::_Exit(1);
    };
    // unshare gives this process its own mount table. Making / recursively private keeps the tmpfs
    // on /dev from reaching the host, and the empty /dev leaves room to bind /dev/log.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0)
        fail("no private /dev");
    // A datagram socket keeps message boundaries, so each log call must arrive as exactly one
    // datagram.
    const int log = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    if (log < 0 || bind(log, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail("no socket");
    // 64 KiB is far above the longest entry (3000 bytes), so recv never cuts a message short.
    std::vector<char> message(1 << 16);
    for (const std::string& entry : entries) {
        System::DebugLog(entry);
        // A non-blocking recv right after DebugLog fails unless the message is already queued, so
        // a delayed or buffered send shows as a failure.
        const ssize_t n = recv(log, message.data(), message.size(), MSG_DONTWAIT);
        if (n < 0) fail("no message for \"" + entry + "\"");
        const std::string got(message.data(), static_cast<size_t>(n));
        // Only the tail is compared: the tag with this process's pid, then the entry unchanged.
        // Whatever precedes the tag is not checked.
        const std::string tail = "Kestrune[" + std::to_string(getpid()) + "]: " + entry;
        if (got.size() < tail.size() || got.compare(got.size() - tail.size(), tail.size(), tail) != 0)
            fail("sent \"" + got + "\" for \"" + entry + "\"");
    }
    // After the last entry nothing more may be queued; an extra or split message fails here.
    if (recv(log, message.data(), message.size(), MSG_DONTWAIT) >= 0) fail("a message too many");
    // _Exit ends the child without running destructors or atexit handlers.
    std::_Exit(0);
}

TEST_F(FrameworkApplication, EachLogEntryGoesToTheLogSocketAsOneMessageAtOnce) {
    // unshare and mount need root, so without it the test is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing logged or opened before
    // CR/LF pairs, a lone digit, an empty entry, a trailing newline and a 3000-byte entry check
    // that text is neither split, trimmed nor dropped.
    const std::vector<std::string> entries = {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", "2", "", "Connected\n",
                                              std::string(3000, 'x')};
    EXPECT_EXIT(LogIntoAPrivateSocket(entries), ::testing::ExitedWithCode(0), "");
}

// Drawing on the Dock item's graphics context is recorded as events. UpdateNow replaces the
// current icon, and DockItem returns the same object on every call.
TEST_F(FrameworkApplication, DockBadgeIsDrawnShownAndReset) {
    auto& dock = app->DockItem();
    auto plain = dock.CurrentIcon();
    ASSERT_NE(plain, nullptr);
    dock.GraphicsContext().DrawCautionIcon(15, 16);
    dock.UpdateNow();
    EXPECT_NE(dock.CurrentIcon(), plain);
    dock.ResetIcon();
    dock.GraphicsContext().DrawNoteIcon(15, 16);
    EXPECT_EQ(fwtest::DockEvents(), (std::vector<std::string>{"caution 15,16", "update", "reset", "note 15,16"}));
    EXPECT_EQ(&app->DockItem(), &dock);
}

}  // namespace
