/*
 * Checks SettingsFile::Load and Value. With no file, every lookup returns its fallback. A file in
 * the config folder supplies values by group and name, and empty, malformed, unknown or broken
 * lines fall back rather than fail. The last test checks where the file is looked for when
 * XDG_CONFIG_HOME is unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/Settings.h"
#include "support/TestFolders.h"

using testsupport::ConfigFolderPath;
using testsupport::TestFolder;
using testsupport::WriteFile;

TEST(Settings, MissingFileGivesTheFallbacks) {
    SettingsFile s = SettingsFile::Load("Kestrune.conf");
    EXPECT_EQ(s.Value("Hosts", "TwitterApi", "api.twitter.com"), "api.twitter.com");
    EXPECT_EQ(s.Value("OAuth", "ConsumerKey", "builtin"), "builtin");
}

TEST(Settings, ReadsGroupsAndFallsBackForWhatIsMissingOrBroken) {
    WriteFile(ConfigFolderPath() + "/Kestrune.conf",
              "; the test's services\r\n"
              "[OAuth]\r\n"
              "ConsumerKey = key123\r\n"
              "ConsumerSecret=\r\n"
              "this line is malformed\n"
              "=no name\n"
              "Unknown=ignored\n"
              "[Hosts]\n"
              "TwitterApi=127.0.0.1:8081\n"
              "TwitPicApi=127.0.0.1:8082   ; a comment\n"
              "[broken\n"
              "Updates=\"127.0.0.1:8083\"\n");
    SettingsFile s = SettingsFile::Load("Kestrune.conf");
    EXPECT_EQ(s.Value("OAuth", "ConsumerKey", "builtin"), "key123");
    EXPECT_EQ(s.Value("OAuth", "ConsumerSecret", "builtin secret"), "builtin secret") << "empty value";
    EXPECT_EQ(s.Value("OAuth", "TwitPicApiKey", "builtin pic"), "builtin pic");
    EXPECT_EQ(s.Value("Hosts", "TwitterApi", "api.twitter.com"), "127.0.0.1:8081");
    // The blanks and the ';' comment after the value are dropped.
    EXPECT_EQ(s.Value("Hosts", "TwitPicApi", "api.twitpic.com"), "127.0.0.1:8082");
    // "[broken" starts no new group, so Updates still belongs to Hosts, and the quotes around its
    // value are removed.
    EXPECT_EQ(s.Value("Hosts", "Updates", "updates.example"), "127.0.0.1:8083");
    EXPECT_EQ(s.Value("Hosts", "TwitterWeb", "twitter.com"), "twitter.com");
    EXPECT_EQ(s.Value("Hosts", "ConsumerKey", "x"), "x") << "keys belong to their group";
}

TEST(Settings, BinaryJunkIsHarmless) {
    std::string junk;
    // Since 7919 is odd, i * 7919 % 256 runs through all 256 byte values every 256 steps. The junk
    // therefore holds NULs, brackets, '=' and line breaks.
    for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 256);
    junk += "\n[Hosts]\nTwitterWeb=127.0.0.1:9\n";
    junk += std::string("\0\0[\0]=\xff\xfe", 9);
    WriteFile(ConfigFolderPath() + "/Kestrune.conf", junk);
    SettingsFile s = SettingsFile::Load("Kestrune.conf");
    EXPECT_EQ(s.Value("Hosts", "TwitterWeb", "twitter.com"), "127.0.0.1:9");
    EXPECT_EQ(s.Value("OAuth", "ConsumerKey", "builtin"), "builtin");
}

TEST(Settings, FollowsXdgConfigHomeOrHome) {
    // With XDG_CONFIG_HOME unset, Load must look under $HOME/.config.
    unsetenv("XDG_CONFIG_HOME");
    WriteFile(std::string(std::getenv("HOME")) + "/.config/Kestrune/Kestrune.conf", "[Hosts]\nUpdates=home.example\n");
    EXPECT_EQ(SettingsFile::Load("Kestrune.conf").Value("Hosts", "Updates", "x"), "home.example");
}
