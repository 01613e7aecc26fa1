/*
 * Wraps the SQLite C API: a database object opens one file, runs statements and queries, and
 * reports failures through an error code and message that each public call clears first. Queries
 * are read to the end at once into in-memory rows of Cells, so a RecordSet holds no statement,
 * only a weak link to the connection. Edits to a RecordSet's current row collect as pending cells
 * until Update writes them back with an UPDATE that finds the row again by its original values.
 * With AutoCommit off, the first statement opens a transaction that stays open until Commit,
 * Rollback or turning AutoCommit back on.
 */
#include "framework/Database.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Recorder.h"

namespace dbdetail {

// The open handle, shared (weakly) with the record sets so that one outliving its database
// finds the connection gone instead of dangling.
struct Connection {
    // Null while not connected; requireConnection and endTransaction test this before using it.
    sqlite3* db = nullptr;
    bool autoCommit = true;
    // Set by the database's constructor and cleared by its destructor, so a RecordSet's Update
    // finds null here once its database is gone and does nothing.
    SQLiteDatabase* owner = nullptr;
};

// One value from a row, or one pending edit; type is an SQLite type code, and integer also holds
// SQLite's numeric conversion of float and text values so that Int64Value gives a number for them.
struct Cell {
    int type = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0;
    std::string text;  // text, or the bytes of a blob
};

// Doubles every double quote and wraps the result in quotes, so a"b becomes "a""b".
std::string quoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Folds only ASCII A to Z, so "Name" matches "nAME" while any other byte must match exactly.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the cell may be destroyed before the statement
// steps; any type code other than the four listed binds NULL.
int bindCell(sqlite3_stmt* st, int index, const Cell& cell) {
    switch (cell.type) {
    case SQLITE_INTEGER: return sqlite3_bind_int64(st, index, cell.integer);
    case SQLITE_FLOAT: return sqlite3_bind_double(st, index, cell.real);
    case SQLITE_TEXT:
        return sqlite3_bind_text(st, index, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_TRANSIENT);
    case SQLITE_BLOB:
        return sqlite3_bind_blob(st, index, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_TRANSIENT);
    default: return sqlite3_bind_null(st, index);
    }
}

// Fills every field SQLite can convert to: a REAL 2.5 gives real 2.5, integer 2 and text "2.5",
// and an INTEGER column also gets its text form.
Cell readCell(sqlite3_stmt* st, int column) {
    Cell cell;
    cell.type = sqlite3_column_type(st, column);
    switch (cell.type) {
    case SQLITE_INTEGER: cell.integer = sqlite3_column_int64(st, column); break;
    case SQLITE_FLOAT:
        cell.real = sqlite3_column_double(st, column);
        cell.integer = sqlite3_column_int64(st, column);
        break;
    case SQLITE_TEXT:
        cell.integer = sqlite3_column_int64(st, column);
        break;
    default: break;
    }
    // Blob bytes are copied by length because they may contain zero bytes.
    if (cell.type == SQLITE_BLOB) {
        const void* bytes = sqlite3_column_blob(st, column);
        cell.text.assign(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(st, column)));
    } else if (cell.type != SQLITE_NULL) {
        const unsigned char* text = sqlite3_column_text(st, column);
        if (text)
            cell.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(st, column)));
    }
    return cell;
}

// Finalizes a statement on every return path through Statement.
struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

}  // namespace dbdetail

using dbdetail::Cell;
using dbdetail::Statement;
using dbdetail::Connection;

struct RecordSet::Impl {
    std::weak_ptr<Connection> conn;
    // Parallel vectors with one entry per result column: the name as shown, and the database,
    // table and source column it came from; the last three are empty for a computed column.
    std::vector<std::string> names, databases, tables, origins;
    std::vector<std::vector<Cell>> rows;
    // Index into rows; equal to rows.size() means past the end.
    size_t current = 0;
    std::map<int, Cell> pending;  // column -> new value, until Update

    // A pending value hides the row's value, so a field reads back what was set before Update; at
    // EOF rows.at throws std::out_of_range.
    const Cell& cell(int column) const {
        auto it = pending.find(column);
        return it != pending.end() ? it->second : rows.at(current).at(static_cast<size_t>(column));
    }
};

