// The dBase data source: SQLite over our dBase virtual-table module, opened over one folder.
// Every table file of the folder is a table whose name is the file name, dots included
// ("select ... from jckx.dbf" reads the file jckx.dbf).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace korvat {

class DataSource {
public:
    DataSource();
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Opens over folder (the tables are the dBase files in it). Raises EDataSourceError.
    void Connect(const std::string& folder);
    // Closes, also every open reader result; nothing when closed.
    void Disconnect();
    bool IsConnected() const;
    // Connects again over the folder last given; raises EDataSourceError when none was given.
    void EnsureConnected();
    const std::string& Folder() const { return folder_; }

    // Short date pattern for Date values as text ("yyyy-MM-dd" by default; tokens yyyy yy MM M dd d).
    void SetDatePattern(std::string pattern) { datePattern_ = std::move(pattern); }
    const std::string& DatePattern() const { return datePattern_; }

    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string folder_;
    std::string datePattern_ = "yyyy-MM-dd";
};

// Runs one read-only SELECT and holds every record (a static snapshot), so the record count is
// exact as soon as it is open. Values are held as their text forms:
//   Character: stored GBK bytes without padding blanks; Numeric/Float: FormatFloatGeneral;
//   Date: the date pattern; Logical: "True"/"False"; Memo: the whole text; null: "".
class Reader {
public:
    explicit Reader(DataSource& source);
    ~Reader();

    // Replaces the query text (closing first).
    void SetQueryText(std::string sql);
    // Runs the query (connecting again when the source is closed). Raises EDataSourceError when
    // the text is not exactly one read-only statement, or SQLite refuses or fails it.
    void Open();
    bool Active() const { return active_; }
    void Close();

    int RecordCount() const;
    // Moves to the next record; the first record is current right after Open.
    void Next();
    bool Eof() const;

    int FieldCount() const;
    const std::string& FieldName(int field) const;
    // Column index by name, ASCII case ignored; raises EDataSourceError when none matches.
    int FieldIndex(std::string_view name) const;
    // The current record's value as text; valid until Next/Close.
    std::string_view ValueText(int field) const;

private:
    struct Snapshot;
    DataSource& source_;
    std::string sql_;
    bool active_ = false;
    std::unique_ptr<Snapshot> snapshot_;
    std::int64_t current_ = 0;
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
