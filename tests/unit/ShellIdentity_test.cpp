// Program identity, shared settings, file types, the settings file and the application object.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/Exceptions.h"
#include "framework/FileType.h"
#include "framework/Files.h"
#include "framework/Picture.h"
#include "framework/TestSupport.h"
#include "framework/Text.h"
#include "shell/AppSettings.h"
#include "shell/FileTypes.h"
#include "shell/Kestrune.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mCodebaseStd.h"
#include "shell/mProgramInfo.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::ConfigFolderPath;
using testsupport::WriteFile;

namespace {
// Registers a new object as the process-wide application that App() returns; because the object
// takes its keys when it is created, any settings Reload must come first.
std::shared_ptr<Kestrune> RegisterKestrune() {
    auto app = std::make_shared<Kestrune>();
    RegisterApplication(app);
    return app;
}

// Each char is passed as unsigned char so that bytes above 127 are not sign-extended to negative
// values, which the ctype functions do not accept.
bool AllOf(const std::string& s, int (*pred)(int)) {
    for (unsigned char c : s)
        if (!pred(c)) return false;
    return true;
}
}  // namespace

TEST(ShellIdentity, VersionTextJoinsTheThreeNumbers) {
    RegisterKestrune();
    struct Case { int major, minor, bug; const char* text; };
    const Case cases[] = {{2, 1, 0, "2.1.0"}, {10, 0, 12, "10.0.12"}, {1, 0, 0, "1.0.0"}, {0, 0, 0, "0.0.0"}};
    // SetVersion and GETpProgramVersion both work through the registered application, so the text
    // follows whatever numbers were set last, including all zeros.
    for (const Case& c : cases) {
        App().SetVersion(c.major, c.minor, c.bug);
        EXPECT_EQ(mProgramInfo::GETpProgramVersion(), c.text);
        // Built afresh each call: the same numbers give the same text.
        EXPECT_EQ(mProgramInfo::GETpProgramVersion(), c.text);
    }
}

// Without a SetVersion call, a freshly registered application carries the build's three configured
// version numbers.
TEST(ShellIdentity, VersionComesFromTheProjectVersion) {
    RegisterKestrune();
    EXPECT_EQ(mProgramInfo::GETpProgramVersion(), Str(KESTRUNE_VERSION_MAJOR) + "." +
                                                       Str(KESTRUNE_VERSION_MINOR) + "." +
                                                       Str(KESTRUNE_VERSION_BUG));
}

// The name, subtitle and build stamp are fixed strings, and the product address is the same
// constant that MakerInfo exposes.
TEST(ShellIdentity, FixedIdentityValues) {
    EXPECT_EQ(mProgramInfo::GETpProgramName(), "Kestrune");
    EXPECT_EQ(mProgramInfo::GETpProgramSubName(), "Raza Rodorad Ozizid Ezedor");
    EXPECT_EQ(mProgramInfo::GETpProgramBuild(), "160211_2300");
    EXPECT_EQ(mProgramInfo::GETpProductAddress(), MakerInfo::kProductAddress);
    // The maker's own addresses live on reserved example domains.
    for (std::string address : {MakerInfo::kProductAddress, MakerInfo::kSupportForum, MakerInfo::kSupportEmail})
        EXPECT_NE(address.find(".example"), std::string::npos) << address;
    EXPECT_NE(std::string(MakerInfo::kCopyrightNotice).find("Dravonel"), std::string::npos);
}

// Both values stay empty until these two setters run, so this test depends on nothing in the
// process having called them before.
TEST(ShellIdentity, StartUpSettingsAreEmptyUntilSet) {
    EXPECT_EQ(mCodeBaseGlv::GETpPlatform(), "");
    EXPECT_EQ(mCodeBaseGlv::GETpLocalCacheFileName(), "");
    mCodebaseStd::sSetPlatformVariable();
    mCodebaseStd::sSetFileNameConstants();
    // The letter of the platform this is built for, not the Macintosh's.
    EXPECT_EQ(mCodeBaseGlv::GETpPlatform(), "L");
    EXPECT_EQ(mCodeBaseGlv::GETpLocalCacheFileName(), "Kestrune_Cache.r10");
}