// -------------------------------------------------------------------------------------------- SQLiteDatabase

struct SQLiteDatabase::Impl {
    // Shared with every RecordSet this database makes; they hold it weakly.
    std::shared_ptr<Connection> conn = std::make_shared<Connection>();

    static void clearError(SQLiteDatabase& o) {
        o.errorCode_ = 0;
        o.errorMessage_.clear();
    }
    static void setError(SQLiteDatabase& o, int code, const std::string& message) {
        o.errorCode_ = code;
        o.errorMessage_ = message;
    }
    // Prefers the handle's extended code and message; with no handle only the result code and
    // SQLite's generic text for it are available.
    static void setErrorFromHandle(SQLiteDatabase& o, sqlite3* db, int rc) {
        if (db)
            setError(o, sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : rc, sqlite3_errmsg(db));
        else
            setError(o, rc, sqlite3_errstr(rc));
    }
    // Before a connection is made: the old one ends and the error is cleared; false without a file.
    static bool readyToConnect(SQLiteDatabase& o) {
        // Closing first means a second Connect or CreateDatabaseFile never leaves the earlier
        // handle open.
        o.Close();
        clearError(o);
        if (o.DatabaseFile) return true;
        setError(o, SQLITE_MISUSE, "No database file given");
        return false;
    }
    static bool requireConnection(SQLiteDatabase& o) {
        if (o.d->conn->db) return true;
        setError(o, SQLITE_MISUSE, "The database is not connected");
        return false;
    }
    // With AutoCommit off, every statement runs inside a transaction that Commit or Rollback ends.
    static bool beginIfNeeded(SQLiteDatabase& o) {
        sqlite3* db = o.d->conn->db;
        // sqlite3_get_autocommit is zero while a transaction is open, so with AutoCommit off only
        // the first statement issues BEGIN and later ones join that transaction.
        if (o.d->conn->autoCommit || !sqlite3_get_autocommit(db)) return true;
        int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            setErrorFromHandle(o, db, rc);
            return false;
        }
        return true;
    }
    static bool endTransaction(SQLiteDatabase& o, const char* sql) {
        sqlite3* db = o.d->conn->db;
        // No handle or no open transaction: there is nothing to end, and the error state is left
        // as it was.
        if (!db || sqlite3_get_autocommit(db)) return true;
        clearError(o);
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            setErrorFromHandle(o, db, rc);
            return false;
        }
        return true;
    }
    static bool open(SQLiteDatabase& o, const std::string& path) {
        sqlite3* db = nullptr;
        // No SQLITE_OPEN_CREATE, so a missing file fails here and Connect never creates one.
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            // Waits up to 5000 ms on a locked database before a statement gives up.
            sqlite3_busy_timeout(db, 5000);
            // Opening reads nothing; a query finds out whether the file really is a database.
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            setErrorFromHandle(o, db, rc);
            // The handle may be allocated even when opening fails, so it is closed either way.
            sqlite3_close_v2(db);
            return false;
        }
        o.d->conn->db = db;
        return true;
    }
    // One statement; nil with the error set when it doesn't prepare or `sql` holds none.
    static Statement prepare(SQLiteDatabase& o, sqlite3* db, const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        // Only the first statement of sql is prepared; text after it is not run.
        int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
        if (rc != SQLITE_OK)
            setErrorFromHandle(o, db, rc);
        else if (!st)
            setError(o, SQLITE_MISUSE, "No statement given");
        return Statement(st);
    }
    // Steps a statement to its end, rows ignored; false with the error set when it fails.
    static bool run(SQLiteDatabase& o, sqlite3* db, sqlite3_stmt* st) {
        int rc;
        // Rows a statement yields are stepped past and dropped.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) return true;
        setErrorFromHandle(o, db, rc);
        return false;
    }
    // Binds params starting at *next to the statement's parameters 1..count and leaves *next after
    // the last used, so for "INSERT ... (?, ?); UPDATE ... ?" with three params the second
    // statement gets the third one; parameters left without a value stay NULL.
    static void bindTexts(sqlite3_stmt* st, const std::vector<std::string>& params, size_t* next) {
        int count = sqlite3_bind_parameter_count(st);
        for (int k = 1; k <= count && *next < params.size(); ++k, ++*next) {
            const std::string& p = params[*next];
            sqlite3_bind_text(st, k, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
        }
    }
};

