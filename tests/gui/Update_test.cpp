// The update check, the offer, the download with its progress window, against the stand-in.
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MainFlowFixture.h"
#include "support/LocalServer.h"
#include "framework/Files.h"
#include "framework/Text.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mProgramInfo.h"
#include "support/MessageBoxLines.h"
#include "testing/UserInput.h"
#include "update/cAutoUpdate.h"
#include "update/wAutoUpdate.h"

using mainflow::DialogsOfKind;

namespace {

// A checker that notes what its events did to the progress window.
class ProbeUpdate : public cAutoUpdate {
public:
    using cAutoUpdate::fParseKey;

    // One snapshot per progress event: the bar's value and maximum and the progress line. Each is
    // taken after the base class has updated the window for that event.
    struct Step {
        int64_t value, maximum;
        std::string line;
    };
    std::vector<Step> steps;
    int completions = 0;
    std::vector<int> errors;

    // The base handler runs first, so the snapshot shows what this event set. ImplicitWindow must
    // still find an open progress window at this point.
    void Event_ReceiveProgress(int64_t received, int64_t total, const std::string& data) override {
        cAutoUpdate::Event_ReceiveProgress(received, total, data);
        auto w = ImplicitWindow<wAutoUpdate>();
        steps.push_back({w->pbDownload().Value(), w->pbDownload().Maximum(), w->stProgress().Text()});
    }
    // The count goes up before the base handler runs, so it is recorded whatever that handler then
    // does to the window.
    void Event_DownloadComplete(const std::string& url, int status, const InternetHeaders& headers,
                                const std::shared_ptr<FolderItem>& file) override {
        ++completions;
        cAutoUpdate::Event_DownloadComplete(url, status, headers, file);
    }
    // Codes are kept in arrival order. The tests expect exactly one code per failed download and
    // none after a cancel.
    void Event_Error(int code) override {
        errors.push_back(code);
        cAutoUpdate::Event_Error(code);
    }
};

// The lines are joined with carriage returns, and the text ends with MakerInfo::kSupportForum. The
// tests use this exact text appearing as their sign that a download finished and was accepted.
std::string InstallationText() {
    const std::string cr = "\r";
    return "SOFTWARE UPDATE ..." + cr + cr + "Thank-you for Choosing Kestrune from Dravonel." + cr + cr +
           "To Install the Update, Please Read the Following:" + cr + cr +
           "1. Extract the Program Folder from the Compressed Download" + cr +
           "2. Drag the Kestrune Application FROM the Download Folder ..." + cr +
           "3. Drop the Application INTO your EXISTING Program Folder" + cr + cr + "Support Forum:  " +
           MakerInfo::kSupportForum;
}

// Only a "message" dialog headed "INFORMATION:" whose whole explanation equals the text counts.
// Error dialogs and partial matches do not.
bool InstallationTextShown() {
    for (const auto& d : DialogsOfKind("message"))
        if (d.message == "INFORMATION:" && d.explanation == InstallationText()) return true;
    return false;
}

class UpdateTest : public mainflow::MainFlowTest {
protected:
    // This is the page path requested for the name "kestrune_osx"; the tests count requests to it.
    static constexpr const char* kPage = "/autoupdate/kestrune_osx.html";

    // The page offers 1.1.0 while the program reports 1.0.9, so by default every check finds an
    // update to offer.
    void SetUp() override { Start("1.1.0", 1, 0, 9); }
    void TearDown() override {
        // Sets the total-time cap, which some tests lower, back to 0 before the shared teardown
        // runs.
        curlbase::SetTotalSecondsCapForTesting(0);
        MainFlowTest::TearDown();
    }

    // The version is set after StartWith, and the parent window is shown before fwtest::Reset.
    // This keeps dialogs and counters from start-up out of what the test checks.
    void Start(const std::string& pageVersion, int major, int minor, int bug) {
        standin::Config config;
        config.updateVersion = pageVersion;
        StartWith(config);
        app->SetVersion(major, minor, bug);
        parent = std::make_shared<Window>();
        parent->Constructor();
        parent->SetTitle("Update Parent");
        parent->Show();
        fwtest::Reset();
    }

    // Reads the server's whole config, changes one field and writes it back, so every other field
    // keeps its value.
    void SetPageVersion(const std::string& version) {
        auto config = server->config();
        config.updateVersion = version;
        server->setConfig(config);
    }

    void SetUpdateUrl(const std::string& url) {
        auto config = server->config();
        config.updateUrl = url;
        server->setConfig(config);
    }

    // Only the Desktop folder is created. The file item just names a path there, and the file
    // itself does not exist until something writes it.
    std::shared_ptr<FolderItem> Target() {
        std::filesystem::create_directories(Desktop());
        return std::make_shared<FolderItem>(Desktop() + "/kestrune_osx.zip");
    }
    static std::string Desktop() { return testsupport::TestFolder() + "/home/Desktop"; }

