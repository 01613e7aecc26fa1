// The real kestrune binary against the stand-in services, driven through its test-control seam.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "KestruneProcess.h"
#include "framework/TestSupport.h"
#include "standin/Standin.h"
#include "support/ServiceSettings.h"
#include "support/TestFolders.h"

namespace {

const std::string kAuthorise = "Authorise Kestrune to Post to Your Twitter Account";
const std::string kMain = "Update Twitter Status";
const std::string kCredentials = "TwitterAPISettings.r10";

// Generous bounds: Qt WebEngine takes its time to start on a loaded machine.
constexpr int kWebEngineMs = 90000;
constexpr int kStartMs = 30000;
constexpr int kExitMs = 30000;

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_.setAutoApprove(true);
        testsupport::WriteServiceSettings(server_.hostPort(), server_.config());
    }

    void TearDown() override {
        // On failure, what the program said on standard error helps more than anything else.
        if (!HasFailure()) return;
        for (int n = 1; n <= runs_; ++n) {
            std::string log = testsupport::ReadFile(logPath(n));
            if (log.size() > 6000) log = "..." + log.substr(log.size() - 6000);
            std::cerr << "--- kestrune run " << n << " standard error ---\n" << log << "\n";
        }
    }

    std::string logPath(int run) const { return testsupport::TestFolder() + "/kestrune-" + std::to_string(run) + ".log"; }

    bool start(e2e::KestruneProcess& process) { return process.start(logPath(++runs_)); }

    // Polls the child at a calm pace until `done` or the bound.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs) {
        return fwtest::WaitUntil(
            [&] {
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return false;
            },
            timeoutMs);
    }

    // A credentials file as the authorisation leaves it.
    void writeCredentials() {
        const standin::Config c = server_.config();
        testsupport::WriteFile(testsupport::DataFolderPath() + "/" + kCredentials,
                               c.screenName + "\n" + c.pin + "\n" + c.accessToken + "\n" + c.accessTokenSecret + "\n");
    }

    bool accessTokenExchanged() const {
        for (auto& r : server_.requests("/oauth/access_token"))
            if (r.status == 200) return true;
        return false;
    }

    // The authorisation page has done its part: the access token is exchanged and shown.
    bool authorised(e2e::KestruneProcess& kestrune) const {
        return waitFor([&] { return accessTokenExchanged(); }, kWebEngineMs) &&
               waitFor(
                   [&] {
                       auto token = kestrune.label(kAuthorise, "sttAccessToken");
                       return token && *token == server_.config().accessToken;
                   },
                   kStartMs);
    }

    standin::Server server_;
    int runs_ = 0;
};

TEST_F(EndToEnd, FirstStartAuthorisesAndTheNextStartOpensTheMainWindowWithoutTheWebEngine) {
    {
        e2e::KestruneProcess kestrune;
        ASSERT_TRUE(start(kestrune));
        ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kAuthorise); }, kStartMs));
        EXPECT_FALSE(kestrune.hasWindow(kMain));

        // Auto-approve: the authorisation page answers with the PIN page at once.
        ASSERT_TRUE(authorised(kestrune));
        EXPECT_EQ(kestrune.label(kAuthorise, "sttAccessTokenSecret"), server_.config().accessTokenSecret);
        EXPECT_EQ(kestrune.dialogs(),
                  std::vector<std::string>{"dialog\t1\tWARNING:\tAuthorisation Details Not Found ...\\rPlease "
                                           "Authorise Kestrune to Post to Twitter ..."});

        ASSERT_EQ(kestrune.command("close " + kAuthorise), "ok");
        const std::string file = testsupport::DataFolderPath() + "/" + kCredentials;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const standin::Config c = server_.config();
        EXPECT_EQ(testsupport::ReadFile(file),
                  c.screenName + "\n" + c.pin + "\n" + c.accessToken + "\n" + c.accessTokenSecret + "\n");
        EXPECT_EQ(kestrune.windows(), std::vector<std::string>{kMain});
        EXPECT_EQ(kestrune.label(kMain, "sttUserName"), "KESTRUNE_TESTER");

        ASSERT_EQ(kestrune.command("close " + kMain), "ok");
        EXPECT_EQ(kestrune.waitForExit(kExitMs), 0);
    }
    // The shared GL context that the web view needs is set up late, without Qt's complaints about it.
    const std::string firstLog = testsupport::ReadFile(logPath(1));
    for (const char* warning : {"must be set before QCoreApplication is created",
                                "Qt WebEngine seems to be initialized from a plugin"})
        EXPECT_EQ(firstLog.find(warning), std::string::npos) << warning;

    server_.clearRecords();
    e2e::KestruneProcess again;
    ASSERT_TRUE(start(again));
    ASSERT_TRUE(waitFor([&] { return again.hasWindow(kMain); }, kStartMs));
    EXPECT_EQ(again.windows(), std::vector<std::string>{kMain});
    EXPECT_EQ(again.label(kMain, "sttUserName"), "KESTRUNE_TESTER");
    EXPECT_TRUE(server_.requests("/oauth/request_token").empty());

    // The update check runs 3 s after the window opens; by then the start is long over.
    ASSERT_TRUE(waitFor([&] { return !server_.requests("/autoupdate/kestrune_osx.html").empty(); }, kStartMs));
    const std::string maps = again.mappedFiles();
    ASSERT_NE(maps.find("/bin/kestrune"), std::string::npos);
    EXPECT_EQ(maps.find("libkestrune_webview"), std::string::npos);
    EXPECT_EQ(maps.find("libQt6WebEngine"), std::string::npos);

    ASSERT_EQ(again.command("close " + kMain), "ok");
    EXPECT_EQ(again.waitForExit(kExitMs), 0);
}

