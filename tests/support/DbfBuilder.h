// Builds dBase tables (and their .dbt/.fpt memo files) byte by byte for tests, fixtures and
// benchmarks: values are given as text and stored the way dBase writers store them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korvat::test {

// One field descriptor. C fields longer than 255 keep the high length byte in the decimals byte
// (FoxPro habit); name is at most 10 bytes.
struct DbfField {
    std::string name;
    char type = 'C';  // C N F D L M I B Y T
    int length = 10;
    int decimals = 0;
};

// One value of a record. Text is stored by the field type's rule:
//   C  left-aligned, blank-padded          N F  right-aligned, fraction padded to the decimals
//   D  "YYYYMMDD" or "YYYY-MM-DD"          L    T/F/? (also True/False/Y/N); "" is a blank
//   M  the memo text (block number stored in the field; "" stores no block)
//   I  32-bit integer   B  double   Y  currency (4 decimals)   T  "YYYYMMDD[hhmmss]" (binary FoxPro)
// An empty text is a blank field. A raw value is put into the field as it is, padded with blanks
// on the right: the escape hatch for damaged or odd values ("\0", "*", ".").
struct DbfValue {
    DbfValue() = default;
    DbfValue(const char* t) : text(t) {}
    DbfValue(std::string t) : text(std::move(t)) {}
    DbfValue(std::string_view t) : text(t) {}
    std::string text;
    bool raw = false;
};
DbfValue Raw(std::string bytes);
// A field of the given length filled with one byte (e.g. RawFill('\0', 8)).
DbfValue RawFill(char byte, int length);

// Values in field order; missing trailing values are blank.
struct DbfRecord {
    std::vector<DbfValue> values;
    bool deleted = false;
};

struct DbfOptions {
    // 0x03, 0x83 (.dbt memo, dBase III blocks ended by 1A 1A), 0x8B (.dbt, dBase IV blocks: FF FF 08 00
    // and a u32 length that counts these 8 bytes), 0x30, 0xF5 (.fpt: big-endian block header type+length)
    std::uint8_t version = 0x03;
    std::uint8_t languageDriver = 0x00;    // byte 29: 0x00, 0x4D, 0x7A ...
    bool headerTerminator = true;          // 0x0D after the field descriptors
    bool eofMarker = true;                 // 0x1A after the last record
    int year = 2007, month = 5, day = 31;  // last update
    std::uint32_t memoBlockSize = 0;       // 0: 512 for .dbt, 64 for .fpt
    // Slack bytes after the last field of every record, counted in the header's record length (some
    // writers pad their records), each of them slackByte.
    std::uint32_t recordSlack = 0;
    char slackByte = ' ';
};

// Header offsets, for tests that corrupt a built table.
inline constexpr std::size_t kDbfRecordCountAt = 4;    // u32
inline constexpr std::size_t kDbfHeaderLengthAt = 8;   // u16
inline constexpr std::size_t kDbfRecordLengthAt = 10;  // u16
inline constexpr std::size_t kDbfLanguageDriverAt = 29;
// Start of field descriptor i (32 bytes: name[11], type at +11, offset u32 at +12, length at +16,
// decimals at +17).
inline constexpr std::size_t DbfFieldAt(std::size_t i) { return 32 + 32 * i; }
void PutU16(std::string& bytes, std::size_t at, std::uint16_t value);
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value);
std::uint16_t GetU16(std::string_view bytes, std::size_t at);
std::uint32_t GetU32(std::string_view bytes, std::size_t at);

// Whether a version byte goes with an .fpt memo (FoxPro) rather than a .dbt.
bool IsFoxProVersion(std::uint8_t version);
// "x/jckx.dbf" -> "x/jckx.dbt" or "x/jckx.fpt" (upper case when the table's extension is).
std::string MemoPathFor(const std::string& dbfPath, std::uint8_t version);

// The bytes of a table and of its memo file (memo empty when no field is of type M).
struct DbfFiles {
    std::string dbf;
    std::string memo;
};

DbfFiles BuildDbfFiles(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
                       const DbfOptions& options = {});
std::string BuildDbf(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
                     const DbfOptions& options = {});
// Writes the table, and the memo file beside it when there is a memo field.
void WriteDbf(const std::string& path, const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
              const DbfOptions& options = {});

// Encodes one table: header, records and memo blocks. Raises std::invalid_argument for a value
// that does not fit its field or a bad field description.
class DbfEncoder {
  public:
    DbfEncoder(std::vector<DbfField> fields, DbfOptions options);

    const std::vector<DbfField>& Fields() const { return fields_; }
    const DbfOptions& Options() const { return options_; }
    std::uint32_t RecordLength() const { return recordLength_; }
    bool HasMemo() const { return hasMemo_; }

    // Header and field descriptors (and terminator, and the FoxPro backlink area for 0x30).
    std::string Header(std::uint32_t recordCount) const;
    // Appends the record's bytes to out; memo texts become blocks appended to memoBlocks.
    void AppendRecord(const DbfRecord& record, std::string& out, std::string& memoBlocks);
    // The memo file's header block, given the blocks appended so far (their total size).
    std::string MemoHeader() const;
    std::uint32_t MemoBlockSize() const { return memoBlockSize_; }

    // One field's bytes for a value (exactly the field's length), without memo handling.
    std::string EncodeValue(const DbfField& field, const DbfValue& value) const;
    // The same, written over the field's bytes at out.
    void EncodeInto(const DbfField& field, const DbfValue& value, char* out) const;

  private:
    std::string MemoBlock(std::string_view text) const;

    std::vector<DbfField> fields_;
    DbfOptions options_;
    std::uint32_t recordLength_ = 1;
    bool hasMemo_ = false;
    std::uint32_t memoBlockSize_ = 512;
    std::uint32_t nextMemoBlock_ = 1;
};

// Streams a table to a file with constant memory: records are appended, the header's record
// count and the end-of-file byte are written by Close (also by the destructor, errors ignored).
class DbfFileWriter {
  public:
    DbfFileWriter(const std::string& path, std::vector<DbfField> fields, DbfOptions options);
    ~DbfFileWriter();
    DbfFileWriter(const DbfFileWriter&) = delete;
    DbfFileWriter& operator=(const DbfFileWriter&) = delete;

    void Append(const DbfRecord& record);
    // Appends a record already encoded (RecordLength() bytes, deletion flag first).
    void AppendEncoded(std::string_view recordBytes);
    std::uint32_t Count() const { return count_; }
    DbfEncoder& Encoder() { return encoder_; }
    // Raises std::runtime_error when a write fails.
    void Close();

  private:
    void Flush();

    std::string path_;
    DbfEncoder encoder_;
    std::FILE* dbf_ = nullptr;
    std::FILE* memo_ = nullptr;
    std::string buffer_;
    std::string memoBuffer_;
    std::uint32_t count_ = 0;
};

}  // namespace korvat::test