    // A file the user already has at the chosen path.
    std::shared_ptr<FolderItem> PreviousFile() {
        // Puts kPrevious at the target path, so a test can tell whether a failed or cancelled
        // download touched it.
        auto file = Target();
        testsupport::WriteFile(file->NativePath(), kPrevious);
        return file;
    }
    static constexpr const char* kPrevious = "the update downloaded last year";

    // The chosen file holds what it held before, untouched, and nothing else is left beside it.
    void ExpectPreviousFileKept(const FolderItem& file) {
        // An empty type shows nothing retyped the file. The single-entry listing shows that no
        // partial or temporary file was left beside it.
        EXPECT_EQ(kPrevious, testsupport::ReadFile(file.NativePath()));
        EXPECT_EQ("", file.MacType());
        EXPECT_EQ(std::vector<std::string>{"kestrune_osx.zip"}, testsupport::FolderEntries(Desktop()));
    }

    // Accepts the offer and the save dialog with `file`, then runs the check.
    std::shared_ptr<ProbeUpdate> AcceptInto(std::shared_ptr<FolderItem> file) {
        // The answers are queued before the check runs: Action accepts the offer, then the save
        // dialog returns file.
        fwtest::SetNextAnswer(fwtest::Answer::Action);
        fwtest::SetNextFile(std::move(file));
        // The probe is returned because the download goes on after sCheckVersion returns. Callers
        // wait on its counters with WaitUntil.
        auto probe = std::make_shared<ProbeUpdate>();
        probe->sCheckVersion(*parent, "kestrune_osx");
        return probe;
    }

    // Counts the server requests whose path starts with "/downloads/". This shows that a declined
    // or blocked offer fetched nothing.
    size_t DownloadRequests() const {
        size_t n = 0;
        for (const auto& r : server->requests())
            if (r.path.rfind("/downloads/", 0) == 0) ++n;
        return n;
    }

