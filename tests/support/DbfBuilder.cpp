// Builds dBase tables and memo files byte by byte (see DbfBuilder.h).
#include "support/DbfBuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/datasource/dbf/FieldTypes.h"
#include "core/text/ByteOrder.h"

namespace korvat::test {

namespace {

// Returns true for an empty string, which SplitDecimal relies on: in "12." the empty fraction
// passes.
bool IsDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Strips only space characters from both ends. Tabs and other whitespace stay and make the numeric
// checks fail.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Every encoding error goes through here as std::invalid_argument naming the field, the problem
// and the offending value in quotes.
[[noreturn]] void Bad(const DbfField& field, std::string_view what, std::string_view value) {
    throw std::invalid_argument("DbfBuilder: field " + field.name + ": " + std::string(what) + ": \"" +
                                std::string(value) + "\"");
}

// Big-endian store, used only for the FoxPro memo layout. The other memo and header numbers use
// the little-endian PutU16 and PutU32.
void PutBe32(std::string& out, std::size_t at, std::uint32_t value) { StoreBe32(Bytes(&out[at]), value); }

// Splits "-12.5" into sign, integer digits and fraction digits; false when it is not a plain
// decimal number.
bool SplitDecimal(std::string_view s, bool& negative, std::string& whole, std::string& fraction) {
    // A lone sign, ".", or an empty string leaves both parts empty and is rejected. A second dot
    // or an exponent lands in a part and fails IsDigits. For example, "+7.25" gives negative
    // false, whole "7" and fraction "25".
    negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::size_t dot = s.find('.');
    whole = std::string(s.substr(0, dot));
    fraction = dot == std::string_view::npos ? "" : std::string(s.substr(dot + 1));
    if (whole.empty() && fraction.empty()) return false;
    return IsDigits(whole) && IsDigits(fraction);
}

// Days from the civil date to the Julian day number (the FoxPro datetime's day part).
std::int64_t JulianDay(int y, int m, int d) {
    // Integer-only Julian day number. For 2000-01-01, a=1, yy=6799, mm=10, and
    // 1+306+2481635+1699-67+16-32045 = 2451545.
    int a = (14 - m) / 12;
    std::int64_t yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

}  // namespace

// A raw value bypasses type checks: EncodeInto copies its bytes left-aligned over spaces, and
// AppendRecord stores it even in a memo field instead of writing a memo block.
DbfValue Raw(std::string bytes) {
    DbfValue v(std::move(bytes));
    v.raw = true;
    return v;
}

// A raw value of length copies of byte, e.g. to fill a field with bytes no type encoding would
// produce.
DbfValue RawFill(char byte, int length) { return Raw(std::string(static_cast<std::size_t>(length), byte)); }

// Little-endian stores into an existing string. The caller must already have sized bytes to cover
// at plus the width.
void PutU16(std::string& bytes, std::size_t at, std::uint16_t value) { StoreLe16(Bytes(&bytes[at]), value); }
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) { StoreLe32(Bytes(&bytes[at]), value); }

std::uint16_t GetU16(std::string_view bytes, std::size_t at) { return LoadLe16(Bytes(bytes.data() + at)); }

std::uint32_t GetU32(std::string_view bytes, std::size_t at) { return LoadLe32(Bytes(bytes.data() + at)); }

// These three version bytes select the FoxPro layout: an .fpt memo with big-endian block headers,
// default 64-byte blocks, and field offsets in the descriptors.
bool IsFoxProVersion(std::uint8_t version) { return version == 0x30 || version == 0x31 || version == 0xF5; }

// Replaces the extension, matching the case of its first letter: "d/JCKX.DBF" gives "d/JCKX.FPT"
// for FoxPro. A dot before the last slash does not count as an extension: "a.b/t" gives
// "a.b/t.dbt".
std::string MemoPathFor(const std::string& dbfPath, std::uint8_t version) {
    std::string ext = IsFoxProVersion(version) ? "fpt" : "dbt";
    std::size_t dot = dbfPath.rfind('.');
    std::size_t slash = dbfPath.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return dbfPath + "." + ext;
    if (dot + 1 < dbfPath.size() && dbfPath[dot + 1] >= 'A' && dbfPath[dot + 1] <= 'Z') {
        for (char& c : ext) c = static_cast<char>(c - 'a' + 'A');
    }
    return dbfPath.substr(0, dot + 1) + ext;
}

// Validates every field up front so that later encoding only checks values. Names take 1 to 10
// bytes, C fields 1 to 65535, and other types 1 to 255.
DbfEncoder::DbfEncoder(std::vector<DbfField> fields, DbfOptions options)
    : fields_(std::move(fields)), options_(options) {
    for (const DbfField& f : fields_) {
        if (f.name.empty() || f.name.size() > 10) Bad(f, "name must have 1 to 10 bytes", f.name);
        if (f.length < 1 || f.length > (f.type == 'C' ? 65535 : 255)) Bad(f, "bad length", std::to_string(f.length));
        if (f.type == 'M') hasMemo_ = true;
        recordLength_ += static_cast<std::uint32_t>(f.length);
    }
    recordLength_ += options_.recordSlack;
    bool fox = IsFoxProVersion(options_.version);
    // A memo block size of 0 means the default. The first data block follows the 512-byte memo
    // header rounded up to whole blocks: 8 with 64-byte blocks, 1 with 512, and 6 with 100.
    memoBlockSize_ = options_.memoBlockSize != 0 ? options_.memoBlockSize : (fox ? 64 : 512);
    // The memo file's header takes the first 512 bytes; blocks are counted from the file's start.
    nextMemoBlock_ = (512 + memoBlockSize_ - 1) / memoBlockSize_;
}

// Builds the header for a given record count, so DbfFileWriter can write it with 0 first and
// overwrite it in place later. Its length depends only on the fields and options: 3 fields, a
// terminator and version 0x30 give 32+96+1+263 = 392.
std::string DbfEncoder::Header(std::uint32_t recordCount) const {
    bool backlink = options_.version == 0x30 || options_.version == 0x31;
    std::size_t length = 32 + 32 * fields_.size() + (options_.headerTerminator ? 1 : 0) + (backlink ? 263 : 0);
    std::string h(length, '\0');
    h[0] = static_cast<char>(options_.version);
    h[1] = static_cast<char>(options_.year - 1900);
    h[2] = static_cast<char>(options_.month);
    h[3] = static_cast<char>(options_.day);
    PutU32(h, kDbfRecordCountAt, recordCount);
    PutU16(h, kDbfHeaderLengthAt, static_cast<std::uint16_t>(length));
    PutU16(h, kDbfRecordLengthAt, static_cast<std::uint16_t>(recordLength_));
    // The flag byte at 28 is set only for the two versions that carry the 263-byte backlink area,
    // and only when a memo field exists.
    if (backlink && hasMemo_) h[28] = 0x02;
    h[kDbfLanguageDriverAt] = static_cast<char>(options_.languageDriver);
    // FoxPro descriptors store each field's offset within the record, starting at 1 because byte 0
    // is the deletion flag.
    std::uint32_t offset = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const DbfField& f = fields_[i];
        std::size_t at = DbfFieldAt(i);
        std::memcpy(&h[at], f.name.data(), f.name.size());
        h[at + 11] = f.type;
        if (IsFoxProVersion(options_.version)) PutU32(h, at + 12, offset);
        h[at + 16] = static_cast<char>(f.length & 0xFF);
        // A C field longer than 255 keeps its high length byte where the decimal count would go:
        // length 300 stores 44 and 1.
        h[at + 17] = static_cast<char>(f.type == 'C' && f.length > 255 ? f.length >> 8 : f.decimals);
        offset += static_cast<std::uint32_t>(f.length);
    }
    if (options_.headerTerminator) h[DbfFieldAt(fields_.size())] = 0x0D;
    return h;
}

