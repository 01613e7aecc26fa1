#pragma once
// The framework's SQLite database class (on the SQLite C API).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FolderItem;

// One column of the current row of a RecordSet. Column names match without regard to case.
class DatabaseField {
public:
    std::string StringValue() const;
    // The value converted to a 32-bit integer (NULL and non-numbers give 0).
    int32_t IntegerValue() const;
    // The value as SQLite's 64-bit integer (NULL and non-numbers give 0).
    int64_t Int64Value() const;
    bool IsNull() const;
    // Changes the value in the row being edited (RecordSet::Edit ... Update).
    void SetIntegerValue(int64_t v);
    void SetStringValue(const std::string& v);

private:
    friend class RecordSet;
    DatabaseField(class RecordSet* owner, int column) : owner_(owner), column_(column) {}
    class RecordSet* owner_;
    int column_;
};

class RecordSet {
public:
    ~RecordSet();
    int RecordCount() const;
    bool EOF_() const;
    void MoveNext();
    // The field of the current row by column name (case-insensitive); raises NilObjectException
    // when there is no such column or no current row.
    DatabaseField Field(const std::string& name);
    // Starts changing the current row; Update writes the changed fields back to that row.
    void Edit();
    void Update();
    struct Impl;

private:
    friend class SQLiteDatabase;
    friend class DatabaseField;
    RecordSet();
    std::unique_ptr<Impl> d;
};

// A new row for InsertRecord: columns in the order they are set.
class DatabaseRecord {
public:
    void Column(const std::string& name, const std::string& value);
    void IntegerColumn(const std::string& name, int32_t value);
    struct Value { std::string name; bool isInteger; std::string text; int64_t integer; };
    const std::vector<Value>& Values() const { return values_; }

private:
    std::vector<Value> values_;
};

class SQLiteDatabase {
public:
    SQLiteDatabase();
    ~SQLiteDatabase();  // ends the connection
    std::shared_ptr<FolderItem> DatabaseFile;
    // Creates the file (replacing nothing: fails when a file is there already) and leaves it connected.
    bool CreateDatabaseFile();
    // Opens an existing file; false when it is missing or is not an SQLite database.
    bool Connect();
    void Close();
    bool AutoCommit() const;
    // false: statements run inside a transaction that Commit or Rollback ends.
    void SetAutoCommit(bool on);
    // Runs a statement; parameters bind to "?" in order. Errors set ErrorCode/ErrorMessage.
    void SQLExecute(const std::string& sql, const std::vector<std::string>& params = {});
    // Runs a query; nil on error (ErrorCode/ErrorMessage set). Parameters bind to "?" in order.
    std::shared_ptr<RecordSet> SQLSelect(const std::string& sql, const std::vector<std::string>& params = {});
    void InsertRecord(const std::string& table, const DatabaseRecord& record);
    void Commit();
    void Rollback();
    bool Error() const { return errorCode_ != 0; }
    int ErrorCode() const { return errorCode_; }
    std::string ErrorMessage() const { return errorMessage_; }
    struct Impl;

private:
    friend class RecordSet;
    std::unique_ptr<Impl> d;
    int errorCode_ = 0;
    std::string errorMessage_;
};