// Under a Qt GUI without the setter of its global GL share context the program still starts, and its
// web view, that context made at start instead, still takes the user through the authorisation.
TEST_F(EndToEnd, WithoutQtsShareContextSetterTheWebViewStillWorks) {
    setenv("KESTRUNE_TEST_HIDE_SHARE_CONTEXT_SETTER", "1", 1);
    e2e::KestruneProcess kestrune;
    const bool started = start(kestrune);
    unsetenv("KESTRUNE_TEST_HIDE_SHARE_CONTEXT_SETTER");
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kAuthorise); }, kStartMs));
    ASSERT_TRUE(authorised(kestrune));
    ASSERT_EQ(kestrune.command("close " + kAuthorise), "ok");
    ASSERT_EQ(kestrune.command("close " + kMain), "ok");
    EXPECT_EQ(kestrune.waitForExit(kExitMs), 0);

    const std::string log = testsupport::ReadFile(logPath(1));
    EXPECT_NE(log.find("Kestrune: this Qt cannot share its GL context late, so it makes it at start"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Qt WebEngine seems to be initialized from a plugin"), std::string::npos);
}

// A Qt update that drops one of its private functions must not stop the program from loading.
TEST(ProgramBinary, NeedsNoPrivateQtGLFunctionToLoad) {
    const std::string command = "nm -D --undefined-only '" + testsupport::BuildDir() + "/bin/kestrune'";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::string symbols;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, nm)) > 0;) symbols.append(buffer, n);
    ASSERT_EQ(pclose(nm), 0) << command;
    ASSERT_NE(symbols.find("QApplication"), std::string::npos) << "no symbol table read";
    EXPECT_EQ(symbols.find("qt_gl_"), std::string::npos) << symbols;
}

TEST_F(EndToEnd, PostsReachTheStandInSignedWithAndWithoutAPicture) {
    writeCredentials();
    e2e::KestruneProcess kestrune;
    ASSERT_TRUE(start(kestrune));
    ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kMain); }, kStartMs));

    ASSERT_EQ(kestrune.command("set-text " + kMain + "|txtMessage|Hello from the end-to-end test"), "ok");
    ASSERT_EQ(kestrune.command("push Tweeting:  110 Characters Remaining|PushButton1"), "ok");
    ASSERT_TRUE(waitFor([&] { return server_.statuses().size() == 1; }, kStartMs));
    EXPECT_EQ(server_.statuses()[0], "Hello from the end-to-end test - [via Kestrune]");
    auto posted = server_.requests("/statuses/update.xml");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].signatureValid) << posted[0].verdict;

    // A picture: the open dialog hands over the project's own picture.
    const std::string picture = testsupport::BuildDir() + "/share/kestrune/as_vert.png";
    ASSERT_TRUE(std::filesystem::exists(picture)) << picture;
    ASSERT_TRUE(kestrune.hasWindow(kMain));
    ASSERT_EQ(kestrune.command("next-file " + std::filesystem::canonical(picture).string()), "ok");
    ASSERT_EQ(kestrune.command("push " + kMain + "|pbPic"), "ok");
    EXPECT_EQ(kestrune.label(kMain, "sttPicPath"), std::filesystem::canonical(picture).string());
    ASSERT_EQ(kestrune.command("set-text " + kMain + "|txtMessage|With a picture"), "ok");
    ASSERT_EQ(kestrune.command("push Tweeting:  126 Characters Remaining|PushButton1"), "ok");
    ASSERT_TRUE(waitFor([&] { return server_.statuses().size() == 2; }, kStartMs));
    EXPECT_EQ(server_.statuses()[1], "With a picture - [via Kestrune] http://twitpic.com/abc");
    auto uploads = server_.requests("/2/upload.json");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].verdict, "ok");
    EXPECT_TRUE(server_.requests("/statuses/update.xml").back().signatureValid);

    ASSERT_EQ(kestrune.command("close " + kMain), "ok");
    EXPECT_EQ(kestrune.waitForExit(kExitMs), 0);
}