// Returns exactly field.length bytes, spaces or zeros where the value leaves room.
std::string DbfEncoder::EncodeValue(const DbfField& field, const DbfValue& value) const {
    std::string out(static_cast<std::size_t>(field.length), ' ');
    EncodeInto(field, value, out.data());
    return out;
}

// Writes exactly field.length bytes into out. Blank input is accepted for every type and returns
// before any length check, so only non-blank values need the type's fixed length.
void DbfEncoder::EncodeInto(const DbfField& field, const DbfValue& value, char* out) const {
    const std::size_t len = static_cast<std::size_t>(field.length);
    std::memset(out, ' ', len);
    const std::string& text = value.text;
    if (value.raw) {
        if (text.size() > len) Bad(field, "raw bytes longer than the field", text);
        std::memcpy(out, text.data(), text.size());
        return;
    }
    const dbf::FieldType* type = dbf::FindFieldType(field.type);
    if (type == nullptr) Bad(field, "unknown field type", std::string(1, field.type));
    // A fixed-size type takes exactly its length; a blank value is accepted in any length.
    const bool fixedFits = type->fixedLength == 0 || len == type->fixedLength;
    switch (type->form) {
        case dbf::StoredForm::Character: {
            if (text.size() > len) Bad(field, "text longer than the field", text);
            std::memcpy(out, text.data(), text.size());
            return;
        }
        // Right-aligned and zero-padded to the field's decimals. With length 8 and 2 decimals,
        // "-3.5" becomes "   -3.50", and ".5" with 1 decimal becomes "0.5".
        case dbf::StoredForm::Numeric: {
            std::string t = Trim(text);
            if (t.empty()) return;
            bool negative;
            std::string whole, fraction;
            if (!SplitDecimal(t, negative, whole, fraction)) Bad(field, "not a number", text);
            if (fraction.size() > static_cast<std::size_t>(field.decimals)) Bad(field, "too many decimals", text);
            fraction.append(static_cast<std::size_t>(field.decimals) - fraction.size(), '0');
            if (whole.empty()) whole = "0";
            std::string s = (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
            if (s.size() > len) Bad(field, "number wider than the field", text);
            std::memcpy(out + len - s.size(), s.data(), s.size());
            return;
        }
        // Dashes are dropped first, so "2007-05-31" and "20070531" store the same eight digits.
        case dbf::StoredForm::Date: {
            std::string t;
            for (char c : text) {
                if (c != '-') t += c;
            }
            if (t.empty()) return;
            if (t.size() != 8 || !IsDigits(t) || !fixedFits) Bad(field, "not a date YYYYMMDD", text);
            std::memcpy(out, t.data(), 8);
            return;
        }
        // Only the first non-space character counts, so "yes" stores 'T'. An unknown character is
        // an error, not a blank.
        case dbf::StoredForm::Logical: {
            std::string t = Trim(text);
            if (t.empty()) return;
            char c = t[0];
            if (c == 't' || c == 'T' || c == 'y' || c == 'Y')
                out[0] = 'T';
            else if (c == 'f' || c == 'F' || c == 'n' || c == 'N')
                out[0] = 'F';
            else if (c == '?')
                out[0] = '?';
            else
                Bad(field, "not a logical value", text);
            return;
        }
        // Binary types are blanked with zero bytes rather than spaces. std::stoll throws
        // std::invalid_argument when the text does not start with a number.
        case dbf::StoredForm::Int32: {
            std::string t = Trim(text);
            std::memset(out, 0, len);
            if (t.empty()) return;
            if (!fixedFits) Bad(field, "I fields have length 4", text);
            long long v = std::stoll(t);
            StoreLe32(Bytes(out), static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
            return;
        }
        // Stores the double's IEEE bit pattern, little-endian.
        case dbf::StoredForm::Double: {
            std::string t = Trim(text);
            std::memset(out, 0, len);
            if (t.empty()) return;
            if (!fixedFits) Bad(field, "B fields have length 8", text);
            double d = std::stod(t);
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            StoreLe64(Bytes(out), bits);
            return;
        }
        // Scaled by 10000 into a 64-bit integer, allowing at most 4 decimals: "12.5" gives
        // 120000+5000 = 125000, and "-12.5" gives -125000.
        case dbf::StoredForm::Currency: {
            std::string t = Trim(text);
            std::memset(out, 0, len);
            if (t.empty()) return;
            bool negative;
            std::string whole, fraction;
            if (!fixedFits || !SplitDecimal(t, negative, whole, fraction) || fraction.size() > 4)
                Bad(field, "not a currency value", text);
            fraction.append(4 - fraction.size(), '0');
            std::int64_t v = std::stoll(whole.empty() ? "0" : whole) * 10000 + std::stoll(fraction);
            StoreLe64(Bytes(out), static_cast<std::uint64_t>(negative ? -v : v));
            return;
        }
        // Every non-digit is dropped, so "2007-05-31 13:45:10" gives day JulianDay(2007,5,31) and
        // milliseconds (46800+2700+10)*1000 = 49510000.
        case dbf::StoredForm::DateTime: {
            std::string t;
            for (char c : text) {
                if (c >= '0' && c <= '9') t += c;
            }
            std::memset(out, 0, len);
            if (t.empty()) return;
            if (!fixedFits || (t.size() != 8 && t.size() != 14)) Bad(field, "not a date-time", text);
            int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(4, 2)), d = std::stoi(t.substr(6, 2));
            std::uint32_t ms = 0;
            if (t.size() == 14) {
                ms = static_cast<std::uint32_t>(
                    (std::stoi(t.substr(8, 2)) * 3600 + std::stoi(t.substr(10, 2)) * 60 + std::stoi(t.substr(12, 2))) *
                    1000);
            }
            StoreLe32(Bytes(out), static_cast<std::uint32_t>(JulianDay(y, m, d)));
            StoreLe32(Bytes(out + 4), ms);
            return;
        }
        // Non-raw memo values reach here only through EncodeValue or direct calls, since
        // AppendRecord handles memo fields itself.
        case dbf::StoredForm::Memo:  // memo fields are written by AppendRecord; here only raw bytes
            Bad(field, "a memo value needs AppendRecord", text);
    }
}

// The layout depends on the version: a FoxPro 8-byte big-endian type and length header, the 0x8B
// marker with a length that includes its own 8 bytes, or plain text followed by two 0x1A bytes.
// The result is padded to whole blocks: a 100-byte FoxPro text takes 108 bytes, padded to 128,
// which is two 64-byte blocks.
std::string DbfEncoder::MemoBlock(std::string_view text) const {
    std::string block;
    if (IsFoxProVersion(options_.version)) {
        block.assign(8, '\0');
        PutBe32(block, 0, 1);  // text
        PutBe32(block, 4, static_cast<std::uint32_t>(text.size()));
        block.append(text);
    } else if (options_.version == 0x8B) {
        // dBase IV: FF FF 08 00, then the length with these 8 bytes included.
        block.assign("\xFF\xFF\x08\x00\0\0\0\0", 8);
        PutU32(block, 4, static_cast<std::uint32_t>(text.size() + 8));
        block.append(text);
    } else {
        block.assign(text);
        block.append("\x1A\x1A");
    }
    std::size_t padded = (block.size() + memoBlockSize_ - 1) / memoBlockSize_ * memoBlockSize_;
    block.resize(padded, '\0');
    return block;
}

// Missing trailing values encode as blanks, but extra values are an error. The slack bytes are
// filled before the fields, which never reach them.
void DbfEncoder::AppendRecord(const DbfRecord& record, std::string& out, std::string& memoBlocks) {
    if (record.values.size() > fields_.size()) {
        throw std::invalid_argument("DbfBuilder: a record has more values than the table has fields");
    }
    std::size_t at = out.size();
    out.resize(at + recordLength_);
    std::fill(out.end() - options_.recordSlack, out.end(), options_.slackByte);
    out[at++] = record.deleted ? '*' : ' ';
    static const DbfValue kBlank;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const DbfField& f = fields_[i];
        const DbfValue& v = i < record.values.size() ? record.values[i] : kBlank;
        // An empty memo allocates no block and leaves the pointer as zero bytes (length 4) or
        // spaces. Otherwise the field gets the block number before advancing: FoxPro's first memo
        // goes to block 8, and a two-block text moves the next one to 10.
        if (f.type == 'M' && !v.raw) {
            std::string bytes(static_cast<std::size_t>(f.length), f.length == 4 ? '\0' : ' ');
            if (!v.text.empty()) {
                std::uint32_t block = nextMemoBlock_;
                std::string data = MemoBlock(v.text);
                nextMemoBlock_ += static_cast<std::uint32_t>(data.size() / memoBlockSize_);
                memoBlocks += data;
                // Four-byte memo fields hold the block number in binary. Longer ones hold it as
                // right-aligned decimal digits.
                if (f.length == 4) {
                    PutU32(bytes, 0, block);
                } else {
                    std::string digits = std::to_string(block);
                    if (digits.size() > bytes.size()) Bad(f, "memo block number wider than the field", digits);
                    std::memcpy(bytes.data() + bytes.size() - digits.size(), digits.data(), digits.size());
                }
            }
            std::memcpy(&out[at], bytes.data(), bytes.size());
        } else {
            EncodeInto(f, v, &out[at]);
        }
        at += static_cast<std::size_t>(f.length);
    }
}

