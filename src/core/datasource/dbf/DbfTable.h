// The dBase table codec: validates and reads dBase III/IV/5 and FoxPro-style tables, and writes
// changed field bytes back in place.
//
// Header (little-endian):
//   0  version byte (0x03, 0x83, 0x8B with .dbt memo; 0x30, 0xF5 with .fpt memo)
//   1  last update: year-1900, month, day
//   4  record count (u32)      8  header length (u16)      10 record length (u16)
//   29 language driver (ignored: text is GBK whatever it says)
//   32 field descriptors of 32 bytes, ended by 0x0D: name[11] (zero-padded), type, (offset u32),
//      length, decimals, ...
// Visual FoxPro tables (0x30..0x32) keep a 263-byte backlink after the 0x0D; the header length
// counts it. Records follow at the header length: one flag byte (' ' live, '*' deleted), then the
// fields in descriptor order. See docs/formats/dbase.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasource/dbf/FieldTypes.h"
#include "core/text/Errors.h"

namespace korvat {

// A damaged or unsupported dBase table; the message names the file and what is wrong.
class EDbfError : public EKorvatError {
  public:
    using EKorvatError::EKorvatError;
};

}  // namespace korvat

namespace korvat::dbf {

struct FieldDescriptor {
    std::string name;          // bytes before the first zero, at most 11
    char type = 'C';           // a code of the field type table (FieldTypes.h); others are refused
    std::uint32_t offset = 0;  // from the start of the record (the deletion flag is byte 0)
    std::uint32_t length = 0;  // C fields may use the decimals byte as a high length byte (FoxPro)
    std::uint8_t decimals = 0;
};

class DbfTable {
  public:
    // Opens and validates the table (header length, record length >= 1 + field lengths (the slack
    // of padded records is ignored), field
    // count, record count against the file size, field offsets). Raises EDbfError naming the file
    // and what is wrong. The file is mapped read-only; nothing outside it is ever read.
    static std::unique_ptr<DbfTable> Open(const std::string& path);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const std::string& Path() const;
    const std::vector<FieldDescriptor>& Fields() const;
    std::uint32_t RecordCount() const;  // all records, deleted ones included
    std::uint32_t RecordLength() const;
    std::uint32_t HeaderLength() const;
    std::uint8_t Version() const;

    // The raw bytes of record i < RecordCount() (deletion flag first); valid while the table is open.
    const std::uint8_t* Record(std::uint32_t i) const;
    bool IsDeleted(std::uint32_t i) const { return Record(i)[0] == '*'; }

    // The text of a memo block number (from a M field's stored bytes: ten ASCII digits, or four
    // bytes little-endian in Visual FoxPro); "" when there is none. Raises EDbfError when the memo
    // file is missing, or the reference or the block is damaged or lies outside the memo file.
    std::string ReadMemo(std::string_view storedField) const;

    // True while the file on disk is still the one that was opened (same size, time and identity).
    bool StillCurrent() const;
    // A sequential reader is done with records [first, first + count): their pages may leave memory.
    void ReleaseRecords(std::uint32_t first, std::uint32_t count) const;

  private:
    DbfTable();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One change to write: field bytes of a record (already padded to the field length).
struct FieldWrite {
    std::uint32_t record;
    std::uint32_t field;
    std::string bytes;
};

// The same change with bytes that the caller keeps alive during the write.
struct FieldWriteView {
    std::uint32_t record;
    std::uint32_t field;
    std::string_view bytes;
};

struct WriteOptions {
    // For fault tests: the write after this many field writes fails as a disk error would (-1: never).
    int failAfterWrites = -1;
    // True: the changes are on the disk before the call returns (fsync). False, for a scratch file
    // rebuilt whenever it is needed: the OS writes them back in its own time. All or nothing either way.
    bool durable = true;
};

// Writes the changes into the table file in place, in the given order, and sets the header's
// last-update date to today (bytes 1..3: year - 1900, month, day). All or nothing: every write is
// checked first (record and field numbers, lengths); a failing write restores the bytes already
// written. Every other byte of the file stays as it was. No changes: the file is not touched.
// Raises EDbfError.
void WriteFieldsInPlace(const std::string& path, const std::vector<FieldWrite>& writes,
                        const WriteOptions& options = {});
void WriteFieldViewsInPlace(const std::string& path, const std::vector<FieldWriteView>& writes,
                            const WriteOptions& options = {});

}  // namespace korvat::dbf