SQLiteDatabase::SQLiteDatabase() : d(std::make_unique<Impl>()) { d->conn->owner = this; }

SQLiteDatabase::~SQLiteDatabase() {
    Close();
    // Cleared after Close so RecordSets that outlive this object find no owner.
    d->conn->owner = nullptr;
}

bool SQLiteDatabase::CreateDatabaseFile() {
    if (!Impl::readyToConnect(*this)) return false;
    const std::string& path = DatabaseFile->NativePath();
    if (fwinternal::testMode()) {
        // std::exchange takes the test hook out, so it runs for one creation only.
        if (auto hook = std::exchange(fwinternal::recorder().beforeDatabaseCreate, nullptr)) hook(path);
    }
    // O_EXCL: an existing file is never replaced or taken over.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        int err = errno;
        Impl::setError(*this, SQLITE_CANTOPEN,
                       err == EEXIST ? std::string("A file is already there") : std::string(std::strerror(err)));
        return false;
    }
    ::close(fd);
    if (!Impl::open(*this, path)) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool SQLiteDatabase::Connect() {
    if (!Impl::readyToConnect(*this)) return false;
    return Impl::open(*this, DatabaseFile->NativePath());
}

void SQLiteDatabase::Close() {
    if (d->conn->db) {
        sqlite3_close_v2(d->conn->db);  // an open transaction is rolled back
        // Later calls then see the database as not connected.
        d->conn->db = nullptr;
    }
}

bool SQLiteDatabase::AutoCommit() const { return d->conn->autoCommit; }

void SQLiteDatabase::SetAutoCommit(bool on) {
    // Turning AutoCommit on commits any open transaction; turning it off begins nothing until the
    // next statement.
    if (on && !d->conn->autoCommit) Impl::endTransaction(*this, "COMMIT");
    d->conn->autoCommit = on;
}

void SQLiteDatabase::SQLExecute(const std::string& sql, const std::vector<std::string>& params) {
    Impl::clearError(*this);
    if (!Impl::requireConnection(*this) || !Impl::beginIfNeeded(*this)) return;
    sqlite3* db = d->conn->db;
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    size_t nextParam = 0;
    while (tail < end) {
        sqlite3_stmt* st = nullptr;
        // prepare_v2 moves tail past the statement it prepared, so the loop walks sql one
        // statement at a time.
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &st, &tail);
        if (rc != SQLITE_OK) {
            Impl::setErrorFromHandle(*this, db, rc);
            return;
        }
        Statement statement(st);
        if (!statement) continue;  // only blanks or a comment
        Impl::bindTexts(st, params, &nextParam);
        // Stops at the first failing statement; statements before it keep their effect.
        if (!Impl::run(*this, db, st)) return;
    }
}

std::shared_ptr<RecordSet> SQLiteDatabase::SQLSelect(const std::string& sql, const std::vector<std::string>& params) {
    Impl::clearError(*this);
    if (!Impl::requireConnection(*this) || !Impl::beginIfNeeded(*this)) return nullptr;
    sqlite3* db = d->conn->db;
    // Rows are read below, before the statement is finalized on return, so the RecordSet holds
    // only copied values.
    Statement statement = Impl::prepare(*this, db, sql);
    if (!statement) return nullptr;
    sqlite3_stmt* st = statement.get();
    size_t nextParam = 0;
    Impl::bindTexts(st, params, &nextParam);

    std::shared_ptr<RecordSet> rs(new RecordSet);
    auto& r = *rs->d;
    r.conn = d->conn;
    int columns = sqlite3_column_count(st);
    for (int c = 0; c < columns; ++c) {
        // A name SQLite does not give becomes empty; empty table and origin mark a column Update
        // refuses to change.
        auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
        r.names.push_back(text(sqlite3_column_name(st, c)));
        r.databases.push_back(text(sqlite3_column_database_name(st, c)));
        r.tables.push_back(text(sqlite3_column_table_name(st, c)));
        r.origins.push_back(text(sqlite3_column_origin_name(st, c)));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<Cell> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) row.push_back(dbdetail::readCell(st, c));
        r.rows.push_back(std::move(row));
    }
    // A failure partway discards the rows already read.
    if (rc != SQLITE_DONE) {
        Impl::setErrorFromHandle(*this, db, rc);
        return nullptr;
    }
    return rs;
}

