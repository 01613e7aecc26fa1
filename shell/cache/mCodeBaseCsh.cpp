// The window-position cache: one SQLite file, one table, one row per window name.
#include "shell/cache/mCodeBaseCsh.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/Database.h"
#include "framework/Files.h"
#include "framework/System.h"
#include "framework/Text.h"
#include "framework/Window.h"
#include "shell/mCodeBaseGlv.h"
#include "shell/mCodebaseStd.h"
#include "shell/mProgramInfo.h"

namespace mCodeBaseCsh {
namespace {
// Joined without a blank after the comma: the file's schema text is exactly this.
const std::string kCreateTable =
    std::string("CREATE TABLE csh_win_main (win_name VARCHAR(20) NOT NULL, win_height INTEGER NOT NULL, "
                "win_width INTEGER NOT NULL,") +
    "win_left INTEGER NOT NULL, win_top INTEGER NOT NULL, win_transp INTEGER Not Null)";
const std::string kCreateIndex = "CREATE INDEX win_name ON csh_win_main (win_name)";
// The name is bound, never pasted into the text.
const std::string kSelectWindow = "SELECT * FROM csh_win_main WHERE win_name = ?";

std::shared_ptr<FolderItem> CacheFile() { return GetFolderItem(mCodeBaseGlv::GETpLocalCacheFileName(), 0); }

void WarnWithError(const std::string& firstLine, const SQLiteDatabase& db) {
    mCodebaseStd::sDisplayWarningMessage(firstLine + EndOfLine + "Code: " + Uppercase(Str(db.ErrorCode())) +
                                         EndOfLine + "Message: " + Uppercase(db.ErrorMessage()));
}

// Sets the cache file and connects; on failure shows `warning` with the database's error.
bool ConnectOrWarn(SQLiteDatabase& db, const std::string& warning) {
    db.DatabaseFile = CacheFile();
    if (db.Connect()) return true;
    WarnWithError(warning, db);
    return false;
}

// A stored number beyond any screen is taken as the nearest one within reach: whatever the file holds,
// the windows compute with small numbers.
int32_t CachedValue(RecordSet& rs, const char* column) {
    constexpr int64_t kLimit = 100000;
    return static_cast<int32_t>(std::clamp(rs.Field(column).Int64Value(), -kLimit, kLimit));
}

// A place of 0 is no place: the first-run place instead.
void DefaultPlace() {
    if (mCodeBaseGlv::GETpWinLeft() == 0) mCodeBaseGlv::SETpWinLeft(100);
    if (mCodeBaseGlv::GETpWinTop() == 0) mCodeBaseGlv::SETpWinTop(140);
}

// What is at the cache's place. A file of no bytes is a cache whose creation has not written its table
// (it stopped, or another copy of the program is at it): SQLite takes it for an empty database, and it
// gets its table. Any other file is the cache, left as it is whatever it holds.
enum class CacheFound { Nothing, NeverWritten, Cache };

CacheFound LookForCache() {
    std::shared_ptr<FolderItem> file = CacheFile();
    if (!file || !file->Exists()) return CacheFound::Nothing;
    return !file->Directory() && file->Length() == 0 ? CacheFound::NeverWritten : CacheFound::Cache;
}
}  // namespace

void sRBDB_CreateCacheDatabaseIfNotExist() {
    CacheFound found = LookForCache();
    if (found == CacheFound::Cache) return;

    SQLiteDatabase db;
    db.DatabaseFile = CacheFile();
    bool ready = found == CacheFound::NeverWritten ? db.Connect() : db.CreateDatabaseFile();
    if (!ready && found == CacheFound::Nothing) {
        // Another copy started at the same moment may have made the file since it was looked for:
        // that file is the cache, taken as if it had been there.
        found = LookForCache();
        if (found == CacheFound::Cache) return;
        if (found == CacheFound::NeverWritten) ready = db.Connect();
    }
    if (ready) {
        db.SQLExecute(kCreateTable);
        db.SQLExecute(kCreateIndex);
        db.Close();
    } else {
        WarnWithError("Warning:  Could Not Create Local Cache (2) ...", db);
    }
}

bool fRBDB_ConnectToLocalCache() {
    SQLiteDatabase db;
    return ConnectOrWarn(db, "Warning:  Could Not Connect to Local Cache (3) ...");
}

void SQL_s_Cache_FetchWindowPosition(const std::string& name) {
    SQLiteDatabase db;
    if (!ConnectOrWarn(db, "Warning:  Could Not Connect to Local Cache (4) ...")) return;
    db.SetAutoCommit(false);
    std::shared_ptr<RecordSet> rs = db.SQLSelect(kSelectWindow, {name});
    if (!rs) return;  // no table: nothing changes, nothing to say

    if (rs->RecordCount() < 1) {
        DefaultPlace();
        if (mCodeBaseGlv::GETpWinTransp() == 0) mCodeBaseGlv::SETpWinTransp(100);
        return;
    }

    mCodeBaseGlv::SETpWinHeight(CachedValue(*rs, "win_Height"));
    mCodeBaseGlv::SETpWinWidth(CachedValue(*rs, "win_Width"));
    mCodeBaseGlv::SETpWinLeft(CachedValue(*rs, "win_Left"));
    mCodeBaseGlv::SETpWinTop(CachedValue(*rs, "win_Top"));
    mCodeBaseGlv::SETpWinTransp(CachedValue(*rs, "win_Transp"));
    DefaultPlace();  // the stored transparency stays as it is
}

void SQL_s_Cache_UpdateWindowPosition(const std::string& name, int32_t height, int32_t width, int32_t left,
                                      int32_t top, int32_t transp) {
    SQLiteDatabase db;
    if (!ConnectOrWarn(db, "Warning:  Could Not Connect to Local Cache (6) ...")) return;
    db.SetAutoCommit(false);
    std::shared_ptr<RecordSet> rs = db.SQLSelect(kSelectWindow, {name});
    if (!rs) return;

    if (rs->RecordCount() > 0) {
        rs->Edit();
        rs->Field("win_height").SetIntegerValue(height);
        rs->Field("win_width").SetIntegerValue(width);
        rs->Field("win_left").SetIntegerValue(left);
        rs->Field("win_top").SetIntegerValue(top);
        rs->Field("win_transp").SetIntegerValue(transp);
        rs->Update();
        db.Commit();
    } else {
        DatabaseRecord record;
        record.Column("win_name", name);
        record.IntegerColumn("win_height", height);
        record.IntegerColumn("win_width", width);
        record.IntegerColumn("win_left", left);
        record.IntegerColumn("win_top", top);
        record.IntegerColumn("win_transp", transp);
        db.InsertRecord("csh_win_main", record);
        db.Commit();
    }
}
}  // namespace mCodeBaseCsh

