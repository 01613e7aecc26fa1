// The real kestrune binary with files at start it cannot use: a window cache it cannot open (the two
// warnings, then exit code 0) and a credentials file it cannot read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KestruneProcess.h"
#include "shell/mProgramInfo.h"
#include "support/CacheFile.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {
// Nothing may leave the machine: every service host refuses at once.
void NoServices() {
    testsupport::WriteFile(testsupport::ConfigFolderPath() + "/Kestrune.conf",
                           "[Hosts]\nTwitterWeb=127.0.0.1:9\nTwitterApi=127.0.0.1:9\nTwitPicApi=127.0.0.1:9\n"
                           "Updates=127.0.0.1:9\n");
}
}  // namespace

TEST(ShellStartupProcess, UnusableCacheWarnsThreeThenOneAndEndsWithZero) {
    NoServices();
    // With credentials the first window is the main window: no web engine to start.
    testsupport::WriteFile(testsupport::DataFolderPath() + "/TwitterAPISettings.r10", "n\np\nt\ns\n");
    const std::string cache = testsupport::CachePath();

    struct Case { const char* what; void (*make)(const std::string&); };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directories(p); }},
        {"corrupt", [](const std::string& p) { testsupport::WriteFile(p, std::string(4096, 'x')); }},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(cache);
        c.make(cache);
        e2e::KestruneProcess kestrune;
        ASSERT_TRUE(kestrune.start(testsupport::TestFolder() + "/kestrune-" + std::to_string(++run) + ".log"));
        EXPECT_EQ(kestrune.waitForExit(30000), 0);
        const std::vector<std::string>& dialogs = kestrune.dialogs();
        ASSERT_GE(dialogs.size(), 2u);
        EXPECT_EQ(dialogs[0].rfind("dialog\t1\tWARNING:\tWarning:  Could Not Connect to Local Cache (3) ...\\nCode: ", 0),
                  0u)
            << dialogs[0];
        EXPECT_EQ(dialogs[1], std::string("dialog\t1\tWARNING:\tWarning:  Could Not Connect to Local Cache (1) ...") +
                                  "\\nPlease Contact:  " + MakerInfo::kSupportEmail + " ...");
    }
}

// A pipe in the credentials file's place has no writer and no end: the start treats it as the folder
// it treats as unreadable, and ends instead of waiting on it.
TEST(ShellStartupProcess, CredentialsThatAreNoRegularFileEndTheStartLikeAnUnreadableFile) {
    NoServices();
    const std::string credentials = testsupport::DataFolderPath() + "/TwitterAPISettings.r10";
    struct Case { const char* what; void (*make)(const std::string&); };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directories(p); }},
        {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(credentials);
        c.make(credentials);
        e2e::KestruneProcess kestrune;
        ASSERT_TRUE(kestrune.start(testsupport::TestFolder() + "/credentials-" + std::to_string(++run) + ".log"));
        EXPECT_EQ(kestrune.waitForExit(30000), 1);
        ASSERT_FALSE(kestrune.dialogs().empty());
        EXPECT_EQ(kestrune.dialogs()[0].rfind("dialog\t1\tWARNING:\tError: 1999\\nAn Unhandled Exception Occurred ...", 0),
                  0u)
            << kestrune.dialogs()[0];
    }
}