// The header occupies exactly the blocks before the first data block, so memo data appended after
// it lands at the numbers AppendRecord assigned. It records the next free block, so it must be
// built after the last record.
std::string DbfEncoder::MemoHeader() const {
    std::string h(static_cast<std::size_t>((512 + memoBlockSize_ - 1) / memoBlockSize_ * memoBlockSize_), '\0');
    if (IsFoxProVersion(options_.version)) {
        PutBe32(h, 0, nextMemoBlock_);
        h[6] = static_cast<char>((memoBlockSize_ >> 8) & 0xFF);
        h[7] = static_cast<char>(memoBlockSize_ & 0xFF);
    } else {
        PutU32(h, 0, nextMemoBlock_);
        if (options_.version == 0x8B) {
            PutU16(h, 20, static_cast<std::uint16_t>(memoBlockSize_));
        } else {
            h[16] = 0x03;
        }
    }
    return h;
}

// The header is built after all records so that it carries both the count and, in the memo, the
// final next free block.
DbfFiles BuildDbfFiles(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
                       const DbfOptions& options) {
    DbfEncoder encoder(fields, options);
    std::string body, memoBlocks;
    for (const DbfRecord& r : records) encoder.AppendRecord(r, body, memoBlocks);
    DbfFiles files;
    files.dbf = encoder.Header(static_cast<std::uint32_t>(records.size())) + body;
    if (options.eofMarker) files.dbf.push_back('\x1A');
    if (encoder.HasMemo()) files.memo = encoder.MemoHeader() + memoBlocks;
    return files;
}