    // parent is the shown window passed to every check. Its title "Update Parent" identifies it as
    // the save dialog's parent.
    std::shared_ptr<Window> parent;
};

// Bytes are divided by 1048576 and rounded to two places, with trailing zeros dropped. For
// example, 1000000 gives 0.954, so "0.95"; 1572864 gives "1.5"; 10485759 is just under 10 and
// rounds to "10"; 5253 gives 0.005, so "0.01".
TEST(UpdateText, MegabyteLine) {
    struct Case {
        int64_t bytes;
        std::string megabytes;
    };
    const Case cases[] = {{1000000, "0.95"}, {1048576, "1"}, {1572864, "1.5"}, {5000000, "4.77"},
                          {10485759, "10"},  {5253, "0.01"},  {0, "0"}};
    for (const auto& c : cases) {
        // Each size is tried both as received and as total, so both halves of the line must format
        // the same way.
        EXPECT_EQ(c.megabytes + " MB of 0 MB", cAutoUpdate::MegabyteLine(c.bytes, 0)) << c.bytes;
        EXPECT_EQ("0 MB of " + c.megabytes + " MB", cAutoUpdate::MegabyteLine(0, c.bytes)) << c.bytes;
    }
    EXPECT_EQ("4.77 MB of 10 MB", cAutoUpdate::MegabyteLine(5000000, 10485759));
}

// The parts are compared as numbers, with missing parts counting as zero: "1.2" and "1.2.0" are
// equal, and "0010" beats "9". Empty or lettered text, empty parts, spaces, signs, a trailing
// newline and an eleven-digit part are never newer.
TEST(UpdateText, VersionsCompareAsNumbers) {
    struct Case {
        std::string offered, current;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.10", "1.2.9", true},  {"2.0", "1.9.9", true},     {"1.0.1", "1.0", true},
        {"1.2.9", "1.2.9", false},  {"1.2.9", "1.2.10", false}, {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},    {"0010", "9", true},        {"", "1.0.0", false},
        {"abc", "1.0.0", false},    {"2.0b", "1.0", false},     {"2..0", "1.0", false},
        {"2.0.", "1.0", false},     {".2", "1.0", false},       {" 2.0", "1.0", false},
        {"+2", "1", false},         {"-1", "0", false},         {"99999999999", "1", false},
        {"2.0\n", "1.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.newer, cAutoUpdate::IsNewerVersion(c.offered, c.current)) << c.offered << " vs " << c.current;
}

// The value is taken from the first opening tag to the first closing tag after it, and returned
// raw, with spaces, entities, line breaks and multi-byte text kept. A missing, reversed, empty or
// upper-case tag gives "".
TEST(UpdateText, ParseKeyTakesTheTextBetweenTheFirstTags) {
    ProbeUpdate probe;
    struct Case {
        std::string page, value;
    };
    const Case cases[] = {
        {"<version>1.0.7</version>", "1.0.7"},
        {"<p><version>2.0</version><version>3.0</version></p>", "2.0"},
        {"<version> 1.0 </version>", " 1.0 "},
        {"<version>a\r\nb</version>", "a\r\nb"},
        {"<version>&amp;</version>", "&amp;"},
        {"\xC3\xA9\xC3\xA9<version>\xC3\xA9x</version>", "\xC3\xA9x"},
        {"", ""},
        {"<version>1.0", ""},
        {"1.0</version>", ""},
        {"</version>1.0<version>", ""},
        {"<version></version>", ""},
        {"<VERSION>1.0</VERSION>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, probe.fParseKey("version", c.page)) << c.page;
}

TEST(UpdateText, OnlyHttpAddressesAreDownloaded) {
    struct Case {
        std::string url;
        bool usable;
    };
    const Case cases[] = {
        {"http://example.com/a.zip", true}, {"https://example.com/a.zip", true}, {"HTTPS://example.com/a", true},
        {"file:///etc/passwd", false},      {"gopher://127.0.0.1:25/x", false},  {"ftp://example.com/a", false},
        {"", false},                        {" http://example.com/a", false},    {"http:/example.com", false},
        {"httpx://example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.usable, cAutoUpdate::IsDownloadAddress(c.url)) << c.url;
}

// The page address is built from the host and port of the server the fixture started, plus the
// update page path.
TEST_F(UpdateTest, PageAddressUsesTheUpdatesHost) {
    EXPECT_EQ("http://" + server->hostPort() + "/autoupdate/kestrune_osx.html",
              cAutoUpdate::UpdatePageURL("kestrune_osx"));
}

// Each value is equal to, older than or not a valid version against 1.0.9 ("1.1-beta" is higher
// but invalid). Each must cause one page request and no dialog, and no progress window may open.
TEST_F(UpdateTest, NothingNewerShowsNothing) {
    // Program 1.0.9.
    for (std::string version : {"", "1.0.9", "1.0.8", "0.9.99", "1.0.9.0", "1.1-beta", "newest"}) {
        SetPageVersion(version);
        server->clearRecords();
        mCodebaseStd::sCheckForUpdates(*parent);
        EXPECT_EQ(1u, server->requests(kPage).size()) << version;
        EXPECT_TRUE(fwtest::ShownDialogs().empty()) << version;
    }
    EXPECT_EQ(0, testsupport::CountOpen<wAutoUpdate>());
}

// The page's texts can't make the box read like another message: no line of their own, no reversed
// text, no wall of text.
TEST_F(UpdateTest, OfferShowsThePagesTextsCleanedAndCut) {
    // In the name, CR LF turns into two spaces and the multi-byte sequence before "cba" into one.
    // The 600-character description is cut to 499 characters plus a three-byte ending.
    app->SetVersion(1, 9, 9);
    SetPageVersion("2.0");
    auto page = server->config();
    page.updateName = "Kestrune 2.0\r\nVersion: 9.9\xE2\x80\xAE" "cba";
    page.updateDescription = std::string(600, 'd');
    server->setConfig(page);
    mCodebaseStd::sCheckForUpdates(*parent);

    ASSERT_FALSE(fwtest::ShownDialogs().empty());
    EXPECT_EQ("Kestrune 2.0  Version: 9.9 cba" + EndOfLine + "Version: 2.0" + EndOfLine + EndOfLine +
                  std::string(499, 'd') + "\xE2\x80\xA6",
              fwtest::ShownDialogs()[0].explanation);
}

// The version too: one the check takes for newer may still be too long for the box.
TEST_F(UpdateTest, OfferCutsALongVersionLikeItsOtherTexts) {
    // The version is 601 characters long ("2" plus 300 ".0" parts) and still newer than 1.9.9. It
    // is cut to 499 characters plus the three-byte ending in both the heading and the explanation,
    // while the short name and description stay whole.
    app->SetVersion(1, 9, 9);
    std::string version = "2";
    for (int i = 0; i < 300; ++i) version += ".0";
    SetPageVersion(version);
    mCodebaseStd::sCheckForUpdates(*parent);

    ASSERT_FALSE(fwtest::ShownDialogs().empty());
    const auto& offer = fwtest::ShownDialogs()[0];
    const std::string shown = version.substr(0, 499) + "\xE2\x80\xA6";
    EXPECT_EQ("Version Available:  " + shown, offer.message);
    EXPECT_EQ(server->config().updateName + EndOfLine + "Version: " + shown + EndOfLine + EndOfLine +
                  server->config().updateDescription,
              offer.explanation);
}

TEST_F(UpdateTest, OfferShowsItsExactFields) {
    app->SetVersion(1, 9, 9);
    SetPageVersion("2.0");
    // The page's name and description are shown as they are written, markup and all.
    auto page = server->config();
    page.updateName = "<h1>Kestrune 2.0</h1>";
    page.updateDescription = "<a href=\"http://127.0.0.1/\">Notes</a> <img src=\"/etc/hostname\">";
    server->setConfig(page);
    fwtest::ShowMessageBoxes(true);
    // The hook runs while the box is on screen, so pressing Escape there answers it as a user
    // would.
    fwtest::SetDialogHook([](const fwtest::ShownDialog&) { fwtest::PressKey(fwtest::Key::Escape); });

    mCodebaseStd::sCheckForUpdates(*parent);

    const auto config = server->config();
    ASSERT_EQ(1u, fwtest::ShownDialogs().size());
    const auto& offer = fwtest::ShownDialogs()[0];
    // The explanation is the name, an end of line, "Version: " with the version, a blank line,
    // then the description. "Download Now" is the default button and Cancel is visible.
    EXPECT_EQ("message", offer.kind);
    EXPECT_EQ(2, offer.icon);
    EXPECT_EQ("Version Available:  2.0", offer.message);
    EXPECT_EQ(config.updateName + EndOfLine + "Version: 2.0" + EndOfLine + EndOfLine + config.updateDescription,
              offer.explanation);
    EXPECT_EQ("Download Now", offer.actionCaption);
    EXPECT_TRUE(offer.cancelVisible);
    EXPECT_EQ("Cancel", offer.cancelCaption);
    EXPECT_EQ("", offer.parentTitle) << "the offer is modal for the application, not a sheet";
    testsupport::ExpectShownLineForLine(offer);
    EXPECT_EQ(2, offer.box.icon);
    EXPECT_EQ((std::vector<std::string>{"Download Now", "Cancel"}), offer.box.buttons);
    EXPECT_EQ("Download Now", offer.box.defaultButton);
    // Escape in the offer cancels it, which starts nothing.
    EXPECT_EQ(0, testsupport::CountOpen<wAutoUpdate>());
    EXPECT_EQ(0u, DownloadRequests());
}

// The offer opens by itself while the user may be typing: for its first second keys and clicks do
// nothing, and its buttons show it.
TEST_F(UpdateTest, TheOfferIgnoresKeysAndClicksForItsFirstSecond) {
    // A newer version is offered so the box appears, then every kind of input is tried while it is
    // fresh.
    app->SetVersion(1, 9, 9);
    SetPageVersion("2.0");
    fwtest::ShowMessageBoxes(true);
    fwtest::SetUnpromptedBoxHold(std::nullopt);
    fwtest::MessageBoxView atFirst, afterInput;
    std::chrono::steady_clock::duration untilEnabled{};
    const auto start = std::chrono::steady_clock::now();
    // When the box appears, the hook takes one snapshot, sends keys, a click and typing, and takes
    // another. It then waits up to 10000 ms for the buttons to enable and records the time since
    // start, which was taken before the check. Escape then cancels the offer.
    fwtest::SetDialogHook([&](const fwtest::ShownDialog&) {
        atFirst = fwtest::OpenMessageBox();
        fwtest::PressKey(fwtest::Key::Return);
        fwtest::PressKey(fwtest::Key::Escape);
        fwtest::ClickMessageBoxButton("Download Now");
        fwtest::TypeKeys("a sentence ");
        fwtest::PressKey(fwtest::Key::Tab);
        fwtest::PressKey(fwtest::Key::Space);
        afterInput = fwtest::OpenMessageBox();
        ASSERT_TRUE(fwtest::WaitUntil([] { return fwtest::OpenMessageBox().buttonsEnabled; }, 10000));
        untilEnabled = std::chrono::steady_clock::now() - start;
        fwtest::PressKey(fwtest::Key::Escape);
    });

    mCodebaseStd::sCheckForUpdates(*parent);

    EXPECT_TRUE(atFirst.shown);
    EXPECT_FALSE(atFirst.buttonsEnabled);
    EXPECT_TRUE(afterInput.shown) << "input answered the offer in its first second";
    EXPECT_FALSE(afterInput.buttonsEnabled);
    EXPECT_GE(untilEnabled, std::chrono::seconds(1));
    // No save dialog and no download request show that none of the early input accepted the offer.
    EXPECT_TRUE(DialogsOfKind("save").empty());
    EXPECT_EQ(0u, DownloadRequests());
}

// Compared as numbers, 1.2.10 is newer than 1.2.9; the Cancel answer declines the offer so nothing
// is downloaded.
TEST_F(UpdateTest, LaterPatchNumberIsOffered) {
    app->SetVersion(1, 2, 9);
    SetPageVersion("1.2.10");
    fwtest::SetNextAnswer(fwtest::Answer::Cancel);
    mCodebaseStd::sCheckForUpdates(*parent);
    auto shown = DialogsOfKind("message");
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("Version Available:  1.2.10", shown[0].message);
}

// Action accepts the offer but no file is queued, so the save dialog ends without a choice. Its
// prompt, suggested name, Desktop folder and parent are checked, then 300 ms of events show that
// nothing starts.
TEST_F(UpdateTest, CancelledSaveDialogStartsNothing) {
    fwtest::SetNextAnswer(fwtest::Answer::Action);

    mCodebaseStd::sCheckForUpdates(*parent);

    auto saves = DialogsOfKind("save");
    ASSERT_EQ(1u, saves.size());
    EXPECT_EQ("Select the Save Location", saves[0].prompt);
    EXPECT_EQ("kestrune_osx.zip", saves[0].suggestedFileName);
    EXPECT_EQ(SpecialFolder::Desktop()->NativePath(), saves[0].initialDirectory);
    EXPECT_EQ("Update Parent", saves[0].parentTitle);
    fwtest::ProcessEvents(300);
    EXPECT_EQ(0, testsupport::CountOpen<wAutoUpdate>());
    EXPECT_EQ(0u, DownloadRequests());
}

TEST_F(UpdateTest, UnreachableServerEndsWithoutADialog) {
    // Refused connections end the check without any dialog.
    server->setMode(standin::Mode::Refuse);
    mCodebaseStd::sCheckForUpdates(*parent);
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}

TEST_F(UpdateTest, SilentServerEndsWithoutADialog) {
    // The server accepts the request but never answers; the request is still counted once.
    server->setMode(standin::Mode::Stall);
    mCodebaseStd::sCheckForUpdates(*parent);  // returns: the 5-second time-out bounds it
    EXPECT_EQ(1u, server->requests(kPage).size());
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}

// The total-time cap is lowered to 1 second so the trickled page is cut off quickly, while the
// oversized page must be stopped by a size bound. Both must end with no dialog.
TEST_F(UpdateTest, TrickledOrOversizedPageEndsTheCheck) {
    curlbase::SetTotalSecondsCapForTesting(1);
    for (standin::Mode mode : {standin::Mode::Trickle, standin::Mode::Oversized}) {
        SCOPED_TRACE(mode == standin::Mode::Trickle ? "trickle" : "oversized");
        // The mode applies only to paths under "/autoupdate/".
        server->setMode(mode, "/autoupdate/");
        const auto start = std::chrono::steady_clock::now();
        mCodebaseStd::sCheckForUpdates(*parent);
        // Generous: without the bounds the trickle runs for hours and the page fills memory.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(fwtest::ShownDialogs().empty());
    }
}

TEST_F(UpdateTest, OnlyAWholePageOfASuccessfulReplyIsRead) {
    // Every reply carries the whole page naming a newer version; only a whole 2xx one may offer it.
    const std::string page = "<version>2.0</version><url>" + server->downloadUrl() +
                             "</url><name>Kestrune 2.0</name><description>New</description>";
    using Reply = std::function<void(httplib::Response&)>;
    struct Case {
        const char* what;
        Reply reply;
        bool offered;
    };
    // whole(status) returns a handler that sends the full page with the given status. The page is
    // captured by reference and lives for the whole test.
    auto whole = [&](int status) {
        return [&page, status](httplib::Response& res) {
            res.status = status;
            res.set_content(page, "text/html");
        };
    };
    const std::vector<Case> cases = {
        {"200", whole(200), true},
        {"404", whole(404), false},
        {"500", whole(500), false},
        {"302", whole(302), false},
        // The whole page, then the connection drops before the announced end.
        {"cut",
         [&](httplib::Response& res) {
             // The reply announces 100 bytes more than it sends. It writes the page once, at
             // offset 0, then returns false, so the body is shorter than its stated length.
             res.set_content_provider(page.size() + 100, "text/html", [&](size_t offset, size_t, httplib::DataSink& sink) {
                 return offset == 0 && sink.write(page.data(), page.size());
             });
         },
         false},
        // The whole page, then a byte now and then until the total time limit ends the fetch.
        {"timed out",
         [&](httplib::Response& res) {
             // A chunked reply has no stated length. After the page, one space follows every 100
             // ms for up to 100 more bytes, about 10 seconds, which is well past the 1-second cap
             // set below.
             res.set_chunked_content_provider("text/html", [&](size_t offset, httplib::DataSink& sink) {
                 if (offset == 0) return sink.write(page.data(), page.size());
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                 return offset < page.size() + 100 && sink.write(" ", 1);
             });
         },
         false},
    };
    // The server's handler runs on its own thread, so the current reply is swapped under m between
    // cases.
    std::mutex m;
    Reply current;
    testsupport::LocalServer local;
    local.server.Get("/autoupdate/kestrune_osx.html", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        current(res);
    });
    local.Start();
    // The service settings now point at the local server, with the rest of the config kept. The
    // reload makes the next check request its page there.
    testsupport::WriteServiceSettings(local.HostPort(), server->config());
    AppSettings::Reload();
    curlbase::SetTotalSecondsCapForTesting(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(m);
            current = c.reply;
        }
        // Cancel answers the offer if one appears, so no case downloads anything. The number of
        // message dialogs shows whether an offer was made.
        fwtest::SetNextAnswer(fwtest::Answer::Cancel);
        mCodebaseStd::sCheckForUpdates(*parent);
        EXPECT_EQ(c.offered ? 1u : 0u, DialogsOfKind("message").size());
        fwtest::Reset();
    }
}

TEST_F(UpdateTest, OtherSchemesAreNeitherOfferedNorFetched) {
    // This local file is what a file address would read. The target staying absent afterwards
    // shows that nothing was copied.
    const std::string local = testsupport::TestFolder() + "/secret.txt";
    testsupport::WriteFile(local, "not for the download");
    for (const std::string& url : {"file://" + local, "gopher://" + server->hostPort() + "/1x"}) {
        SCOPED_TRACE(url);
        SetUpdateUrl(url);
        auto file = Target();
        AcceptInto(file);
        // 200 ms of events gives any transfer that did start time to show itself.
        fwtest::ProcessEvents(200);
        EXPECT_TRUE(fwtest::ShownDialogs().empty());
        EXPECT_EQ(0, testsupport::CountOpen<wAutoUpdate>());
        EXPECT_FALSE(file->Exists());
        fwtest::Reset();
    }
}

TEST_F(UpdateTest, AcceptedOfferDownloadsIntoTheChosenFile) {
    auto file = Target();
    auto probe = AcceptInto(file);

    auto window = ImplicitWindow<wAutoUpdate>();
    ASSERT_TRUE(window);
    EXPECT_EQ(server->config().updateName, window->stTitle().Text());
    // The test drops its own reference before waiting, since the window is expected to be closed
    // when the download ends.
    window.reset();

    ASSERT_TRUE(fwtest::WaitUntil([] { return InstallationTextShown(); }, 30000));
    const std::string archive = server->config().archive;
    EXPECT_EQ(archive, testsupport::ReadFile(file->NativePath()));
    EXPECT_EQ(0, testsupport::CountOpen<wAutoUpdate>());
    EXPECT_EQ(1, probe->completions);
    EXPECT_TRUE(probe->errors.empty());

    ASSERT_FALSE(probe->steps.empty());
    int64_t previous = 0;
    // The bar's value never goes down, its maximum stays at the archive size, and every line
    // equals MegabyteLine of the bar's own numbers.
    for (const auto& step : probe->steps) {
        EXPECT_GE(step.value, previous);
        EXPECT_EQ(static_cast<int64_t>(archive.size()), step.maximum);
        EXPECT_EQ(cAutoUpdate::MegabyteLine(step.value, step.maximum), step.line);
        previous = step.value;
    }
    EXPECT_EQ(static_cast<int64_t>(archive.size()), probe->steps.back().value);
    // 262144 bytes divided by 1048576 is 0.25, and the last step must report the whole archive.
    EXPECT_EQ("0.25 MB of 0.25 MB", probe->steps.back().line);  // 256 KiB

    // Type and creator travel as extended attributes where the file system keeps them.
    if (setxattr(file->NativePath().c_str(), "user.kestrune.probe", "1", 1, 0) == 0) {
        EXPECT_EQ("Zip", file->MacType());
        EXPECT_EQ("Zip", file->MacCreator());
    }
}

// The bold line shows the update's name as the offer does: no line break, control character or
// direction change of the server's, and no more than fits a box.
TEST_F(UpdateTest, ProgressWindowShowsTheNameCleanedAndCut) {
    auto page = server->config();
    // The length is 633: "Kestrune" (8) plus tab (1), "1.1" (3), CR LF (2), the escape character
    // (1), "[2J" (3), the multi-byte sequence (1) and 614 letters.
    page.updateName = "Kestrune\t1.1\r\n\x1B[2J\xE2\x80\xAE" + std::string(614, 'n');  // 633 characters
    server->setConfig(page);
    auto probe = AcceptInto(Target());

    auto window = ImplicitWindow<wAutoUpdate>();
    ASSERT_TRUE(window);
    // Tab, CR, LF, escape and the multi-byte sequence each become one space, which leaves 19
    // characters before the letters. The letters are cut at 480, giving 499 characters plus the
    // three-byte ending.
    EXPECT_EQ("Kestrune 1.1   [2J " + std::string(480, 'n') + "\xE2\x80\xA6", window->stTitle().Text());
}

TEST_F(UpdateTest, NoContentLengthKeepsTheMaximumAtZero) {
    // The download replies carry no length, so the bar's maximum stays 0 and the archive must
    // still be saved whole.
    server->setMode(standin::Mode::NoContentLength, "/downloads/");
    auto file = Target();
    auto probe = AcceptInto(file);

    ASSERT_TRUE(fwtest::WaitUntil([] { return InstallationTextShown(); }, 30000));
    ASSERT_FALSE(probe->steps.empty());
    for (const auto& step : probe->steps) {
        EXPECT_EQ(0, step.maximum);
        // 11 is the length of " MB of 0 MB", so this compares the end of each line.
        EXPECT_EQ(" MB of 0 MB", step.line.substr(step.line.size() - 11));
    }
    EXPECT_EQ(server->config().archive, testsupport::ReadFile(file->NativePath()));
}

TEST_F(UpdateTest, UnwritableTargetShowsErrorOne) {
    const std::string folder = testsupport::TestFolder() + "/home/Desktop/a-folder";
    std::filesystem::create_directories(folder);
    // A folder as the target cannot be written. The window stays open showing "Error: 1", and the
    // 300 ms of events that follow show it is not closed later.
    auto probe = AcceptInto(std::make_shared<FolderItem>(folder));

    auto window = ImplicitWindow<wAutoUpdate>();
    ASSERT_TRUE(window);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return window->stTitle().Text() == "Error: 1"; }, 10000));
    fwtest::ProcessEvents(300);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_FALSE(InstallationTextShown());
    EXPECT_EQ(0, probe->completions);
}

// The bold line keeps its code; the reason, in the system's words, is its tip and its description for
// assistive technology, and goes to the system log with the code.
TEST_F(UpdateTest, AFailedDownloadSaysWhy) {
    struct Case {
        std::string name;
        std::function<std::shared_ptr<FolderItem>()> arrange;
        int code;
        std::string reason;
    };
    const Case cases[] = {
        {"a link to itself",
         [&] {
             auto file = Target();
             // The link's relative target is its own name, so opening it loops. The case expects
             // code 1 with the system's text for that error.
             std::filesystem::create_symlink("kestrune_osx.zip", file->NativePath());
             return file;
         },
         1, "The target file can't be written: Too many levels of symbolic links"},
        {"a full disk",
         [&] {
             // fwtest::FailWrite is given ENOSPC while a previous file sits at the target. The
             // case expects code 23 with the system's text for a full disk.
             fwtest::FailWrite(1, ENOSPC);
             return PreviousFile();
         },
         23, "The download could not be saved: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Desktop is emptied each time, so the previous case's link or file is gone.
        std::filesystem::remove_all(Desktop());
        auto probe = AcceptInto(c.arrange());
        auto window = ImplicitWindow<wAutoUpdate>();
        ASSERT_TRUE(window);
        // The wait ends at exactly one outcome, either a completion or an error.
        ASSERT_TRUE(fwtest::WaitUntil([&] { return probe->completions + probe->errors.size() == 1; }, 10000));
        EXPECT_EQ(std::vector<int>{c.code}, probe->errors);
        EXPECT_EQ("Error: " + Str(c.code), window->stTitle().Text());
        EXPECT_EQ(c.reason, window->stTitle().HelpTag());
        EXPECT_EQ(c.reason, fwtest::AccessibleOf(window->stTitle()).description);
        const auto& log = fwtest::SystemLog();
        // The system log must hold "Update download failed, error <code>: <reason>", using the
        // same reason as the tip.
        EXPECT_NE(std::find(log.begin(), log.end(), "Update download failed, error " + Str(c.code) + ": " + c.reason),
                  log.end());
        window->Close();
        fwtest::Reset();
    }
}

TEST_F(UpdateTest, DownloadThatIsNoUpdateShowsItsErrorAndKeepsThePreviousFile) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string title;
    };
    // Success statuses that carry no update.
    testsupport::LocalServer local;
    // These replies report success yet carry no update: 204 has no body, 206 sends 100 bytes of a
    // part, and /empty is a 200 with a zero-length body.
    local.server.Get("/no-content", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    local.server.Get("/part", [](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        res.set_content(std::string(100, 'p'), "application/zip");
    });
    local.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "application/zip");
    });
    local.Start();
    const Case cases[] = {
        {"error page", [&] { SetUpdateUrl(server->baseUrl() + "/downloads/no-such-archive.zip"); }, "Error: 404"},
        {"redirect", [&] { server->setMode(standin::Mode::Redirect, "/downloads/"); }, "Error: 302"},
        {"cut short", [&] { server->setMode(standin::Mode::Truncate, "/downloads/"); }, "Error: 18"},
        {"no content", [&] { SetUpdateUrl(local.Url("/no-content")); }, "Error: 204"},
        {"a part nobody asked for", [&] { SetUpdateUrl(local.Url("/part")); }, "Error: 206"},
        {"an empty body", [&] { SetUpdateUrl(local.Url("/empty")); }, "Error: 200"},
    };
    // In every case the window stays open with its error title, the installation text never
    // appears, and the previous file is kept untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto file = PreviousFile();
        auto probe = AcceptInto(file);
        auto window = ImplicitWindow<wAutoUpdate>();
        ASSERT_TRUE(window);
        ASSERT_TRUE(fwtest::WaitUntil([&] { return probe->completions + probe->errors.size() == 1; }, 10000));
        fwtest::ProcessEvents(300);
        EXPECT_EQ(c.title, window->stTitle().Text());
        EXPECT_TRUE(window->IsOpen());
        EXPECT_FALSE(InstallationTextShown());
        ExpectPreviousFileKept(*file);
        window->Close();
        // The URL and mode are put back before the next case arranges its own.
        SetUpdateUrl("");
        server->setMode(standin::Mode::Normal);
        fwtest::Reset();
    }
}