TEST_F(EndToEnd, TheUpdateOfferAppearsAsADialogAndTheQuitCommandEndsTheProgramWithZero) {
    writeCredentials();
    e2e::KestruneProcess kestrune;
    ASSERT_TRUE(start(kestrune));
    ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kMain); }, kStartMs));

    // The stand-in names 1.1.0, newer than the program's 1.0.0: the offer, then (accepted by default)
    // the save dialog, which answers "cancelled".
    ASSERT_TRUE(waitFor([&] { kestrune.drain(0); return kestrune.dialogs().size() >= 2; }, kStartMs));
    const standin::Config c = server_.config();
    EXPECT_EQ(kestrune.dialogs()[0], "dialog\t2\tVersion Available:  " + c.updateVersion + "\t" + c.updateName +
                                         "\\nVersion: " + c.updateVersion + "\\n\\n" + c.updateDescription);
    EXPECT_EQ(kestrune.dialogs()[1], "file-dialog\tsave\tSelect the Save Location");
    EXPECT_TRUE(server_.requests("/downloads/" + c.archiveName).empty());

    ASSERT_EQ(kestrune.command("menu FileQuit"), "ok");
    EXPECT_EQ(kestrune.waitForExit(kExitMs), 0);
}

// Quit with the web view open: the windows go at once and the program ends soon after, Qt WebEngine's
// own shutdown included.
TEST_F(EndToEnd, QuitWithTheAuthorisationWindowOpenEndsTheProgramPromptly) {
    e2e::KestruneProcess kestrune;
    ASSERT_TRUE(start(kestrune));
    ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kAuthorise); }, kStartMs));
    ASSERT_TRUE(authorised(kestrune));
    ASSERT_EQ(kestrune.command("menu FileQuit"), "ok");
    EXPECT_EQ(kestrune.waitForExit(5000), 0);
}

// Every way out of a run lets the web view's profile and then the Qt application go before main
// returns, so no thread of Qt WebEngine or of the accessibility bridge runs on into the static
// destructors; the program reports each end as it happens.
enum class WayOut { ClosingTheWindows, TheQuitCommand, Sigterm, AFailedStart, AnUnhandledException };

class OrderlyEnd : public EndToEnd, public ::testing::WithParamInterface<WayOut> {};

TEST_P(OrderlyEnd, TheWebProfileGoesThenTheApplicationThenTheProgramEnds) {
    const WayOut way = GetParam();
    // A cache file that is a folder fails the set-up, which quits; start-up still opens the
    // authorisation window. A credentials file that is a folder can't be read: an exception no code
    // catches, whose default handling ends the run with 1.
    if (way == WayOut::AFailedStart)
        std::filesystem::create_directories(testsupport::DataFolderPath() + "/Kestrune_Cache.r10");
    if (way == WayOut::AnUnhandledException)
        std::filesystem::create_directories(testsupport::DataFolderPath() + "/" + kCredentials);
    e2e::KestruneProcess kestrune;
    ASSERT_TRUE(start(kestrune));

    switch (way) {
    case WayOut::AFailedStart:
    case WayOut::AnUnhandledException:
        break;
    default:
        ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kAuthorise); }, kStartMs));
        ASSERT_TRUE(authorised(kestrune));
    }
    switch (way) {
    case WayOut::ClosingTheWindows:
        ASSERT_EQ(kestrune.command("close " + kAuthorise), "ok");
        ASSERT_EQ(kestrune.command("close " + kMain), "ok");
        break;
    case WayOut::TheQuitCommand: ASSERT_EQ(kestrune.command("menu FileQuit"), "ok"); break;
    case WayOut::Sigterm: ASSERT_TRUE(kestrune.sendSignal(SIGTERM)); break;
    default: break;
    }

    if (way == WayOut::AnUnhandledException) {
        EXPECT_EQ(kestrune.waitForExit(kExitMs), 1);
        EXPECT_EQ(kestrune.destroyed(), std::vector<std::string>{"application"});
        return;
    }
    EXPECT_EQ(kestrune.waitForExit(kExitMs), 0);
    EXPECT_EQ(kestrune.destroyed(), (std::vector<std::string>{"web profile", "application"}));
}

