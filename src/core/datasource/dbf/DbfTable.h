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
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvat::dbf {

struct FieldDescriptor {
    std::string name;       // bytes before the first zero, at most 11
    char type = 'C';        // C N F D L M I B Y T (and others we refuse)
    std::uint32_t offset;   // from the start of the record (the deletion flag is byte 0)
    std::uint32_t length;   // C fields may use the decimals byte as a high length byte (FoxPro)
    std::uint8_t decimals;
};

class DbfTable {
public:
    // Opens and validates the table (header length, record length = 1 + field lengths, field
    // count, record count against the file size, field offsets). Raises EDbfError naming the file
    // and what is wrong. The file is opened read-only.
    static std::unique_ptr<DbfTable> Open(const std::string& path);
    ~DbfTable();

    const std::string& Path() const;
    const std::vector<FieldDescriptor>& Fields() const;
    std::uint32_t RecordCount() const;  // all records, deleted ones included
    std::uint32_t RecordLength() const;
    std::uint32_t HeaderLength() const;
    std::uint8_t Version() const;

    // The raw bytes of record i (deletion flag first); valid while the table is open.
    const std::uint8_t* Record(std::uint32_t i) const;
    bool IsDeleted(std::uint32_t i) const { return Record(i)[0] == '*'; }

    // The text of a memo block number (from a M field's stored bytes); "" when there is none.
    // Raises EDbfError when the memo file is missing or the block lies outside it.
    std::string ReadMemo(std::string_view storedField) const;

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

// Writes the changes into the table file in place and sets the header's last-update date to
// today. All or nothing: every write is checked first (lengths, bounds); a failing write restores
// the bytes already written. Raises EDbfError.
void WriteFieldsInPlace(const std::string& path, const std::vector<FieldWrite>& writes);

}  // namespace korvat::dbf
