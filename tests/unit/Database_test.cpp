/*
 * Exercises SQLiteDatabase against real files in the per-test folder: creating and connecting,
 * failed connections and statements, transactions, parameter binding, identifier quoting, and
 * editing rows through a RecordSet. Most tests build a closed file with makeCache and then open
 * fresh connections with connect, so what they check is what reached the file rather than what one
 * connection still holds. The outcome of SQLExecute, InsertRecord, Update and Rollback is read
 * back through Error, ErrorCode and ErrorMessage, while SQLSelect signals failure with a null
 * record set.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/Database.h"
#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::TestFolder;
using testsupport::WriteFile;

namespace {
// Six columns, one text then five integers; the raw INSERTs below give their values in this order.
const char kCreateTable[] =
    "CREATE TABLE csh_win_main (win_name VARCHAR(20) NOT NULL, win_height INTEGER NOT NULL, "
    "win_width INTEGER NOT NULL,win_left INTEGER NOT NULL, win_top INTEGER NOT NULL, win_transp INTEGER Not Null)";

// A database file with the window table, closed again.
std::shared_ptr<FolderItem> makeCache() {
    // A bare name resolves into the data folder under the test folder, so each test starts without
    // this file.
    auto file = GetFolderItem("Kestrune_Cache.r10", 0);
    SQLiteDatabase db;
    db.DatabaseFile = file;
    // CreateDatabaseFile expects no file at the path; the first test shows that a second call on
    // the same file fails.
    EXPECT_TRUE(db.CreateDatabaseFile()) << db.ErrorMessage();
    db.SQLExecute(kCreateTable);
    db.SQLExecute("CREATE INDEX win_name ON csh_win_main (win_name)");
    EXPECT_FALSE(db.Error()) << db.ErrorMessage();
    // Closing here means every test reaches the table only through a connection of its own.
    db.Close();
    return file;
}

std::unique_ptr<SQLiteDatabase> connect(const std::shared_ptr<FolderItem>& file) {
    auto db = std::make_unique<SQLiteDatabase>();
    db->DatabaseFile = file;
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function that returns
    // a value; on failure the pointer is still returned, and later calls report their own errors.
    EXPECT_TRUE(db->Connect()) << db->ErrorMessage();
    return db;
}
}  // namespace

TEST(Database, CreateConnectsAndRefusesAnExistingFile) {
    auto file = makeCache();
    EXPECT_TRUE(file->Exists());

    SQLiteDatabase again;
    again.DatabaseFile = file;
    // An existing file is refused with the error set, not overwritten.
    EXPECT_FALSE(again.CreateDatabaseFile());
    EXPECT_TRUE(again.Error());
    EXPECT_NE(again.ErrorMessage(), "");

    auto db = connect(file);
    auto rs = db->SQLSelect("SELECT * FROM csh_win_main");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 0);
    // An empty result is still a record set, not null: RecordCount is 0 and EOF_ is true at once.
    EXPECT_TRUE(rs->EOF_());
}

TEST(Database, ConnectFailsForWhatIsNotADatabase) {
    // The file exists and has content, so the failure must come from its format and not from its
    // absence.
    const std::string notADatabase =
        WriteFile(TestFolder() + "/junk.r10", std::string(4096, 'J') + "this is not an SQLite file at all");
    fs::create_directories(TestFolder() + "/folder.r10");
    // Three kinds of failure, namely an absent path, a junk file and a folder; each must give a
    // nonzero code and a message.
    for (const std::string& path : {TestFolder() + "/missing.r10", notADatabase, TestFolder() + "/folder.r10"}) {
        SQLiteDatabase db;
        db.DatabaseFile = std::make_shared<FolderItem>(path);
        EXPECT_FALSE(db.Connect()) << path;
        EXPECT_NE(db.ErrorCode(), 0) << path;
        EXPECT_NE(db.ErrorMessage(), "") << path;
    }
    // Connect opens only existing files: the failed attempt on missing.r10 left nothing behind.
    EXPECT_FALSE(fs::exists(TestFolder() + "/missing.r10")) << "Connect creates nothing";

    SQLiteDatabase db;
    db.DatabaseFile = std::make_shared<FolderItem>(notADatabase);
    db.Connect();
    // For the junk file the code and the message are pinned exactly, as the library reports them.
    EXPECT_EQ(db.ErrorCode(), 26);
    EXPECT_EQ(db.ErrorMessage(), "file is not a database");
}

TEST(Database, SelectOnAMissingTableIsNilWithTheError) {
    auto file = GetFolderItem("empty.r10", 0);
    SQLiteDatabase db;
    db.DatabaseFile = file;
    ASSERT_TRUE(db.CreateDatabaseFile());
    db.SetAutoCommit(false);
    EXPECT_EQ(db.SQLSelect("SELECT * FROM csh_win_main WHERE win_name = 'About'"), nullptr);
    EXPECT_EQ(db.ErrorCode(), 1);
    // A failed select gives null, and the error names the missing table.
    EXPECT_EQ(db.ErrorMessage(), "no such table: csh_win_main");
    db.Rollback();
}

TEST(Database, InsertRecordAndCaseInsensitiveFields) {
    auto file = makeCache();
    {
        auto db = connect(file);
        db->SetAutoCommit(false);
        DatabaseRecord rec;
        // DatabaseRecord collects column and value pairs for InsertRecord; the negative win_left
        // checks that signed values survive the round trip.
        rec.Column("win_name", "Twitter");
        rec.IntegerColumn("win_height", 400);
        rec.IntegerColumn("win_width", 500);
        rec.IntegerColumn("win_left", -40);
        rec.IntegerColumn("win_top", 30);
        rec.IntegerColumn("win_transp", 100);
        db->InsertRecord("csh_win_main", rec);
        EXPECT_FALSE(db->Error()) << db->ErrorMessage();
        // The commit happens in the inner scope, so the second connection below proves that the
        // row reached the file.
        db->Commit();
        EXPECT_FALSE(db->Error()) << db->ErrorMessage();
    }
    auto db = connect(file);
    auto rs = db->SQLSelect("SELECT * FROM csh_win_main WHERE win_name = 'Twitter'");
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    // Field lookup ignores case: win_Height and WIN_WIDTH find the lower-case columns.
    EXPECT_EQ(rs->Field("win_Height").IntegerValue(), 400);
    EXPECT_EQ(rs->Field("WIN_WIDTH").IntegerValue(), 500);
    EXPECT_EQ(rs->Field("win_Left").IntegerValue(), -40);
    EXPECT_EQ(rs->Field("win_name").StringValue(), "Twitter");
    // An integer column read as a string gives its decimal text, "30".
    EXPECT_EQ(rs->Field("win_top").StringValue(), "30");
    // An unknown column throws NilObjectException, and so does any field after MoveNext passes the
    // last row.
    EXPECT_THROW(rs->Field("no_such_column"), NilObjectException);
    rs->MoveNext();
    EXPECT_TRUE(rs->EOF_());
    EXPECT_THROW(rs->Field("win_name"), NilObjectException);
}

TEST(Database, UncommittedWorkIsRolledBack) {
    auto file = makeCache();
    {
        auto db = connect(file);
        db->SetAutoCommit(false);
        DatabaseRecord rec;
        rec.Column("win_name", "About");
        for (const char* c : {"win_height", "win_width", "win_left", "win_top", "win_transp"}) rec.IntegerColumn(c, 1);
        db->InsertRecord("csh_win_main", rec);
        // Rollback drops the first insert; the second is never committed, so it goes when the
        // connection object is destroyed, leaving 0 rows.
        db->Rollback();
        db->InsertRecord("csh_win_main", rec);
        // no Commit: the connection ends with the object
    }
    auto rs = connect(file)->SQLSelect("SELECT * FROM csh_win_main");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 0);
}

TEST(Database, EditUpdateChangesOnlyThatRow) {
    auto file = makeCache();
    {
        auto db = connect(file);
        // Autocommit is left on, so each INSERT stands alone and reaches the file without a
        // Commit; the three rows are seen later.
        db->SQLExecute("INSERT INTO csh_win_main VALUES ('About', 1, 2, 3, 4, 100)");
        db->SQLExecute("INSERT INTO csh_win_main VALUES ('Twitter', 1, 2, 3, 4, 100)");
        db->SQLExecute("INSERT INTO csh_win_main VALUES ('Twitter2', 1, 2, 3, 4, 100)");
        ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    }
    {
        auto db = connect(file);
        db->SetAutoCommit(false);
        auto rs = db->SQLSelect("SELECT * FROM csh_win_main WHERE win_name = 'Twitter'");
        ASSERT_TRUE(rs);
        ASSERT_EQ(rs->RecordCount(), 1);
        // Edit opens the current row, the setters change it (readable at once through Field), and
        // Update writes it back.
        rs->Edit();
        rs->Field("win_height").SetIntegerValue(600);
        rs->Field("win_width").SetIntegerValue(700);
        rs->Field("win_left").SetIntegerValue(-10);
        rs->Field("win_top").SetIntegerValue(80);
        rs->Field("win_transp").SetIntegerValue(90);
        EXPECT_EQ(rs->Field("win_height").IntegerValue(), 600);
        rs->Update();
        EXPECT_FALSE(db->Error()) << db->ErrorMessage();
        db->Commit();
        EXPECT_FALSE(db->Error()) << db->ErrorMessage();
    }
    auto db = connect(file);
    auto rs = db->SQLSelect("SELECT win_name, win_height, win_width, win_left, win_top, win_transp "
                            "FROM csh_win_main ORDER BY win_name");
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 3);
    std::vector<std::string> rows;
    for (; !rs->EOF_(); rs->MoveNext()) {
        std::string row;
        for (const char* c : {"win_name", "win_height", "win_width", "win_left", "win_top", "win_transp"})
            row += rs->Field(c).StringValue() + " ";
        rows.push_back(row);
    }
    // Only the Twitter row changed: Twitter2 shares its prefix and About shares its other values,
    // yet both are untouched.
    EXPECT_EQ(rows, (std::vector<std::string>{"About 1 2 3 4 100 ", "Twitter 600 700 -10 80 90 ",
                                              "Twitter2 1 2 3 4 100 "}));
}

TEST(Database, UpdateOfASelectWithAliasesFindsTheTableColumns) {
    auto file = makeCache();
    auto db = connect(file);
    // The two rows share win_name 'A', so the name cannot tell them apart; Update must still
    // change exactly one of them.
    db->SQLExecute("INSERT INTO csh_win_main VALUES ('A', 1, 1, 1, 1, 1)");
    db->SQLExecute("INSERT INTO csh_win_main VALUES ('A', 2, 2, 2, 2, 2)");
    auto rs = db->SQLSelect("SELECT win_name AS n, win_height AS h FROM csh_win_main WHERE win_height = 2");
    ASSERT_TRUE(rs);
    rs->Edit();
    // "h" is an alias; Update has to map it back to win_height.
    rs->Field("h").SetIntegerValue(5);
    rs->Update();
    EXPECT_FALSE(db->Error()) << db->ErrorMessage();
    auto check = db->SQLSelect("SELECT count(*) AS c FROM csh_win_main WHERE win_height = 5");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->Field("c").IntegerValue(), 1) << "exactly one row changed";

    auto computed = db->SQLSelect("SELECT win_height + 1 AS bigger FROM csh_win_main LIMIT 1");
    ASSERT_TRUE(computed);
    computed->Edit();
    computed->Field("bigger").SetIntegerValue(9);
    computed->Update();
    // A computed column has no table column behind it, so Update sets the error instead of
    // writing.
    EXPECT_TRUE(db->Error()) << "an expression has no row to change";
}

TEST(Database, ParametersBindAsTextQuotesIncluded) {
    auto file = makeCache();
    auto db = connect(file);
    const std::string name = "O'Brien\"; DROP TABLE csh_win_main; --";
    // Both values bind as text: the quotes and semicolons in name are stored verbatim, and "7" in
    // an INTEGER column reads back as the number 7.
    db->SQLExecute("INSERT INTO csh_win_main VALUES (?, ?, 2, 3, 4, 100)", {name, "7"});
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    auto rs = db->SQLSelect("SELECT * FROM csh_win_main WHERE win_name = ?", {name});
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field("win_name").StringValue(), name);
    EXPECT_EQ(rs->Field("win_height").IntegerValue(), 7);
}

TEST(Database, InsertRecordQuotesIdentifiers) {
    auto file = makeCache();
    auto db = connect(file);
    // The table name holds a space and a doubled quote, and the column is the keyword select, so
    // InsertRecord must quote both.
    db->SQLExecute("CREATE TABLE \"odd \"\"name\" (\"select\" TEXT)");
    DatabaseRecord rec;
    rec.Column("select", "it's");
    // The raw name with one quote is passed; InsertRecord doubles the quote itself, giving the
    // table created above.
    db->InsertRecord("odd \"name", rec);
    EXPECT_FALSE(db->Error()) << db->ErrorMessage();
    auto rs = db->SQLSelect("SELECT \"select\" FROM \"odd \"\"name\"");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field("SELECT").StringValue(), "it's");

    // The message names the table as it was given.
    db->InsertRecord("no_such_table", rec);
    EXPECT_EQ(db->ErrorCode(), 1);
    EXPECT_EQ(db->ErrorMessage(), "no such table: no_such_table");
}

TEST(Database, StatementsOnAnUnconnectedDatabaseFail) {
    SQLiteDatabase db;
    // No Connect is called, so both kinds of statement must fail with the error set.
    db.DatabaseFile = GetFolderItem("none.r10", 0);
    EXPECT_EQ(db.SQLSelect("SELECT 1"), nullptr);
    EXPECT_TRUE(db.Error());
    db.SQLExecute("SELECT 1");
    EXPECT_TRUE(db.Error());

    // A failed Connect keeps its error through a Rollback on the unconnected object.
    EXPECT_FALSE(db.Connect());
    int code = db.ErrorCode();
    // Rollback on an unconnected object leaves the Connect error untouched.
    db.Rollback();
    EXPECT_EQ(db.ErrorCode(), code);
}

TEST(Database, RecordSetOutlivingItsDatabaseIsHarmless) {
    auto file = makeCache();
    std::shared_ptr<RecordSet> rs;
    {
        auto db = connect(file);
        db->SQLExecute("INSERT INTO csh_win_main VALUES ('About', 1, 2, 3, 4, 100)");
        // The record set outlives the connection object, which is destroyed at the end of this
        // scope.
        rs = db->SQLSelect("SELECT * FROM csh_win_main");
    }
    ASSERT_TRUE(rs);
    // Values already fetched stay readable; Edit and Update after that must neither throw nor
    // crash.
    EXPECT_EQ(rs->Field("win_name").StringValue(), "About");
    rs->Edit();
    rs->Field("win_height").SetIntegerValue(5);
    rs->Update();  // the connection is gone: nothing happens
}