const char* nameOf(WayOut way) {
    const char* const names[] = {"ClosingTheWindows", "TheQuitCommand", "Sigterm", "AFailedStart",
                                 "AnUnhandledException"};
    return names[static_cast<int>(way)];
}
void PrintTo(WayOut way, std::ostream* out) { *out << nameOf(way); }
std::string wayOutName(const ::testing::TestParamInfo<WayOut>& info) { return nameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(EveryWayOut, OrderlyEnd,
                         ::testing::Values(WayOut::ClosingTheWindows, WayOut::TheQuitCommand, WayOut::Sigterm,
                                           WayOut::AFailedStart, WayOut::AnUnhandledException),
                         wayOutName);

TEST_F(EndToEnd, SigtermMidDownloadEndsTheProgramAndKeepsThePreviousFile) {
    server_.setMode(standin::Mode::Trickle, "/downloads/");
    writeCredentials();
    const std::string folder = testsupport::TestFolder() + "/downloads";
    const std::string previous = "last year's update";
    const std::string chosen = testsupport::WriteFile(folder + "/kestrune_osx.zip", previous);
    e2e::KestruneProcess kestrune;
    ASSERT_TRUE(start(kestrune));
    ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kMain); }, kStartMs));
    // The update check's offer is accepted by default; the save dialog then hands over the chosen file.
    ASSERT_EQ(kestrune.command("next-file " + chosen), "ok");
    ASSERT_TRUE(waitFor(
        [&] {
            auto progress = kestrune.label("Downloading ...", "stProgress");
            return progress && !progress->empty();
        },
        kStartMs));
    EXPECT_EQ(testsupport::FolderEntries(folder).size(), 2u) << "the download goes to a file of its own";
    EXPECT_EQ(testsupport::ReadFile(chosen), previous);

    ASSERT_TRUE(kestrune.sendSignal(SIGTERM));
    EXPECT_EQ(kestrune.waitForExit(kExitMs), 0);
    EXPECT_EQ(testsupport::FolderEntries(folder), std::vector<std::string>{"kestrune_osx.zip"});
    EXPECT_EQ(testsupport::ReadFile(chosen), previous);
}

// SIGTERM while a post waits on a service that never answers: the transfer ends at once, no box tells of
// it, and the program quits as its quit command does.
TEST_F(EndToEnd, SigtermMidPostEndsTheProgramWithoutABox) {
    standin::Config config = server_.config();
    config.updateVersion = "0.1.0";  // no update offer: the only box could be the failed post's
    server_.setConfig(config);
    server_.setMode(standin::Mode::Stall, "/statuses/update.xml");
    writeCredentials();
    e2e::KestruneProcess kestrune;
    ASSERT_TRUE(start(kestrune));
    ASSERT_TRUE(waitFor([&] { return kestrune.hasWindow(kMain); }, kStartMs));
    ASSERT_EQ(kestrune.command("set-text " + kMain + "|txtMessage|Hello"), "ok");
    // The answer comes when the post has ended; the stand-in shows when it has begun.
    kestrune.command("push Tweeting:  135 Characters Remaining|PushButton1", 0);
    ASSERT_TRUE(waitFor([&] { return server_.requests("/statuses/update.xml").size() == 1; }, kStartMs));

    ASSERT_TRUE(kestrune.sendSignal(SIGTERM));
    // Well inside the 30 s after which the stalled transfer would end by itself.
    EXPECT_EQ(kestrune.waitForExit(15000), 0);
    EXPECT_TRUE(kestrune.dialogs().empty()) << kestrune.dialogs()[0];
}

// Started with SIGHUP ignored (nohup, a shell's background job), the program outlives its terminal;
// SIGTERM still quits it.
TEST_F(EndToEnd, ASignalIgnoredAtStartStaysIgnored) {
    writeCredentials();
    e2e::KestruneProcess kestrune;
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &previous), 0);
    const bool started = start(kestrune);
    sigaction(SIGHUP, &previous, nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(kestrune.command("ping", kStartMs), "pong");

    ASSERT_TRUE(kestrune.sendSignal(SIGHUP));
    // A quit would end the loop at the latest before the second command is read.
    EXPECT_EQ(kestrune.command("ping"), "pong");
    EXPECT_EQ(kestrune.command("ping"), "pong");
    ASSERT_TRUE(kestrune.sendSignal(SIGTERM));
    EXPECT_EQ(kestrune.waitForExit(kExitMs), 0);
}

TEST_F(EndToEnd, UnknownCommandsAreRefused) {
    writeCredentials();
    e2e::KestruneProcess kestrune;
    ASSERT_TRUE(start(kestrune));
    EXPECT_EQ(kestrune.command("ping", kStartMs), "pong");
    EXPECT_EQ(kestrune.command("fly away"), "error unknown command");
    EXPECT_EQ(kestrune.command("push No Such Window|PushButton1"), "error no window titled No Such Window");
}

}  // namespace
