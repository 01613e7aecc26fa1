// The start-up sequence: platform letter, cache, built-in keys, credentials file, first window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/TestSupport.h"
#include "framework/Window.h"
#include "shell/AppSettings.h"
#include "shell/Kestrune.h"
#include "shell/mCodeBaseGlv.h"
#include "twitter/OAuthUtil.h"
#include "twitter/windows/wAuthorise.h"
#include "twitter/windows/wMain.h"
#include "support/CacheFile.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::DataFolderPath;
using testsupport::WriteFile;

namespace {
// Each test writes a config whose hosts refuse connections, reloads the settings, resets the
// framework and registers a new application object. Event_Open then runs the whole start-up
// against local files only.
class ShellStartup : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing may leave the machine: every service host refuses at once.
        WriteFile(testsupport::ConfigFolderPath() + "/Kestrune.conf",
                  "[OAuth]\nConsumerKey=testConsumerKey\n"
                  "[Hosts]\nTwitterWeb=127.0.0.1:9\nTwitterApi=127.0.0.1:9\nTwitPicApi=127.0.0.1:9\n"
                  "Updates=127.0.0.1:9\n");
        // The consumer key that ExpectBuiltInKeysCopied checks comes only from the file just
        // written, so the reload must follow the write.
        AppSettings::Reload();
        fwtest::Reset();
        app = std::make_shared<Kestrune>();
        RegisterApplication(app);
    }
    void TearDown() override {
        for (auto& w : OpenWindows()) w->Close();
    }

    // Writes the credentials file into the data folder under the name start-up reads. The tests
    // expect its lines in order: screen name, verifier, access token and access token secret.
    static void WriteCredentials(const std::string& content) {
        WriteFile(DataFolderPath() + "/TwitterAPISettings.r10", content);
    }

    // The consumer key must equal the configured value, while the secret and the picture-service
    // key must equal AppSettings::BuiltIn. Every start-up path, including the failing ones, is
    // expected to copy them.
    void ExpectBuiltInKeysCopied() const {
        EXPECT_EQ(OAuthUtil::gConsumer_Key, "testConsumerKey");
        EXPECT_EQ(OAuthUtil::gConsumer_Secret, AppSettings::BuiltIn().consumerSecret);
        EXPECT_EQ(OAuthUtil::gTwitPic_Api_Key, AppSettings::BuiltIn().twitPicApiKey);
    }

    // v must hold at least four entries, and only the first four are compared against the OAuth
    // globals.
    void ExpectOAuthState(const std::vector<std::string>& v) const {
        EXPECT_EQ(OAuthUtil::gScreen_Name, v[0]);
        EXPECT_EQ(OAuthUtil::gOAuth_Verifier, v[1]);
        EXPECT_EQ(OAuthUtil::gOAuth_Access_Token, v[2]);
        EXPECT_EQ(OAuthUtil::gOAuth_Access_Token_Secret, v[3]);
    }

    std::shared_ptr<Kestrune> app;
};
}  // namespace

// With no credentials file, start-up still sets platform letter "L", creates the cache file and
// copies the keys. It then beeps once and opens only the authorisation window. The user name stays
// empty and no quit is requested.
TEST_F(ShellStartup, NoCredentialsFileBeepsAndShowsTheAuthorisationWindow) {
    app->Event_Open();
    EXPECT_EQ(mCodeBaseGlv::GETpPlatform(), "L");
    EXPECT_EQ(mCodeBaseGlv::GETpLocalCacheFileName(), "Kestrune_Cache.r10");
    EXPECT_TRUE(fs::exists(DataFolderPath() + "/Kestrune_Cache.r10"));
    ExpectBuiltInKeysCopied();
    EXPECT_EQ(fwtest::BeepCount(), 1);
    EXPECT_TRUE(ImplicitWindow<wAuthorise>());
    EXPECT_FALSE(ImplicitWindow<wMain>());
    EXPECT_EQ(app->pTwitUserName, "");
    EXPECT_TRUE(fwtest::QuitRequests().empty());
}

