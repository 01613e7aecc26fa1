// The credentials file: four lines, owner-only, read back unchecked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "framework/Exceptions.h"
#include "twitter/CredentialsFile.h"
#include "twitter/OAuthUtil.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::DataFolderPath;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {
std::string CredentialsPath() { return DataFolderPath() + "/TwitterAPISettings.r10"; }

void SetState(const std::string& name, const std::string& pin, const std::string& token, const std::string& secret) {
    OAuthUtil::gScreen_Name = name;
    OAuthUtil::gOAuth_Verifier = pin;
    OAuthUtil::gOAuth_Access_Token = token;
    OAuthUtil::gOAuth_Access_Token_Secret = secret;
}
}  // namespace

TEST(ShellCredentials, WritesFourLinesOwnerOnly) {
    EXPECT_FALSE(CredentialsFile::Exists());
    SetState("kestrel", "1234567", "12-abcDEF", " secret with blanks ");
    CredentialsFile::Write();
    EXPECT_TRUE(CredentialsFile::Exists());
    EXPECT_EQ(ReadFile(CredentialsPath()), "kestrel\n1234567\n12-abcDEF\n secret with blanks \n");
    struct stat st {};
    ASSERT_EQ(stat(CredentialsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing else is left beside it.
    int entries = 0;
    for (auto& e : fs::directory_iterator(DataFolderPath()))
        if (e.path().filename().string().find("TwitterAPISettings") != std::string::npos) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(ShellCredentials, WriteReplacesAnOlderFileWhole) {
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
    SetState("", "", "", "");
    CredentialsFile::Read();
    EXPECT_EQ(OAuthUtil::gScreen_Name, "name");
    EXPECT_EQ(OAuthUtil::gOAuth_Verifier, "pin");
    EXPECT_EQ(OAuthUtil::gOAuth_Access_Token, "token");
    EXPECT_EQ(OAuthUtil::gOAuth_Access_Token_Secret, "secret");
}

TEST(ShellCredentials, ReadTakesTheFirstFourLinesUnchecked) {
    struct Case { const char* content; const char* values[4]; };
    const Case cases[] = {
        {"a\nb\nc\nd\ne\nf\n", {"a", "b", "c", "d"}},
        {"", {"", "", "", ""}},
        {"\n\n\n\n", {"", "", "", ""}},
        {"only\r\ntwo\r\n", {"only", "two", "", ""}},
    };
    for (const Case& c : cases) {
        WriteFile(CredentialsPath(), c.content);
        SetState("x", "x", "x", "x");
        EXPECT_TRUE(CredentialsFile::Exists());
        CredentialsFile::Read();
        EXPECT_EQ(OAuthUtil::gScreen_Name, c.values[0]) << c.content;
        EXPECT_EQ(OAuthUtil::gOAuth_Verifier, c.values[1]) << c.content;
        EXPECT_EQ(OAuthUtil::gOAuth_Access_Token, c.values[2]) << c.content;
        EXPECT_EQ(OAuthUtil::gOAuth_Access_Token_Secret, c.values[3]) << c.content;
    }
}

TEST(ShellCredentials, FolderInItsPlaceRaisesAndLeavesNothingBehind) {
    fs::create_directories(CredentialsPath());
    EXPECT_TRUE(CredentialsFile::Exists());
    EXPECT_THROW(CredentialsFile::Read(), IOException);
    SetState("n", "p", "t", "s");
    EXPECT_THROW(CredentialsFile::Write(), IOException);
    for (auto& e : fs::directory_iterator(DataFolderPath()))
        EXPECT_EQ(e.path().string(), CredentialsPath()) << "left behind";
}