namespace mCodebaseStd {
void sSetupLocalCache() {
    mCodeBaseCsh::sRBDB_CreateCacheDatabaseIfNotExist();
    if (!mCodeBaseCsh::fRBDB_ConnectToLocalCache()) {
        sDisplayWarningMessage(std::string("Warning:  Could Not Connect to Local Cache (1) ...") + EndOfLine +
                               "Please Contact:  " + MakerInfo::kSupportEmail + " ...");
        Quit(0);
    }
}
}  // namespace mCodebaseStd

namespace WindowPlacement {
void Restore(Window& window, const std::string& name) {
    mCodeBaseCsh::SQL_s_Cache_FetchWindowPosition(name);

    const int32_t height = mCodeBaseGlv::GETpWinHeight();
    const int32_t width = mCodeBaseGlv::GETpWinWidth();
    const int32_t left = mCodeBaseGlv::GETpWinLeft();
    const int32_t top = mCodeBaseGlv::GETpWinTop();

    window.SetHeight(window.MinHeight() > height ? window.MinHeight() : height);
    window.SetWidth(window.MinWidth() > width ? window.MinWidth() : width);
    // Keep a window that was left near the screen's top left clear of the menu bar and edge;
    // negative places (another screen) stay as they were.
    window.SetLeft(left >= 0 && left < 20 ? 20 : left);
    window.SetTop(top >= 0 && top < 60 ? 60 : top);
}

void Store(Window& window, const std::string& name, int32_t transparency) {
    const int32_t height = window.Height();
    const int32_t width = window.Width();
    const int32_t left = window.Left();
    const int32_t top = window.Top();
    mCodeBaseCsh::SQL_s_Cache_UpdateWindowPosition(name, height, width, left, top, transparency);
}
}  // namespace WindowPlacement