TEST_F(UpdateTest, CancelOrClosingTheWindowStopsTheDownloadAndKeepsThePreviousFile) {
    // The trickled download runs long enough to be ended midway.
    server->setMode(standin::Mode::Trickle, "/downloads/");
    const std::vector<std::pair<const char*, std::function<void(wAutoUpdate&)>>> endings = {
        {"Cancel", [](wAutoUpdate& w) { w.btnCancel().Push(); }},
        {"window closed", [](wAutoUpdate& w) { w.Close(); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        auto file = PreviousFile();
        auto probe = AcceptInto(file);
        auto window = ImplicitWindow<wAutoUpdate>();
        ASSERT_TRUE(window);
        // Waiting for the first progress event makes sure the transfer is under way before it is
        // ended.
        ASSERT_TRUE(fwtest::WaitUntil([&] { return !probe->steps.empty(); }, 10000));
        EXPECT_EQ(kPrevious, testsupport::ReadFile(file->NativePath())) << "the chosen file is replaced only when done";

        end(*window);

        EXPECT_FALSE(window->IsOpen());
        ExpectPreviousFileKept(*file);
        window.reset();
        // If no step, completion or error arrives in the next 500 ms, the transfer has stopped and
        // not gone on unseen.
        const size_t steps = probe->steps.size();
        fwtest::ProcessEvents(500);
        EXPECT_EQ(0, probe->completions);
        EXPECT_TRUE(probe->errors.empty());
        EXPECT_EQ(steps, probe->steps.size());
        EXPECT_FALSE(InstallationTextShown());
        EXPECT_EQ(0, testsupport::CountOpen<wAutoUpdate>());
        fwtest::Reset();
    }
}

TEST_F(UpdateTest, ProgressWindowLayout) {
    // With platform "M", the window is 400x160 and titled "Downloading ...", with its controls in
    // this order, a bar maximum of 100 and a Cancel button 20 high. Instance gives the same window
    // while it is open.
    mCodeBaseGlv::SETpPlatform("M");
    auto w = wAutoUpdate::Instance();
    EXPECT_TRUE(w->IsOpen());
    EXPECT_EQ(w, wAutoUpdate::Instance());
    EXPECT_EQ("Downloading ...", w->Title());
    EXPECT_EQ(400, w->Width());
    EXPECT_EQ(160, w->Height());
    std::vector<std::string> names;
    for (const auto& c : w->Controls()) names.push_back(c->Name());
    EXPECT_EQ((std::vector<std::string>{"pbDownload", "stTitle", "stProgress", "btnCancel"}), names);
    EXPECT_EQ(100, w->pbDownload().Maximum());
    EXPECT_TRUE(w->stTitle().Bold());
    EXPECT_EQ(10, w->stProgress().TextSize());
    EXPECT_EQ("Cancel", w->btnCancel().Caption());
    EXPECT_EQ(20, w->btnCancel().Height());
    // Cancel without a transfer just closes the window.
    w->btnCancel().Push();
    EXPECT_FALSE(w->IsOpen());

    // After the close, Instance under platform "L" gives a Cancel button 30 high.
    mCodeBaseGlv::SETpPlatform("L");
    auto tall = wAutoUpdate::Instance();
    EXPECT_EQ(30, tall->btnCancel().Height());
}

// A screen reader names the bar by what it shows the progress of.
TEST_F(UpdateTest, ScreenReadersNameTheProgressBar) {
    // The bar's accessible role is "progress bar", and its name is the window's title "Downloading
    // ...".
    auto w = wAutoUpdate::Instance();
    const fwtest::AccessibleElement bar = fwtest::AccessibleOf(w->pbDownload());
    EXPECT_EQ("progress bar", bar.role);
    EXPECT_EQ("Downloading ...", bar.name);
    w->Close();
}

}  // namespace