void SQLiteDatabase::InsertRecord(const std::string& table, const DatabaseRecord& record) {
    Impl::clearError(*this);
    if (!Impl::requireConnection(*this) || !Impl::beginIfNeeded(*this)) return;
    sqlite3* db = d->conn->db;
    // For Column("a", "x") and IntegerColumn("b", 3) this builds INSERT INTO "t" ("a", "b") VALUES
    // (?, ?), bound to text x and integer 3; a record with no values inserts DEFAULT VALUES.
    std::string sql = "INSERT INTO " + dbdetail::quoteIdentifier(table);
    const auto& values = record.Values();
    if (values.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (const auto& v : values) {
            if (!names.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += dbdetail::quoteIdentifier(v.name);
            marks += "?";
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    Statement statement = Impl::prepare(*this, db, sql);
    if (!statement) return;
    // SQLite parameter indexes start at 1, in the same order the names were added.
    int index = 1;
    for (const auto& v : values) {
        Cell cell;
        if (v.isInteger) {
            cell.type = SQLITE_INTEGER;
            cell.integer = v.integer;
        } else {
            cell.type = SQLITE_TEXT;
            cell.text = v.text;
        }
        dbdetail::bindCell(statement.get(), index++, cell);
    }
    Impl::run(*this, db, statement.get());
}

void SQLiteDatabase::Commit() { Impl::endTransaction(*this, "COMMIT"); }

void SQLiteDatabase::Rollback() { Impl::endTransaction(*this, "ROLLBACK"); }

// -------------------------------------------------------------------------------------------- DatabaseRecord

void DatabaseRecord::Column(const std::string& name, const std::string& value) {
    // Fields in Value's order: name, isInteger, text, integer.
    values_.push_back({name, false, value, 0});
}

void DatabaseRecord::IntegerColumn(const std::string& name, int32_t value) {
    values_.push_back({name, true, std::string(), value});
}

// ------------------------------------------------------------------------------------------------- RecordSet

RecordSet::RecordSet() : d(std::make_unique<Impl>()) {}
RecordSet::~RecordSet() = default;

int RecordSet::RecordCount() const { return static_cast<int>(d->rows.size()); }

// An empty result set is at EOF from the start.
bool RecordSet::EOF_() const { return d->current >= d->rows.size(); }

void RecordSet::MoveNext() {
    // Never moves past the end, and unsaved edits of the row being left are dropped.
    if (d->current < d->rows.size()) ++d->current;
    d->pending.clear();
}

DatabaseField RecordSet::Field(const std::string& name) {
    if (EOF_()) throw NilObjectException("There is no current record");
    for (size_t c = 0; c < d->names.size(); ++c)
        if (dbdetail::equalsIgnoringCase(d->names[c], name)) return DatabaseField(this, static_cast<int>(c));
    throw NilObjectException("No column named " + name);
}

void RecordSet::Edit() { d->pending.clear(); }

void RecordSet::Update() {
    // With nothing pending or no current row, Update returns without clearing or setting an error.
    if (d->pending.empty() || EOF_()) return;
    auto conn = d->conn.lock();
    // The database object is gone: the edit cannot be written and nothing is reported.
    if (!conn || !conn->owner) return;
    SQLiteDatabase& owner = *conn->owner;
    SQLiteDatabase::Impl::clearError(owner);
    if (!SQLiteDatabase::Impl::requireConnection(owner)) return;

    // Every changed column must come straight from one table.
    const int first = d->pending.begin()->first;
    // The first pending column, lowest index, decides the table; every other pending column must
    // come from the same table and database and name a real source column.
    const std::string& database = d->databases[static_cast<size_t>(first)];
    const std::string& table = d->tables[static_cast<size_t>(first)];
    for (const auto& [column, value] : d->pending) {
        size_t c = static_cast<size_t>(column);
        if (d->tables[c].empty() || d->origins[c].empty() || d->tables[c] != table || d->databases[c] != database) {
            SQLiteDatabase::Impl::setError(owner, SQLITE_MISUSE, "The column " + d->names[c] + " can't be changed");
            return;
        }
    }
    if (!SQLiteDatabase::Impl::beginIfNeeded(owner)) return;

    // The row is found again by its original values in every column the query took from that table.
    std::string target = dbdetail::quoteIdentifier(database.empty() ? "main" : database) + "." +
                         dbdetail::quoteIdentifier(table);
    std::string sets, where;
    std::vector<const Cell*> binds;
    for (const auto& [column, value] : d->pending) {
        if (!sets.empty()) sets += ", ";
        sets += dbdetail::quoteIdentifier(d->origins[static_cast<size_t>(column)]) + " = ?";
        binds.push_back(&value);
    }
    const auto& row = d->rows[d->current];
    // Every column the query took from that table is matched by its original value with IS, so
    // NULLs match too; for SELECT id, name FROM t with name edited this builds UPDATE "main"."t"
    // SET "name" = ? WHERE rowid = (SELECT rowid FROM "main"."t" WHERE "id" IS ? AND "name" IS ?
    // LIMIT 1), bound to the new name, the old id and the old name.
    for (size_t c = 0; c < d->names.size(); ++c) {
        if (d->origins[c].empty() || d->tables[c] != table || d->databases[c] != database) continue;
        where += where.empty() ? " WHERE " : " AND ";
        where += dbdetail::quoteIdentifier(d->origins[c]) + " IS ?";
        binds.push_back(&row[c]);
    }
    std::string sql = "UPDATE " + target + " SET " + sets + " WHERE rowid = (SELECT rowid FROM " + target + where +
                      " LIMIT 1)";

    sqlite3* db = conn->db;
    Statement statement = SQLiteDatabase::Impl::prepare(owner, db, sql);
    if (!statement) return;
    int index = 1;
    for (const Cell* cell : binds) dbdetail::bindCell(statement.get(), index++, *cell);
    if (!SQLiteDatabase::Impl::run(owner, db, statement.get())) return;
    // Zero changes means no row still holds the original values.
    if (sqlite3_changes(db) == 0) {
        SQLiteDatabase::Impl::setError(owner, SQLITE_NOTFOUND, "The record is no longer there");
        return;
    }
    auto& current = d->rows[d->current];
    // The snapshot takes the new values, so reads show them and a later Update matches the row by
    // them.
    for (auto& [column, value] : d->pending) current[static_cast<size_t>(column)] = value;
    d->pending.clear();
}

// --------------------------------------------------------------------------------------------- DatabaseField

std::string DatabaseField::StringValue() const {
    const Cell& cell = owner_->d->cell(column_);
    // A NULL gives an empty string; an integer set through SetIntegerValue has no text and is
    // formatted here.
    if (cell.type == SQLITE_INTEGER && cell.text.empty()) return std::to_string(cell.integer);
    return cell.text;
}

// Narrowed from the 64-bit value.
int32_t DatabaseField::IntegerValue() const { return static_cast<int32_t>(Int64Value()); }

int64_t DatabaseField::Int64Value() const { return owner_->d->cell(column_).integer; }

bool DatabaseField::IsNull() const { return owner_->d->cell(column_).type == SQLITE_NULL; }

void DatabaseField::SetIntegerValue(int64_t v) {
    Cell cell;
    // Text stays empty; StringValue formats the number when asked.
    cell.type = SQLITE_INTEGER;
    cell.integer = v;
    owner_->d->pending[column_] = cell;
}

void DatabaseField::SetStringValue(const std::string& v) {
    Cell cell;
    cell.type = SQLITE_TEXT;
    cell.text = v;
    // strtoll takes the leading number: "42abc" gives 42 and "abc" gives 0.
    cell.integer = std::strtoll(v.c_str(), nullptr, 10);
    owner_->d->pending[column_] = cell;
}
