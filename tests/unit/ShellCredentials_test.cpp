// The credentials file: four lines, owner-only, read back unchecked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "twitter/CredentialsFile.h"
#include "twitter/OAuthUtil.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::DataFolderPath;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {
// Every test uses this one path, so each test needs the data folder to start empty; the first test
// checks that no file exists before it writes.
std::string CredentialsPath() { return DataFolderPath() + "/TwitterAPISettings.r10"; }

// Bytes this process has read from files so far.
uint64_t BytesRead() {
    // The rchar counter in /proc/self/io counts bytes that read-like calls return, including bytes
    // served from the page cache, so it measures what the process asked to read rather than disk
    // traffic.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    // The file holds lines of the form "key: value", so reading a word and then a number walks the
    // pairs until rchar: turns up.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Returning 0 makes the caller's difference meaningless, but the test is already marked failed
    // by this point.
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// The argument order matches the file's line order: screen name, verifier, access token, token
// secret.
void SetState(const std::string& name, const std::string& pin, const std::string& token, const std::string& secret) {
    OAuthUtil::gScreen_Name = name;
    OAuthUtil::gOAuth_Verifier = pin;
    OAuthUtil::gOAuth_Access_Token = token;
    OAuthUtil::gOAuth_Access_Token_Secret = secret;
}

// The order is the same as in SetState and in the file, so the result compares directly with each
// case's expected four values.
std::vector<std::string> State() {
    return {OAuthUtil::gScreen_Name, OAuthUtil::gOAuth_Verifier, OAuthUtil::gOAuth_Access_Token,
            OAuthUtil::gOAuth_Access_Token_Secret};
}
}  // namespace

TEST(ShellCredentials, WritesFourLinesOwnerOnly) {
    EXPECT_FALSE(CredentialsFile::Exists());
    // The blanks at both ends of the secret must survive the round trip, so Write stores each
    // value exactly as given.
    SetState("kestrel", "1234567", "12-abcDEF", " secret with blanks ");
    CredentialsFile::Write();
    EXPECT_TRUE(CredentialsFile::Exists());
    EXPECT_EQ(ReadFile(CredentialsPath()), "kestrel\n1234567\n12-abcDEF\n secret with blanks \n");
    struct stat st {};
    ASSERT_EQ(stat(CredentialsPath().c_str(), &st), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing else is left beside it.
    int entries = 0;
    // Any temporary or backup file whose name contains the settings name is counted, so exactly
    // one match means Write leaves only the final file.
    for (auto& e : fs::directory_iterator(DataFolderPath()))
        if (e.path().filename().string().find("TwitterAPISettings") != std::string::npos) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(ShellCredentials, WriteReplacesAnOlderFileWhole) {
    // The old file has six lines and mode 0644, so the expected content and mode show that no old
    // lines remain and that the mode is tightened to 0600.
    WriteFile(CredentialsPath(), "old\nold\nold\nold\nold\nold\n");
    fs::permissions(CredentialsPath(), fs::perms(0644));
    SetState("n", "p", "t", "s");
    CredentialsFile::Write();
    EXPECT_EQ(ReadFile(CredentialsPath()), "n\np\nt\ns\n");
    struct stat st {};
    ASSERT_EQ(stat(CredentialsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ShellCredentials, ReadGivesBackWhatWasWritten) {
    SetState("name", "pin", "token", "secret");
    CredentialsFile::Write();
    // Clearing the globals first ensures that the values checked afterwards came from the file.
    SetState("", "", "", "");
    CredentialsFile::Read();
    EXPECT_EQ(OAuthUtil::gScreen_Name, "name");
    EXPECT_EQ(OAuthUtil::gOAuth_Verifier, "pin");
    EXPECT_EQ(OAuthUtil::gOAuth_Access_Token, "token");
    EXPECT_EQ(OAuthUtil::gOAuth_Access_Token_Secret, "secret");
}

TEST(ShellCredentials, ReadTakesTheFirstFourLinesUnchecked) {
    struct Case { std::string content; std::vector<std::string> values; };
    // In order: lines past the fourth are ignored, missing lines give empty strings, a CR before
    // each LF is dropped, and a 5000-character first line is cut to 4096 without its remainder
    // becoming the second value.
    const Case cases[] = {
        {"a\nb\nc\nd\ne\nf\n", {"a", "b", "c", "d"}},
        {"", {"", "", "", ""}},
        {"\n\n\n\n", {"", "", "", ""}},
        {"only\r\ntwo\r\n", {"only", "two", "", ""}},
        {std::string(5000, 'x') + "\nb\nc\nd\n", {std::string(4096, 'x'), "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        WriteFile(CredentialsPath(), c.content);
        // Filling every global with "x" beforehand shows that Read overwrites all four, including
        // those the file lacks.
        SetState("x", "x", "x", "x");
        EXPECT_TRUE(CredentialsFile::Exists());
        CredentialsFile::Read();
        EXPECT_EQ(State(), c.values) << c.content.substr(0, 20);
    }
}

TEST(ShellCredentials, FolderInItsPlaceRaisesAndLeavesNothingBehind) {
    // The folder sits at the file's own path, and Exists still returns true for it, yet both Read
    // and Write must throw IOException.
    fs::create_directories(CredentialsPath());
    EXPECT_TRUE(CredentialsFile::Exists());
    EXPECT_THROW(CredentialsFile::Read(), IOException);
    SetState("n", "p", "t", "s");
    EXPECT_THROW(CredentialsFile::Write(), IOException);
    // Any entry other than that folder, such as a file left over from the failed Write, fails the
    // test.
    for (auto& e : fs::directory_iterator(DataFolderPath()))
        EXPECT_EQ(e.path().string(), CredentialsPath()) << "left behind";
}

TEST(ShellCredentials, AHugeFileCostsOnlyItsFirstLines) {
    constexpr uintmax_t kSize = uintmax_t{1} << 30;  // sparse: the zeros take no disk
    struct Case { std::string head; std::vector<std::string> values; };
    const Case cases[] = {
        {"name\npin\ntoken\nsecret\n", {"name", "pin", "token", "secret"}},
        {"name", {"name" + std::string(4092, '\0'), "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        WriteFile(CredentialsPath(), c.head);
        fs::resize_file(CredentialsPath(), kSize);
        const uint64_t before = BytesRead();
        CredentialsFile::Read();
        // Under 1 MiB read for a 1 GiB file shows that Read stops after its first lines instead of
        // loading the whole file.
        EXPECT_LT(BytesRead() - before, 1u << 20);
        EXPECT_EQ(State(), c.values);
    }
}

TEST(ShellCredentials, WriteRefusesALineBreakInAnyValue) {
    // Each of the three break forms in each of the four values makes twelve cases.
    for (const std::string lineBreak : {"\n", "\r", "\r\n"}) {
        for (int value = 0; value < 4; ++value) {
            SCOPED_TRACE(::testing::Message() << "value " << value << ", line break of " << lineBreak.size());
            std::string values[4] = {"name", "pin", "token", "secret"};
            values[value] = "x" + lineBreak + "y";
            SetState(values[0], values[1], values[2], values[3]);
            EXPECT_THROW(CredentialsFile::Write(), IOException);
            // Write must throw before it creates anything, so the file must still be absent
            // afterwards.
            EXPECT_FALSE(CredentialsFile::Exists());
        }
    }
}
