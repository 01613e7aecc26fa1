/*
 * Gives tests the window-position cache's file in the data folder, a way to create that file
 * without its table, row queries on it, and the five geometry values handed over through the
 * mCodeBaseGlv accessors. Each query opens its own connection, and failures become gtest failures
 * instead of exceptions.
 */
#include "support/CacheFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/Database.h"
#include "framework/Files.h"
#include "shell/mCodeBaseGlv.h"
#include "support/TestFolders.h"

namespace testsupport {

std::string CachePath() { return DataFolderPath() + "/Kestrune_Cache.r10"; }

void CreateCacheWithoutTable() {
    std::filesystem::create_directories(DataFolderPath());
    SQLiteDatabase db;
    db.DatabaseFile = std::make_shared<FolderItem>(CachePath());
    // ASSERT_TRUE returns from this void function on failure, so nothing is written to a file that
    // could not be created.
    ASSERT_TRUE(db.CreateDatabaseFile()) << db.ErrorMessage();
    // Written, so not a file of no bytes (which is a cache that never got its table).
    db.SQLExecute("PRAGMA user_version = 1");
    db.Close();
}

std::vector<std::string> QueryCache(const std::string& sql, const std::vector<std::string>& columns,
                                    const std::vector<std::string>& params) {
    std::vector<std::string> rows;
    SQLiteDatabase db;
    db.DatabaseFile = std::make_shared<FolderItem>(CachePath());
    // A non-fatal check, so the query below is still tried.
    EXPECT_TRUE(db.Connect()) << db.ErrorMessage();
    std::shared_ptr<RecordSet> rs = db.SQLSelect(sql, params);
    if (!rs) {
        ADD_FAILURE() << "query failed: " << sql << ": " << db.ErrorMessage();
        return rows;
    }
    for (; !rs->EOF_(); rs->MoveNext()) {
        std::string row;
        // With columns {"w","h"} and values 300 and 200, the row is "300|200".
        for (size_t i = 0; i < columns.size(); ++i) row += (i ? "|" : "") + rs->Field(columns[i]).StringValue();
        rows.push_back(row);
    }
    return rows;
}

std::vector<int32_t> HandOver() {
    using namespace mCodeBaseGlv;
    // In the order the header documents: height, width, left, top, transparency.
    return {GETpWinHeight(), GETpWinWidth(), GETpWinLeft(), GETpWinTop(), GETpWinTransp()};
}

void ResetHandOver() {
    using namespace mCodeBaseGlv;
    SETpWinHeight(0);
    SETpWinWidth(0);
    SETpWinLeft(0);
    SETpWinTop(0);
    SETpWinTransp(0);
}

}  // namespace testsupport