// Drops any memo bytes; the caller gets only the table.
std::string BuildDbf(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
                     const DbfOptions& options) {
    return BuildDbfFiles(fields, records, options).dbf;
}

namespace {
// The fclose result is checked too, because buffered data may only fail to reach the file when it
// is closed.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("DbfBuilder: cannot create " + path);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("DbfBuilder: cannot write " + path);
}
}  // namespace

// The memo file is written only when a field has type M, beside the table, under the name from
// MemoPathFor.
void WriteDbf(const std::string& path, const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records,
              const DbfOptions& options) {
    DbfFiles files = BuildDbfFiles(fields, records, options);
    WriteBytes(path, files.dbf);
    bool hasMemo = false;
    for (const DbfField& f : fields) hasMemo = hasMemo || f.type == 'M';
    if (hasMemo) WriteBytes(MemoPathFor(path, options.version), files.memo);
}

// Streams a table without holding it whole. The header and memo header are buffered with
// placeholder counts and rewritten by Close. If the memo file cannot be created, the table file is
// closed before throwing, since no destructor runs for a failed constructor.
DbfFileWriter::DbfFileWriter(const std::string& path, std::vector<DbfField> fields, DbfOptions options)
    : path_(path), encoder_(std::move(fields), options) {
    dbf_ = std::fopen(path.c_str(), "wb");
    if (!dbf_) throw std::runtime_error("DbfBuilder: cannot create " + path);
    std::string header = encoder_.Header(0);
    buffer_ = header;
    if (encoder_.HasMemo()) {
        std::string memoPath = MemoPathFor(path, options.version);
        memo_ = std::fopen(memoPath.c_str(), "wb");
        if (!memo_) {
            std::fclose(dbf_);
            throw std::runtime_error("DbfBuilder: cannot create " + memoPath);
        }
        memoBuffer_ = encoder_.MemoHeader();  // rewritten by Close with the next free block
    }
}

