/*
 * Tests the file layer: how GetFolderItem resolves a bare name into a private data folder read
 * from the environment at each call, and how TextInputStream and TextOutputStream read and write
 * lines. CreateReplacing writes to a temporary file beside the target and puts it in place only on
 * Close, so several tests list the folder to check that the old content lasts until then and no
 * temporary is left. Failures surface as NilObjectException for a null file and as IOException
 * carrying errno, which the FolderItem also keeps as LastErrorCode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::DataFolderPath;
using testsupport::ReadFile;
using testsupport::TestFolder;
using testsupport::WriteFile;

namespace {
// Masking with 07777 keeps the permission bits and drops the file-type bits.
mode_t modeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Files in a folder, hidden ones included.
std::vector<std::string> namesIn(const std::string& folder) {
    // This uses the throwing directory_iterator, so a missing folder fails the test instead of
    // giving an empty list.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

TEST(Files, BareNameResolvesToThePrivateDataFolder) {
    // The test folder is fresh, so it is GetFolderItem itself that creates the data folder, with
    // mode 0700.
    ASSERT_FALSE(fs::exists(DataFolderPath()));
    auto f = GetFolderItem("TwitterAPISettings.r10", 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->NativePath(), DataFolderPath() + "/TwitterAPISettings.r10");
    EXPECT_EQ(f->Name(), "TwitterAPISettings.r10");
    EXPECT_FALSE(f->Exists()) << "a reference also for a file that isn't there";
    EXPECT_TRUE(fs::is_directory(DataFolderPath()));
    EXPECT_EQ(modeOf(DataFolderPath()), 0700u);
    EXPECT_EQ(f->Parent()->NativePath(), DataFolderPath());
}

TEST(Files, DataFolderFollowsTheEnvironmentOfTheMoment) {
    auto first = GetFolderItem("x", 0);
    // The folder is not cached: the change made after the first call applies to the second.
    setenv("XDG_DATA_HOME", (TestFolder() + "/other").c_str(), 1);
    auto second = GetFolderItem("x", 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->NativePath(), TestFolder() + "/other/Kestrune/x");

    unsetenv("XDG_DATA_HOME");
    auto fallback = GetFolderItem("x", 0);
    ASSERT_TRUE(fallback);
    // Without XDG_DATA_HOME the fallback is $HOME/.local/share/Kestrune, where HOME is the
    // per-test home.
    EXPECT_EQ(fallback->NativePath(), std::string(std::getenv("HOME")) + "/.local/share/Kestrune/x");
}

TEST(Files, NoReferenceWhenTheDataFolderCannotBeMade) {
    // A regular file at the XDG_DATA_HOME path makes the folder impossible to create, so
    // GetFolderItem gives null.
    WriteFile(TestFolder() + "/blocker", "a file where the folder should be");
    setenv("XDG_DATA_HOME", (TestFolder() + "/blocker").c_str(), 1);
    EXPECT_EQ(GetFolderItem("TwitterAPISettings.r10", 0), nullptr);
}

TEST(Files, AbsolutePathIsTakenAsItIs) {
    auto f = GetFolderItem("/tmp/some/file.txt", 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->NativePath(), "/tmp/some/file.txt");
    // Child appends a component even when the parent names a file.
    EXPECT_EQ(f->Child("x")->NativePath(), "/tmp/some/file.txt/x");
}

TEST(Files, WrittenLinesReadBackAndPastTheEndGiveEmpty) {
    auto f = GetFolderItem("creds", 0);
    auto out = TextOutputStream::Create(f);
    // The empty line and the UTF-8 bytes are written unchanged, and each line ends with a single
    // "\n".
    for (const char* line : {"screen", "", "tok\xC3\xA9n", "secret"}) out->WriteLine(line);
    out->Close();
    EXPECT_EQ(ReadFile(f->NativePath()), "screen\n\ntok\xC3\xA9n\nsecret\n");
    EXPECT_TRUE(f->Exists());

    auto in = TextInputStream::Open(f);
    EXPECT_EQ(in->ReadLine(), "screen");
    EXPECT_EQ(in->ReadLine(), "");
    EXPECT_EQ(in->ReadLine(), "tok\xC3\xA9n");
    EXPECT_EQ(in->ReadLine(), "secret");
    // After the last line EOF_ holds, and further reads give "" without throwing.
    EXPECT_TRUE(in->EOF_());
    EXPECT_EQ(in->ReadLine(), "");
    EXPECT_EQ(in->ReadLine(), "");
    in->Close();
}

TEST(Files, ReadLineAcceptsEveryLineEnd) {
    // CR LF counts as one line end and a lone CR as one end, so "d\r\r" gives "d" and then an
    // empty line; the final "\r" ends "e" without adding an empty line.
    auto f = std::make_shared<FolderItem>(WriteFile(TestFolder() + "/mixed", "a\r\nb\rc\nd\r\re\r"));
    auto in = TextInputStream::Open(f);
    for (const char* expected : {"a", "b", "c", "d", "", "e"}) EXPECT_EQ(in->ReadLine(), expected);
    EXPECT_TRUE(in->EOF_());
    EXPECT_EQ(in->ReadLine(), "");
}

TEST(Files, ReadLineAcrossBufferBoundaries) {
    // A CR LF pair split by the read buffer must still count as one line end.
    std::string first(65535, 'x');
    // With 65535 x's, the CR sits at offset 65535 and the LF at 65536.
    std::string content = first + "\r\n" + std::string(70000, 'y') + "\nlast";
    auto f = std::make_shared<FolderItem>(WriteFile(TestFolder() + "/long", content));
    auto in = TextInputStream::Open(f);
    EXPECT_EQ(in->ReadLine(), first);
    EXPECT_EQ(in->ReadLine(), std::string(70000, 'y'));
    EXPECT_EQ(in->ReadLine(), "last");
    // "last" has no line end but still reads as a line.
    EXPECT_EQ(in->ReadLine(), "");
}

TEST(Files, CreateTruncatesAnExistingFile) {
    auto f = std::make_shared<FolderItem>(WriteFile(TestFolder() + "/old", "old old old old\nmore\n"));
    auto out = TextOutputStream::Create(f);
    out->WriteLine("new");
    out->Close();
    // The longer old content is gone entirely, not overwritten in part.
    EXPECT_EQ(ReadFile(f->NativePath()), "new\n");
}

TEST(Files, NilFileRaisesNilObjectException) {
    EXPECT_THROW(TextInputStream::Open(nullptr), NilObjectException);
    EXPECT_THROW(TextOutputStream::Create(nullptr), NilObjectException);
    EXPECT_THROW(TextOutputStream::CreateReplacing(nullptr, 0600), NilObjectException);
}

TEST(Files, OpenFailuresRaiseIOExceptionWithErrno) {
    const std::string fileAsParent = WriteFile(TestFolder() + "/plain", "x");
    fs::create_directories(TestFolder() + "/folder");
    struct Case { std::string path; int err; };
    // /dev/null exists and opens, but it is not a regular file, and Open reports EINVAL for it.
    for (const Case& c : std::initializer_list<Case>{{TestFolder() + "/missing", ENOENT},
                                                     {TestFolder() + "/folder", EISDIR},
                                                     {fileAsParent + "/child", ENOTDIR},
                                                     {"/dev/null", EINVAL}}) {  // no regular file
        auto f = std::make_shared<FolderItem>(c.path);
        try {
            TextInputStream::Open(f);
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const IOException& e) {
            EXPECT_EQ(e.ErrorNumber, c.err) << c.path;
            EXPECT_EQ(f->LastErrorCode(), c.err) << c.path;
        }
    }
    // Create does not make missing parent folders, so a missing chain gives ENOENT.
    for (const Case& c : std::initializer_list<Case>{{TestFolder() + "/folder", EISDIR},
                                                     {fileAsParent + "/child", ENOTDIR},
                                                     {TestFolder() + "/no/such/folder/f", ENOENT}}) {
        auto f = std::make_shared<FolderItem>(c.path);
        try {
            TextOutputStream::Create(f);
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const IOException& e) {
            EXPECT_EQ(e.ErrorNumber, c.err) << c.path;
            EXPECT_EQ(f->LastErrorCode(), c.err) << c.path;
        }
    }
}

TEST(Files, CreateReplacingWritesWithTheGivenModeOnClose) {
    const std::string folder = TestFolder() + "/keys";
    auto f = std::make_shared<FolderItem>(WriteFile(folder + "/secret", "old\n"));
    umask(0);  // a wide umask must not widen the file
    auto out = TextOutputStream::CreateReplacing(f, 0600);
    out->WriteLine("new");
    // Until Close, the writes go to a temporary file only.
    EXPECT_EQ(ReadFile(f->NativePath()), "old\n") << "the old file stays until Close";
    out->Close();
    // Restores a usual umask for the later tests in this process.
    umask(022);
    EXPECT_EQ(ReadFile(f->NativePath()), "new\n");
    EXPECT_EQ(modeOf(f->NativePath()), 0600u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"secret"}) << "no temporary file left";
}

TEST(Files, CreateReplacingWithoutCloseKeepsTheOldFile) {
    const std::string folder = TestFolder() + "/keys";
    auto f = std::make_shared<FolderItem>(WriteFile(folder + "/secret", "old\n"));
    {
        auto out = TextOutputStream::CreateReplacing(f, 0600);
        // The stream is destroyed without Close, so its temporary file is dropped and the old file
        // stays.
        out->WriteLine("half");
    }
    EXPECT_EQ(ReadFile(f->NativePath()), "old\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"secret"});

    // For a target that did not exist, an unclosed stream leaves no file at all.
    auto fresh = std::make_shared<FolderItem>(folder + "/fresh");
    { TextOutputStream::CreateReplacing(fresh, 0600)->WriteLine("x"); }
    EXPECT_FALSE(fresh->Exists());
}

TEST(Files, CreateReplacingRemovesTheTemporaryFilesAKilledRunLeft) {
    const std::string folder = TestFolder() + "/keys";
    auto f = std::make_shared<FolderItem>(folder + "/secret");
    // The expected listing below shows .secret.tmp-0badf00d removed while .secret.tmp-notours and
    // the other file's leftover stay, so the cleanup goes by more than the name prefix.
    WriteFile(folder + "/.secret.tmp-0badf00d", "the old secret\n");
    WriteFile(folder + "/.secret.tmp-notours", "");
    WriteFile(folder + "/.other.tmp-12345678", "");
    auto out = TextOutputStream::CreateReplacing(f, 0600);
    out->WriteLine("new");
    out->Close();
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".other.tmp-12345678", ".secret.tmp-notours", "secret"}));
}

TEST(Files, ReadLimitEndsTheFileEarly) {
    auto f = std::make_shared<FolderItem>(WriteFile(TestFolder() + "/lines", "one\ntwo\nthree\n"));
    auto in = TextInputStream::Open(f);
    EXPECT_EQ(in->ReadLine(), "one");  // the rest of the file is buffered by now
    // The limit counts from the current position even though the rest is already buffered: "two\n"
    // takes 4 bytes and "th" the remaining 2.
    in->SetReadLimit(6);
    EXPECT_EQ(in->ReadLine(), "two");
    EXPECT_EQ(in->ReadLine(), "th");
    EXPECT_EQ(in->ReadLine(), "");
    EXPECT_TRUE(in->EOF_());
}

TEST(Files, CreateReplacingFailsCleanly) {
    // A parent that is a regular file refuses even root.
    const std::string plain = WriteFile(TestFolder() + "/plain", "x");
    auto f = std::make_shared<FolderItem>(plain + "/secret");
    try {
        // Creation fails at once with ENOTDIR, and the plain file keeps its content.
        TextOutputStream::CreateReplacing(f, 0600);
        ADD_FAILURE() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.ErrorNumber, ENOTDIR);
        EXPECT_EQ(f->LastErrorCode(), ENOTDIR);
    }
    EXPECT_EQ(ReadFile(plain), "x");

    // A folder in the file's place is refused at once.
    const std::string folder = TestFolder() + "/target";
    fs::create_directories(folder + "/secret");
    auto blocked = std::make_shared<FolderItem>(folder + "/secret");
    // Refused at creation: nothing new appears beside the folder.
    EXPECT_THROW(TextOutputStream::CreateReplacing(blocked, 0600), IOException);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"secret"});

    // A rename that fails at Close raises and leaves no temporary file behind.
    auto late = std::make_shared<FolderItem>(folder + "/late");
    auto out = TextOutputStream::CreateReplacing(late, 0600);
    out->WriteLine("x");
    // A folder appears at the target after creation, so the rename at Close fails; the temporary
    // is removed and the folder is kept.
    fs::create_directories(folder + "/late/inside");
    EXPECT_THROW(out->Close(), IOException);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"late", "secret"}));
    EXPECT_TRUE(fs::is_directory(folder + "/late/inside"));
}

TEST(Files, SpecialFoldersAndResources) {
    const std::string home = std::getenv("HOME");
    unsetenv("XDG_DESKTOP_DIR");
    // With no XDG_DESKTOP_DIR and no ~/Desktop the desktop is home; once ~/Desktop exists it is
    // used, and the variable overrides both.
    EXPECT_EQ(SpecialFolder::Desktop()->NativePath(), home);
    fs::create_directories(home + "/Desktop");
    EXPECT_EQ(SpecialFolder::Desktop()->NativePath(), home + "/Desktop");
    setenv("XDG_DESKTOP_DIR", (TestFolder() + "/desk").c_str(), 1);
    EXPECT_EQ(SpecialFolder::Desktop()->NativePath(), TestFolder() + "/desk");
    unsetenv("XDG_DESKTOP_DIR");

    // The test program lives in <build>/bin, so its resources are <build>/share/kestrune.
    auto resources = ApplicationResourcesFolder();
    // The resources are found relative to the running executable, not the working directory.
    const fs::path expected = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "share/kestrune";
    if (fs::is_directory(expected)) {
        ASSERT_TRUE(resources);
        EXPECT_TRUE(fs::equivalent(resources->NativePath(), expected));
        EXPECT_TRUE(resources->Child("as_vert.png")->Exists());
    } else {
        EXPECT_EQ(resources, nullptr);
    }
}

TEST(Files, OpenAsPictureOfAMissingFileIsNil) {
    EXPECT_EQ(std::make_shared<FolderItem>(TestFolder() + "/nothing.png")->OpenAsPicture(), nullptr);
}

TEST(Files, MacCodesAreKeptWhereTheFileSystemAllows) {
    auto f = std::make_shared<FolderItem>(WriteFile(TestFolder() + "/update.zip", "PK"));
    f->SetMacType("Zip ");
    f->SetMacCreator("Zip ");
    // An empty MacType after setting is taken as a file system that does not keep the codes, so
    // the values are checked only when they stuck.
    if (!f->MacType().empty()) {
        EXPECT_EQ(f->MacType(), "Zip ");
        EXPECT_EQ(f->MacCreator(), "Zip ");
    }
    auto missing = std::make_shared<FolderItem>(TestFolder() + "/missing.zip");
    missing->SetMacType("Zip ");  // nothing happens, nothing is created
    EXPECT_FALSE(missing->Exists());
    // A missing file reads back an empty type.
    EXPECT_EQ(missing->MacType(), "");
}
