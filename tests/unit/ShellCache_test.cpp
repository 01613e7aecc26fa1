// The window-position cache: file, schema, fetch, update and its warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/TestSupport.h"
#include "framework/Text.h"
#include "shell/cache/mCodeBaseCsh.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mCodebaseStd.h"
#include "shell/mProgramInfo.h"
#include "support/CacheFile.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using namespace mCodeBaseGlv;
using testsupport::CachePath;
using testsupport::HandOver;
using testsupport::QueryCache;
using testsupport::WriteFile;

namespace {
class ShellCache : public ::testing::Test {
protected:
    // Runs before each test, so the fake framework's dialogs and quit requests, the file name
    // constants and the handed-over values all start fresh.
    void SetUp() override {
        fwtest::Reset();
        mCodebaseStd::sSetFileNameConstants();
        testsupport::ResetHandOver();
    }

    // The explanation text of every dialog shown, in the order shown.
    static std::vector<std::string> Explanations() {
        std::vector<std::string> out;
        for (auto& d : fwtest::ShownDialogs()) out.push_back(d.explanation);
        return out;
    }
};

const std::string kWarning1 =
    std::string("Warning:  Could Not Connect to Local Cache (1) ...\nPlease Contact:  ") + MakerInfo::kSupportEmail +
    " ...";

// "<first line>\nCode: <digits>\nMessage: <upper-case text>"
void ExpectErrorWarning(const std::string& text, const std::string& firstLine) {
    // NthField counts from 1. Field 4 must be empty, so the warning has exactly three lines.
    EXPECT_EQ(NthField(text, "\n", 1), firstLine) << text;
    std::string code = NthField(text, "\n", 2);
    std::string message = NthField(text, "\n", 3);
    // rfind with position 0 tests for a prefix. The size check demands at least one character
    // after "Code: ", which is six characters long.
    EXPECT_EQ(code.rfind("Code: ", 0), 0u) << text;
    EXPECT_GT(code.size(), 6u) << text;
    EXPECT_EQ(code.find_first_not_of("0123456789-", 6), std::string::npos) << text;
    EXPECT_EQ(message.rfind("Message: ", 0), 0u) << text;
    // The text after the nine-character "Message: " must already be upper case.
    EXPECT_EQ(message.substr(9), Uppercase(message.substr(9))) << text;
    EXPECT_EQ(NthField(text, "\n", 4), "") << text;
}
}  // namespace

TEST_F(ShellCache, FirstStartCreatesTableAndIndex) {
    // A file of no bytes is what a creation stopped before its table leaves behind.
    struct Case { const char* what; bool emptyFile; };
    for (const Case& c : {Case{"no file", false}, Case{"file of no bytes", true}}) {
        SCOPED_TRACE(c.what);
        fwtest::Reset();
        fs::remove(CachePath());
        if (c.emptyFile) WriteFile(CachePath(), "");
        // On a missing or zero-byte file, set-up must build the table and the index without any
        // dialog or quit request.
        mCodebaseStd::sSetupLocalCache();
        EXPECT_TRUE(fs::exists(CachePath()));
        EXPECT_TRUE(fwtest::ShownDialogs().empty());
        EXPECT_TRUE(fwtest::QuitRequests().empty());
        // Sorting by type descending puts the table row before the index row. QueryCache joins the
        // chosen columns with '|'.
        std::vector<std::string> schema = QueryCache("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type DESC",
                                                     {"type", "name", "tbl_name", "sql"});
        ASSERT_EQ(schema.size(), 2u);
        EXPECT_EQ(schema[0],
                  "table|csh_win_main|csh_win_main|CREATE TABLE csh_win_main (win_name VARCHAR(20) NOT NULL, "
                  "win_height INTEGER NOT NULL, win_width INTEGER NOT NULL,win_left INTEGER NOT NULL, "
                  "win_top INTEGER NOT NULL, win_transp INTEGER Not Null)");
        EXPECT_EQ(schema[1], "index|win_name|csh_win_main|CREATE INDEX win_name ON csh_win_main (win_name)");
        // A second start leaves the file alone.
        mCodebaseStd::sSetupLocalCache();
        EXPECT_TRUE(fwtest::ShownDialogs().empty());
        // Positions are saved again.
        mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("About", 160, 260, 20, 60, 100);
        // Only the one stored name is in the table.
        EXPECT_EQ(QueryCache("SELECT win_name FROM csh_win_main", {"win_name"}), std::vector<std::string>{"About"});
    }
}