// Closing from the destructor swallows write errors; call Close directly to see them.
DbfFileWriter::~DbfFileWriter() {
    try {
        Close();
    } catch (...) {
    }
}

// Record bytes are flushed once about 1 MiB has gathered. Memo bytes are written only alongside
// them.
void DbfFileWriter::Append(const DbfRecord& record) {
    encoder_.AppendRecord(record, buffer_, memoBuffer_);
    ++count_;
    if (buffer_.size() >= (1u << 20)) Flush();
}

// Takes a record already in the table's byte layout, checked only for length. No memo block is
// written for it.
void DbfFileWriter::AppendEncoded(std::string_view recordBytes) {
    if (recordBytes.size() != encoder_.RecordLength()) {
        throw std::invalid_argument("DbfBuilder: encoded record of the wrong length");
    }
    buffer_.append(recordBytes);
    ++count_;
    if (buffer_.size() >= (1u << 20)) Flush();
}

// A buffer is cleared only after it was fully written, so on an exception its bytes are still
// pending.
void DbfFileWriter::Flush() {
    if (dbf_ && !buffer_.empty()) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), dbf_) != buffer_.size()) {
            throw std::runtime_error("DbfBuilder: cannot write " + path_);
        }
        buffer_.clear();
    }
    if (memo_ && !memoBuffer_.empty()) {
        if (std::fwrite(memoBuffer_.data(), 1, memoBuffer_.size(), memo_) != memoBuffer_.size()) {
            throw std::runtime_error("DbfBuilder: cannot write the memo file of " + path_);
        }
        memoBuffer_.clear();
    }
}

// A second call does nothing, because dbf_ is reset once closed. The headers are rewritten in
// place after the final flush, which works because their sizes never change. Both files are closed
// before any failure is reported.
void DbfFileWriter::Close() {
    if (!dbf_) return;
    if (encoder_.Options().eofMarker) buffer_.push_back('\x1A');
    Flush();
    bool ok = true;
    std::string header = encoder_.Header(count_);
    ok = std::fseek(dbf_, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), dbf_) == header.size();
    ok = std::fclose(dbf_) == 0 && ok;
    dbf_ = nullptr;
    if (memo_) {
        std::string memoHeader = encoder_.MemoHeader();
        ok = std::fseek(memo_, 0, SEEK_SET) == 0 &&
             std::fwrite(memoHeader.data(), 1, memoHeader.size(), memo_) == memoHeader.size() && ok;
        ok = std::fclose(memo_) == 0 && ok;
        memo_ = nullptr;
    }
    if (!ok) throw std::runtime_error("DbfBuilder: cannot write " + path_);
}

}  // namespace korvat::test