// Three types are registered in order: plain text with its extension list, then two catch-all
// types that have no extensions and unknown type and creator codes.
TEST(ShellIdentity, FileTypesRegisteredOnce) {
    InitFileTypes();
    std::vector<RegisteredFileType> types = RegisteredFileTypes();
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].name, "text/plain");
    EXPECT_EQ(types[0].extensions,
              ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt");
    EXPECT_EQ(types[0].macType, "TEXT");
    EXPECT_EQ(types[0].macCreator, "????");
    EXPECT_EQ(types[1].name, "special/any");
    EXPECT_EQ(types[2].name, "All");
    for (int i : {1, 2}) {
        EXPECT_EQ(types[i].extensions, "");
        EXPECT_EQ(types[i].macType, "????");
        EXPECT_EQ(types[i].macCreator, "????");
    }
    // The picture dialog's filter "ALL" names the "All" type.
    RegisteredFileType found;
    // The key "ALL" differs in case from the registered name "All", and the lookup must still find
    // it.
    ASSERT_TRUE(FindRegisteredFileType("ALL", &found));
    EXPECT_EQ(found.name, "All");
    // Building them again replaces the objects without a second registration.
    InitFileTypes();
    EXPECT_EQ(RegisteredFileTypes().size(), 3u);
}

// Only the form of the built-in keys is checked: their lengths and whether they are alphanumeric
// or lower-case hex, so no test has to spell out the values themselves.
TEST(ShellSettings, BuiltInValuesHaveTheirForms) {
    AppSettings::Values b = AppSettings::BuiltIn();
    EXPECT_EQ(b.consumerKey.size(), 22u);
    EXPECT_TRUE(AllOf(b.consumerKey, isalnum));
    EXPECT_EQ(b.consumerSecret.size(), 40u);
    EXPECT_TRUE(AllOf(b.consumerSecret, isalnum));
    EXPECT_EQ(b.twitPicApiKey.size(), 32u);
    EXPECT_EQ(b.twitPicApiKey.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(b.twitterWebHost, "twitter.com");
    EXPECT_EQ(b.twitterApiHost, "api.twitter.com");
    EXPECT_EQ(b.twitPicApiHost, "api.twitpic.com");
    EXPECT_EQ(b.updatesHost, "www.dravonel.example");
}

TEST(ShellSettings, FileOverridesEachValue) {
    // The file sets every key in both sections; the hosts include an IP with a port, a name with a
    // port, a bare name and the highest port, 65535.
    WriteFile(ConfigFolderPath() + "/Kestrune.conf",
              "[OAuth]\nConsumerKey=ckey\nConsumerSecret=csecret\nTwitPicApiKey=tpkey\n"
              "[Hosts]\nTwitterWeb=127.0.0.1:8081\nTwitterApi=localhost:8082\nTwitPicApi=pics.test\n"
              "Updates=127.0.0.1:65535\n");
    // Current is read only after Reload, since it reports the values from the most recent load.
    AppSettings::Reload();
    const AppSettings::Values& v = AppSettings::Current();
    EXPECT_EQ(v.consumerKey, "ckey");
    EXPECT_EQ(v.consumerSecret, "csecret");
    EXPECT_EQ(v.twitPicApiKey, "tpkey");
    EXPECT_EQ(v.twitterWebHost, "127.0.0.1:8081");
    EXPECT_EQ(v.twitterApiHost, "localhost:8082");
    EXPECT_EQ(v.twitPicApiHost, "pics.test");
    EXPECT_EQ(v.updatesHost, "127.0.0.1:65535");
}

TEST(ShellSettings, MissingJunkOrMalformedEntriesFallBack) {
    // Every value in the junk file is malformed or sits under a broken section header: a key with
    // no '=', a blank inside a value, an empty value, a URL with scheme and path, port 99999, an
    // empty port, a host starting with a hyphen, plus unknown keys and sections. Each key must
    // fall back to its built-in value.
    const char* const files[] = {
        nullptr,  // no settings file at all
        "this is not ini\n\x01\x02garbage\n[OAuth\nConsumerKey\nConsumerSecret=has blank\n"
        "TwitPicApiKey=\n[Hosts]\nTwitterWeb=http://twitter.com/path\nTwitterApi=host:99999\n"
        "TwitPicApi=host:\nUpdates=-bad.host\nUnknown=1\n[Other]\nKey=value\n",
    };
    const AppSettings::Values b = AppSettings::BuiltIn();
    for (const char* content : files) {
        SCOPED_TRACE(content ? "junk" : "no file");
        // A null entry writes no file, so the first pass depends on the config folder starting
        // empty.
        if (content) WriteFile(ConfigFolderPath() + "/Kestrune.conf", content);
        AppSettings::Reload();
        const AppSettings::Values& v = AppSettings::Current();
        EXPECT_EQ(v.consumerKey, b.consumerKey);
        EXPECT_EQ(v.consumerSecret, b.consumerSecret);
        EXPECT_EQ(v.twitPicApiKey, b.twitPicApiKey);
        EXPECT_EQ(v.twitterWebHost, b.twitterWebHost);
        EXPECT_EQ(v.twitterApiHost, b.twitterApiHost);
        EXPECT_EQ(v.twitPicApiHost, b.twitPicApiHost);
        EXPECT_EQ(v.updatesHost, b.updatesHost);
    }
}

// The file sets only ConsumerKey, so the secret and the TwitPic key must keep their built-in
// values: fallback works key by key.
TEST(ShellApplication, TakesItsKeysFromTheSettings) {
    WriteFile(ConfigFolderPath() + "/Kestrune.conf", "[OAuth]\nConsumerKey=fromfile\n");
    AppSettings::Reload();
    auto app = RegisterKestrune();
    EXPECT_EQ(app->pConsumerKey, "fromfile");
    EXPECT_EQ(app->pConsumerSecret, AppSettings::BuiltIn().consumerSecret);
    EXPECT_EQ(app->pTwitpicAPIKey, AppSettings::BuiltIn().twitPicApiKey);
    // The trailer is fixed and the user name starts empty until a sign-in sets it.
    EXPECT_EQ(app->pTrailer, "[via Kestrune]");
    EXPECT_EQ(app->pTwitUserName, "");
    EXPECT_EQ(&App(), app.get());
}

// Returning false leaves the exception to the framework after exactly one warning dialog has been
// shown.
TEST(ShellApplication, UnhandledExceptionWarnsAndLeavesItToTheFramework) {
    fwtest::Reset();
    auto app = RegisterKestrune();
    IOException error("Permission denied", 13);
    EXPECT_FALSE(app->Event_UnhandledException(error));
    ASSERT_EQ(fwtest::ShownDialogs().size(), 1u);
    const fwtest::ShownDialog& d = fwtest::ShownDialogs()[0];
    EXPECT_EQ(d.icon, 1);
    EXPECT_EQ(d.message, "WARNING:");
    // The explanation holds three newline-separated fields: a fixed error-number line, a fixed
    // heading, and then the exception's message.
    EXPECT_EQ(NthField(d.explanation, "\n", 1), "Error: 1999");
    EXPECT_EQ(NthField(d.explanation, "\n", 2), "An Unhandled Exception Occurred ...");
    std::string third = NthField(d.explanation, "\n", 3);
    EXPECT_NE(third.find("PERMISSION DENIED"), std::string::npos) << third;
    // Comparing the field with its own upper-case form checks that the whole line was upper-cased,
    // not just the message.
    EXPECT_EQ(third, Uppercase(third));
}

TEST(ShellApplication, ExceptionFromAnEventReachesTheWarning) {
    fwtest::Reset();
    RegisterKestrune();
    // Here the exception is thrown inside a dispatched event rather than passed in directly, so
    // this checks that the framework routes it to the same warning.
    DispatchEvent([] { throw NilObjectException("nothing there"); });
    ASSERT_GE(fwtest::ShownDialogs().size(), 1u);
    const std::string& text = fwtest::ShownDialogs()[0].explanation;
    // rfind starting at position 0 can only match at the start, so this is a starts-with test.
    EXPECT_EQ(text.rfind("Error: 1999\nAn Unhandled Exception Occurred ...\n", 0), 0u) << text;
    EXPECT_NE(text.find("NOTHING THERE"), std::string::npos) << text;
}

// as_vert reads the resources folder beside the executable's folder. The test runs a hard link of
// this test program from a folder of its own, where it can take the picture away.
TEST(ShellApplication, AsVertLoadsOnceAndRetriesWhileMissing) {
    // The environment variable gives this test two roles: when it is set, this process is the
    // child running from the private folder; when it is unset, this is the parent that builds that
    // folder and starts the child.
    const char* child = std::getenv("KESTRUNE_ASVERT_PICTURE");
    if (child) {
        std::shared_ptr<FolderItem> resources = ApplicationResourcesFolder();
        ASSERT_TRUE(resources);
        std::string target = resources->Child("as_vert.png")->NativePath();
        // The private resources folder has no picture yet, so as_vert returns null, and the second
        // call must look again rather than remember the failure.
        EXPECT_FALSE(as_vert());
        EXPECT_FALSE(as_vert());  // still missing: tried again, still nil
        fs::copy_file(child, target);
        std::shared_ptr<Picture> first = as_vert();
        ASSERT_TRUE(first);
        // 46 by 164 are the dimensions of the picture copied in from the real resources folder.
        EXPECT_EQ(first->Width(), 46);
        EXPECT_EQ(first->Height(), 164);
        fs::remove(target);
        // Gone from the disk, yet the same picture: it was not read again.
        EXPECT_EQ(as_vert(), first);
        return;
    }

    std::shared_ptr<FolderItem> resources = ApplicationResourcesFolder();
    ASSERT_TRUE(resources);
    std::string picture = resources->Child("as_vert.png")->NativePath();
    ASSERT_TRUE(fs::exists(picture)) << picture;
    // Beside the build's own folders, on the same file system as the test program.
    fs::path self = fs::read_symlink("/proc/self/exe");
    std::string tmpl = (self.parent_path().parent_path() / "asvert-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so tmpl holds the created folder's name afterwards.
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    fs::path root = tmpl;
    fs::create_directories(root / "bin");
    // The child's executable goes in bin and share/kestrune is left empty, so the child starts
    // with no picture to find.
    fs::create_directories(root / "share/kestrune");
    fs::path linked = root / "bin" / self.filename();
    std::error_code ec;
    fs::create_hard_link(self, linked, ec);
    // If the link fails, a copy serves equally well, because the child depends only on where its
    // executable lives.
    if (ec) fs::copy_file(self, linked);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only the child receives the variable, and it carries the path of the picture to copy in.
        setenv("KESTRUNE_ASVERT_PICTURE", picture.c_str(), 1);
        // The filter runs just this one test in the child, which then takes the child branch
        // above.
        std::string filter = "--gtest_filter=ShellApplication.AsVertLoadsOnceAndRetriesWhileMissing";
        execl(linked.c_str(), linked.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        // If execl fails, _exit ends the child without running the handlers and test teardown
        // inherited from the parent; 127 marks the failed exec.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Cleanup runs before the assertions so that a failing child leaves no folder behind; this
    // overload reports errors through ec instead of throwing.
    fs::remove_all(root, ec);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
