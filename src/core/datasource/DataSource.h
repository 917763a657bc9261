// The dBase data source: SQLite over our dBase virtual-table module, opened over one folder.
// Every table file of the folder is a table whose name is the file name, dots included
// ("select ... from jckx.dbf" reads the file jckx.dbf; any letter case; a name without a period
// also finds NAME.dbf). Tables are registered when a statement first names them: unquoted,
// jckx.dbf is table "dbf" of an in-memory schema "jckx"; quoted, "jckx.dbf" is a table of main.
// Statements pass an authorizer that allows reading, UPDATE and plain functions only. The reader
// of SELECT results is in Reader.h; Statement (below) runs an UPDATE.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasource/Reader.h"
#include "core/datasource/sqlite/DbfVtab.h"
#include "core/text/Errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvat {

// A statement the data source refused or could not run (SQLite's message inside).
class EDataSourceError : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

// Closes an SQLite connection (sqlite3_close_v2: statements still open keep it until they end).
struct CloseConnection {
    void operator()(sqlite3* db) const;
};
using ConnectionHandle = std::unique_ptr<sqlite3, CloseConnection>;

// Finalizes an SQLite statement.
struct FinalizeStatement {
    void operator()(sqlite3_stmt* stmt) const;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

class DataSource {
  public:
    DataSource();
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Opens over folder (the tables are the dBase files in it), with durable writes. Raises
    // EDataSourceError.
    void Connect(const std::string& folder);
    // Closes, also every open reader result; nothing when closed.
    void Disconnect();
    bool IsConnected() const;
    // Connects again over the folder last given, keeping the write setting; raises EDataSourceError
    // when none was given.
    void EnsureConnected();
    const std::string& Folder() const { return folder_; }

    // Short date pattern for Date values as text ("yyyy-MM-dd" by default; see text/DatePattern.h).
    void SetDatePattern(std::string pattern) { datePattern_ = std::move(pattern); }
    const std::string& DatePattern() const { return datePattern_; }

    // Durable (the default): an UPDATE's changes are on the disk when it returns. Not durable, for
    // tables that are scratch copies: the OS writes them back in its own time. Either way a failed
    // statement leaves the files as they were. Holds until the next Connect.
    void SetDurableWrites(bool durable) { moduleSettings_.durableWrites = durable; }
    bool DurableWrites() const { return moduleSettings_.durableWrites; }

    // The SQLite connection (nullptr when closed), for tests and tools that look below the reader.
    sqlite3* Handle() const { return db_.get(); }

    // True when sql is one statement that returns records (a SELECT); raises EDataSourceError as
    // Reader::Open would for a text that is refused.
    bool ReturnsRecords(const std::string& sql);

  private:
    friend class Reader;
    friend class Statement;
    struct Tables;

    // Prepares exactly one statement (a non-blank tail is refused), registering the tables it names
    // on the way.
    StatementHandle Prepare(const std::string& sql);
    void Open(const std::string& folder);
    // Makes the table named in SQLite's "no such table" message reachable; false when no table
    // file of the folder has that name or every way to reach it is already registered.
    bool RegisterTable(const std::string& name);
    void RunInternal(const std::string& sql);
    static int Authorize(void* self, int action, const char* a, const char* b, const char* database,
                         const char* trigger);

    ConnectionHandle db_;
    std::string folder_;
    std::string datePattern_ = "yyyy-MM-dd";
    sqlite::DbfModuleSettings moduleSettings_;  // read by the module's tables while connected
    std::unique_ptr<Tables> tables_;
    bool internal_ = false;          // our own ATTACH / CREATE VIRTUAL TABLE pass the authorizer
    std::string deniedAction_;       // what the authorizer refused last, for the error message
    bool authorizerFailed_ = false;  // the authorizer itself failed (an exception) while preparing
    std::string authorizerError_;    // and why, when that could be kept
    std::vector<Reader*> readers_;   // open readers, closed by Disconnect
};

// Runs one statement that returns no records (an UPDATE).
class Statement {
  public:
    explicit Statement(DataSource& source) : source_(source) {}
    void SetText(std::string sql) { sql_ = std::move(sql); }
    const std::string& Text() const { return sql_; }
    // Runs the text (connecting again when the source is closed) and returns the number of
    // changed records. Raises EDataSourceError; a failed statement leaves every table file as it was.
    std::int64_t Run();

  private:
    DataSource& source_;
    std::string sql_;
};

}  // namespace korvat