// Two copies started at once with no cache yet: the other one makes the file between this one's look
// for it and its own creation.
TEST_F(ShellCache, ACacheAnotherCopyHasJustCreatedIsTakenWithoutAWarning) {
    struct Case {
        const char* what;
        void (*otherCopy)();
        std::vector<std::string> rows;  // the rows afterwards
    };
    const Case cases[] = {
        {"the other copy has made the file, not yet its table", [] { WriteFile(CachePath(), ""); }, {}},
        {"the other copy has made its cache and stored a window",
         [] {
             mCodebaseStd::sSetupLocalCache();
             mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Twitter", 300, 400, 50, 70, 90);
         },
         {"Twitter|300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fwtest::Reset();
        fs::remove(CachePath());
        // The hook runs the other copy's work just before this copy creates the database, between
        // its check for the file and its creation.
        fwtest::SetBeforeDatabaseCreate([&c](const std::string&) { c.otherCopy(); });
        mCodebaseStd::sSetupLocalCache();
        // The streamed message is evaluated only when the check fails, so Explanations()[0] is
        // read only when a warning exists.
        EXPECT_TRUE(Explanations().empty()) << Explanations()[0];
        EXPECT_TRUE(fwtest::QuitRequests().empty());
        EXPECT_EQ(QueryCache("SELECT name FROM sqlite_master ORDER BY type DESC", {"name"}),
                  (std::vector<std::string>{"csh_win_main", "win_name"}));
        // The second case's stored row survives, so set-up adopts the other copy's cache instead
        // of rebuilding it.
        EXPECT_EQ(QueryCache("SELECT * FROM csh_win_main", {"win_name", "win_height"}), c.rows);
    }
}

TEST_F(ShellCache, FetchWithoutRowGivesFirstRunDefaults) {
    mCodebaseStd::sSetupLocalCache();
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("About");
    // With no row, the handed-over values are height 0, width 0, left 100, top 140 and
    // transparency 100. This is the column order the update test confirms.
    EXPECT_EQ(HandOver(), (std::vector<int32_t>{0, 0, 100, 140, 100}));
}

TEST_F(ShellCache, UpdateInsertsThenChangesOneRowPerName) {
    mCodebaseStd::sSetupLocalCache();
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Twitter", 300, 400, 50, 70, 90);
    // Same name, so this changes the Twitter row instead of adding one; negative places are kept.
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Twitter", 310, 410, -40, -10, 90);
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("About", 160, 260, 20, 60, 100);
    EXPECT_EQ(QueryCache("SELECT * FROM csh_win_main ORDER BY win_name",
                    {"win_name", "win_height", "win_width", "win_left", "win_top", "win_transp"}),
              (std::vector<std::string>{"About|160|260|20|60|100", "Twitter|310|410|-40|-10|90"}));
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("Twitter");
    EXPECT_EQ(HandOver(), (std::vector<int32_t>{310, 410, -40, -10, 90}));
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}

TEST_F(ShellCache, StoredZeroPlaceGetsDefaultsButTransparencyStays) {
    mCodebaseStd::sSetupLocalCache();
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("About", 160, 260, 0, 0, 0);
    // The preset 7 is overwritten by the stored 0. A stored transparency of 0 is taken as it is,
    // while a left and top of 0 get the defaults 100 and 140.
    SETpWinTransp(7);
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("About");
    EXPECT_EQ(HandOver(), (std::vector<int32_t>{160, 260, 100, 140, 0}));
}

TEST_F(ShellCache, StoredNumbersBeyondReachAreClampedWhenFetched) {
    struct Case { const char* stored; int32_t fetched; };
    const Case cases[] = {
        {"100000", 100000},
        {"-100000", -100000},
        {"100001", 100000},
        {"-100001", -100000},
        {"2147483648", 100000},
        {"4294967396", 100000},  // 2^32 + 100: cut to 32 bits it would read 100
        {"-4294967196", -100000},
        {"9223372036854775807", 100000},
        {"-9223372036854775808", -100000},
        {"1e300", 100000},
        {"'99999999999999999999'", 100000},
    };
    mCodebaseStd::sSetupLocalCache();
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Twitter", 1, 1, 1, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string v = c.stored;
        // An UPDATE with no columns to read writes the same raw value into all five fields,
        // whether it is an integer, a real or text.
        QueryCache("UPDATE csh_win_main SET win_height = " + v + ", win_width = " + v + ", win_left = " + v +
                       ", win_top = " + v + ", win_transp = " + v,
                   {});
        mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("Twitter");
        // Each field comes back clamped to the range -100000 to 100000. So 100001 and 1e300 give
        // 100000, and -100001 gives -100000.
        EXPECT_EQ(HandOver(), std::vector<int32_t>(5, c.fetched));
    }
}

TEST_F(ShellCache, WindowNameIsBoundNotPasted) {
    mCodebaseStd::sSetupLocalCache();
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("Twitter", 500, 600, 300, 200, 90);
    // Pasted into the text this would match every row.
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("x' OR '1'='1");
    // No row has that name, so the first-run defaults come back.
    EXPECT_EQ(HandOver(), (std::vector<int32_t>{0, 0, 100, 140, 100}));
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("O'Brien", 1, 2, 3, 4, 5);
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("O'Brien");
    EXPECT_EQ(HandOver(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // The Twitter row is still the only one with that name, untouched by either call.
    EXPECT_EQ(QueryCache("SELECT win_name FROM csh_win_main WHERE win_name = 'Twitter'", {"win_name"}).size(), 1u);
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
}

TEST_F(ShellCache, FileWithoutTheTableStoresNothingAndSaysNothing) {
    testsupport::CreateCacheWithoutTable();
    mCodebaseStd::sSetupLocalCache();
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("About", 160, 260, 20, 60, 100);
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("About");
    // Unlike a missing row, a file without the table leaves every handed-over value at zero.
    EXPECT_EQ(HandOver(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    // Set-up does not add the table to such a file.
    EXPECT_TRUE(QueryCache("SELECT name FROM sqlite_master", {"name"}).empty());
    EXPECT_TRUE(fwtest::ShownDialogs().empty());
    EXPECT_TRUE(fwtest::QuitRequests().empty());
}

TEST_F(ShellCache, UnusableFileWarnsThreeThenOneAndQuits) {
    struct Case { const char* what; void (*make)(const std::string&); };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directories(p); }},
        {"corrupt", [](const std::string& p) { WriteFile(p, std::string(4096, 'x') + "not a database"); }},
        {"truncated header", [](const std::string& p) { WriteFile(p, "SQLite format 3"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fwtest::Reset();
        // remove_all is needed because the folder case leaves a directory at the path.
        fs::remove_all(CachePath());
        c.make(CachePath());
        mCodebaseStd::sSetupLocalCache();
        std::vector<std::string> texts = Explanations();
        // Each unusable file gives exactly two warnings, connect error 3 then the support notice,
        // followed by one quit request with code 0.
        ASSERT_EQ(texts.size(), 2u);
        ExpectErrorWarning(texts[0], "Warning:  Could Not Connect to Local Cache (3) ...");
        EXPECT_EQ(texts[1], kWarning1);
        for (auto& d : fwtest::ShownDialogs()) EXPECT_EQ(d.message, "WARNING:");
        EXPECT_EQ(fwtest::QuitRequests(), std::vector<int>{0});
    }
}

TEST_F(ShellCache, CreationFailureWarnsTwoThenThreeThenOne) {
    // The parent folders do not exist, so creating the file fails.
    SETpLocalCacheFileName(testsupport::TestFolder() + "/no/such/folder/Kestrune_Cache.r10");
    mCodebaseStd::sSetupLocalCache();
    std::vector<std::string> texts = Explanations();
    // Creation error 2 comes first, then connect error 3, then the support notice, then one quit
    // request.
    ASSERT_EQ(texts.size(), 3u);
    ExpectErrorWarning(texts[0], "Warning:  Could Not Create Local Cache (2) ...");
    ExpectErrorWarning(texts[1], "Warning:  Could Not Connect to Local Cache (3) ...");
    EXPECT_EQ(texts[2], kWarning1);
    EXPECT_EQ(fwtest::QuitRequests(), std::vector<int>{0});
}

TEST_F(ShellCache, FetchAndUpdateWarnWhenTheyCannotConnect) {
    // No set-up: the file is missing.
    SETpWinHeight(11);
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition("About");
    // Fetch cannot connect, so it leaves the preset height 11 and the reset zeros as they were.
    EXPECT_EQ(HandOver(), (std::vector<int32_t>{11, 0, 0, 0, 0}));
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition("About", 160, 260, 20, 60, 100);
    // Update does not create the missing file.
    EXPECT_FALSE(fs::exists(CachePath()));
    std::vector<std::string> texts = Explanations();
    ASSERT_EQ(texts.size(), 2u);
    ExpectErrorWarning(texts[0], "Warning:  Could Not Connect to Local Cache (4) ...");
    ExpectErrorWarning(texts[1], "Warning:  Could Not Connect to Local Cache (6) ...");
    // These failures warn but never quit.
    EXPECT_TRUE(fwtest::QuitRequests().empty());
}
