// The reader of the dBase data source: one SELECT's records, held as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvat {

class DataSource;
class Snapshot;

// Runs one read-only SELECT and holds every record (a static snapshot), so the record count is
// exact as soon as it is open. Values are held as their text forms:
//   Character: stored GBK bytes without padding blanks; Numeric/Float: FormatFloatGeneral;
//   Date: the date pattern; Logical: "True"/"False"; Memo: the whole text; null: "".
// The values of all records live in one arena of text forms (no allocation per value). The data
// source must outlive its readers; its Disconnect closes them.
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
    friend class DataSource;
    void RequireRecord() const;
    DataSource& source_;
    std::string sql_;
    bool active_ = false;
    bool registered_ = false;  // listed in source_.readers_
    std::unique_ptr<Snapshot> snapshot_;
    std::int64_t current_ = 0;
};

}  // namespace korvat