// Lines after the fourth are ignored, and an empty file gives four empty values instead of sending
// the user to authorise. Presetting "stale" proves that each run overwrites both the globals and
// pTwitUserName.
TEST_F(ShellStartup, CredentialsFileOpensTheMainWindow) {
    struct Case { const char* what; std::string content; std::vector<std::string> values; };
    const Case cases[] = {
        {"four lines", "kestrel\n7654321\n99-token\nsecretvalue\n", {"kestrel", "7654321", "99-token", "secretvalue"}},
        {"six lines", "a\nb\nc\nd\ne\nf\n", {"a", "b", "c", "d"}},
        {"empty", "", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Event_Open runs again on the same application object, so each case first closes its
        // windows and clears the framework's counters.
        for (auto& w : OpenWindows()) w->Close();
        fwtest::Reset();
        OAuthUtil::gScreen_Name = "stale";
        app->pTwitUserName = "stale";
        WriteCredentials(c.content);
        app->Event_Open();
        ExpectOAuthState(c.values);
        EXPECT_EQ(app->pTwitUserName, c.values[0]);
        ExpectBuiltInKeysCopied();
        EXPECT_EQ(fwtest::BeepCount(), 0);
        EXPECT_TRUE(ImplicitWindow<wMain>());
        EXPECT_FALSE(ImplicitWindow<wAuthorise>());
    }
}

// A directory at the cache path keeps the cache from opening. For every dialog, the hook records
// its text, the platform letter at that moment, and whether any window was already open.
TEST_F(ShellStartup, FailedCacheWarnsBeforeAnyWindowAndQuits) {
    fs::create_directories(testsupport::CachePath());
    struct Seen { std::string explanation, letter; bool windowOpen; };
    std::vector<Seen> seen;
    fwtest::SetDialogHook([&](const fwtest::ShownDialog& d) {
        seen.push_back({d.explanation, mCodeBaseGlv::GETpPlatform(), !OpenWindows().empty()});
    });
    app->Event_Open();
    fwtest::SetDialogHook(nullptr);
    // The authorisation window may speak afterwards; the cache's two warnings come first.
    ASSERT_GE(seen.size(), 2u);
    // rfind with start position 0 is a prefix test: it returns 0 only when the explanation begins
    // with the given text. Warning (3) must come before warning (1).
    EXPECT_EQ(seen[0].explanation.rfind("Warning:  Could Not Connect to Local Cache (3) ...", 0), 0u);
    EXPECT_EQ(seen[1].explanation.rfind("Warning:  Could Not Connect to Local Cache (1) ...", 0), 0u);
    for (const Seen& s : {seen[0], seen[1]}) {
        EXPECT_EQ(s.letter, "L");  // the letter is set before the cache
        EXPECT_FALSE(s.windowOpen);
    }
    // Exactly one quit request, with code 0, must be recorded. The sequence still goes on to copy
    // the keys and beep for the missing credentials.
    EXPECT_EQ(fwtest::QuitRequests(), std::vector<int>{0});
    // The request takes effect in the event loop; the sequence itself goes on.
    ExpectBuiltInKeysCopied();
    EXPECT_EQ(fwtest::BeepCount(), 1);
}

// A directory at the credentials path cannot be read as a file. DispatchEvent runs Event_Open as
// an event handler, so the failure ends in the "Error: 1999" unhandled-exception dialog. No window
// opens and there is no beep.
TEST_F(ShellStartup, UnreadableCredentialsFileTakesTheUnhandledExceptionPath) {
    fs::create_directories(DataFolderPath() + "/TwitterAPISettings.r10");
    DispatchEvent([&] { app->Event_Open(); });
    ExpectBuiltInKeysCopied();
    ASSERT_FALSE(fwtest::ShownDialogs().empty());
    const std::string& text = fwtest::ShownDialogs()[0].explanation;
    EXPECT_EQ(text.rfind("Error: 1999\nAn Unhandled Exception Occurred ...\n", 0), 0u) << text;
    EXPECT_FALSE(ImplicitWindow<wMain>());
    EXPECT_FALSE(ImplicitWindow<wAuthorise>());
    EXPECT_EQ(fwtest::BeepCount(), 0);
}
