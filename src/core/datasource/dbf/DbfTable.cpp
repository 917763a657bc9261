// The dBase table codec: header validation, record access, memo files and in-place field writes.
#include "core/datasource/dbf/DbfTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "core/platform/Files.h"
#include "core/platform/MappedFile.h"
#include "core/text/ByteOrder.h"
#include "core/text/PathText.h"
#include "core/text/TextOps.h"

namespace korvat::dbf {
namespace {

constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kDescriptorSize = 32;
constexpr std::uint32_t kMaxFields = 255;
constexpr std::uint32_t kFoxProBacklink = 263;
constexpr std::uint8_t kTerminator = 0x0D;

// printf-style text of any length (messages hold paths and field names of any length).
std::string Format(const char* format, auto... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
}

[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
    throw EDbfError("dBase table " + path + " is damaged: " + what);
}
[[noreturn]] void Unsupported(const std::string& path, const std::string& what) {
    throw EDbfError("dBase table " + path + " is not supported: " + what);
}

// A field name for messages: printable ASCII as is, other bytes (GBK) kept, control bytes as '?'.
std::string Printable(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return out;
}

bool IsFoxPro(std::uint8_t version) {
    return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 || version == 0xFB;
}
bool HasBacklink(std::uint8_t version) { return version == 0x30 || version == 0x31 || version == 0x32; }
bool IsKnownVersion(std::uint8_t version) {
    switch (version) {
        case 0x03:  // dBase III / IV / 5 without memo
        case 0x83:  // dBase III with .dbt memo
        case 0x8B:  // dBase IV with .dbt memo
        case 0xCB:  // dBase IV SQL table with memo
        case 0x30:  // Visual FoxPro
        case 0x31:  // Visual FoxPro with an autoincrement field
        case 0x32:  // Visual FoxPro with varchar fields (we read the common types only)
        case 0xF5:  // FoxPro 2 with .fpt memo
        case 0xFB:  // FoxPro without memo
            return true;
        default:
            return false;
    }
}

enum class MemoKind { DBase, FoxPro };

// The memo file beside the table: same name, extension .dbt (dBase) or .fpt (FoxPro), any letter case.
std::optional<std::string> FindMemoFile(const std::string& tablePath, MemoKind kind) {
    const std::string ext = kind == MemoKind::FoxPro ? ".fpt" : ".dbt";
    const std::string exact = ReplaceFileExt(tablePath, ext);
    const PathParts parts = SplitPath(exact);
    const std::string& wanted = parts.name;
    const std::vector<platform::FolderEntry> entries = platform::ListFolder(parts.folder);
    for (const platform::FolderEntry& entry : entries)
        if (entry.regularFile && entry.name == wanted) return exact;
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::string wantedLower = lower(wanted);
    std::optional<std::string> found;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.regularFile && lower(entry.name) == wantedLower && (!found || entry.name < *found))
            found = entry.name;
    }
    if (found) return JoinPath(parts.folder, *found);
    return std::nullopt;
}

}  // namespace

struct DbfTable::Impl {
    std::string path;
    std::unique_ptr<platform::MappedFile> file;
    std::vector<FieldDescriptor> fields;
    std::uint32_t recordCount = 0;
    std::uint32_t recordLength = 0;
    std::uint32_t headerLength = 0;
    std::uint8_t version = 0;
    bool hasMemoFields = false;

    // The memo file, opened on first use.
    mutable bool memoLooked = false;
    mutable std::unique_ptr<platform::MappedFile> memo;
    mutable std::string memoPath;
    mutable std::uint32_t memoBlockSize = 512;

    void Validate();
    void ReadHeader();
    std::uint32_t CountDescriptors() const;
    void ReadFields(std::uint32_t count);
    void SettleLengths();
    void PlaceFields();
    void CheckRecordsFit() const;
    const platform::MappedFile& Memo() const;
};

DbfTable::DbfTable() : impl_(std::make_unique<Impl>()) {}
DbfTable::~DbfTable() = default;

std::unique_ptr<DbfTable> DbfTable::Open(const std::string& path) {
    std::unique_ptr<DbfTable> table(new DbfTable());
    table->impl_->path = path;
    std::string error;
    table->impl_->file = platform::MappedFile::Open(path, error);
    if (!table->impl_->file) throw EDbfError("Cannot open dBase table " + path + ": " + error);
    table->impl_->Validate();
    return table;
}

// Validation, step by step: each step reads what the ones before it checked.
void DbfTable::Impl::Validate() {
    ReadHeader();
    const std::uint32_t count = CountDescriptors();
    ReadFields(count);
    SettleLengths();
    PlaceFields();
    CheckRecordsFit();
}

// The fixed 32-byte header: size, version, record count and the two lengths.
void DbfTable::Impl::ReadHeader() {
    const std::uint8_t* data = file->Data();
    const std::uint64_t size = file->Size();
    if (size < kHeaderSize)
        Damaged(path, Format("the file has %llu bytes, too short for a header of %u bytes",
                             static_cast<unsigned long long>(size), kHeaderSize));
    version = data[0];
    if (!IsKnownVersion(version)) Unsupported(path, Format("unknown version byte 0x%02X", version));
    recordCount = LoadLe32(data + 4);
    headerLength = LoadLe16(data + 8);
    recordLength = LoadLe16(data + 10);

    if (headerLength < kHeaderSize + 1)
        Damaged(path, Format("header length %u is shorter than the smallest header (%u bytes)", headerLength,
                             kHeaderSize + 1));
    if (headerLength > size)
        Damaged(path, Format("header length %u runs past the end of the file (%llu bytes)", headerLength,
                             static_cast<unsigned long long>(size)));
}

// The number of field descriptors: 32 bytes each from offset 32 up to the 0x0D terminator, all
// inside the header (and before the Visual FoxPro backlink).
std::uint32_t DbfTable::Impl::CountDescriptors() const {
    const std::uint8_t* data = file->Data();
    std::uint32_t pos = kHeaderSize;
    bool terminated = false;
    std::uint32_t count = 0;
    // Without a terminator the descriptors end where the header does (Visual FoxPro: before the backlink).
    const std::uint32_t descriptorLimit = HasBacklink(version) && headerLength >= kHeaderSize + kFoxProBacklink
                                              ? headerLength - kFoxProBacklink
                                              : headerLength;
    while (pos < headerLength) {
        if (data[pos] == kTerminator) {
            terminated = true;
            break;
        }
        if (pos + kDescriptorSize > descriptorLimit) break;
        ++count;
        if (count > kMaxFields) Damaged(path, Format("more than %u field descriptors", kMaxFields));
        pos += kDescriptorSize;
    }
    if (!terminated) {
        // Some writers leave the terminator out; the header length must then end with the last
        // descriptor (or one byte after it), before the backlink where there is one.
        std::uint32_t rest = (descriptorLimit - kHeaderSize) % kDescriptorSize;
        if (rest > 1)
            Damaged(path, Format("no field terminator (0x0D) and header length %u does not end with a field "
                                 "descriptor",
                                 headerLength));
    } else if (HasBacklink(version) && headerLength < pos + 1 + kFoxProBacklink) {
        Damaged(path, Format("header length %u leaves no room for the %u-byte backlink after the fields", headerLength,
                             kFoxProBacklink));
    }
    if (count == 0) Damaged(path, "the table has no fields");
    return count;
}

// Name, type, length and decimals of each descriptor; a type outside the field type table is refused.
void DbfTable::Impl::ReadFields(std::uint32_t count) {
    const std::uint8_t* data = file->Data();
    fields.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* d = data + kHeaderSize + i * kDescriptorSize;
        FieldDescriptor f;
        std::size_t nameLength = 0;
        while (nameLength < 11 && d[nameLength] != 0) ++nameLength;
        f.name.assign(reinterpret_cast<const char*>(d), nameLength);
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        if (f.name.empty()) Damaged(path, Format("field %u has no name", i + 1));
        if (FindFieldType(f.type) == nullptr) {
            if (static_cast<unsigned char>(f.type) >= 0x20 && static_cast<unsigned char>(f.type) < 0x7F)
                Unsupported(path, Format("field %s has type '%c'", Printable(f.name).c_str(), f.type));
            Damaged(path, Format("field %s has type byte 0x%02X", Printable(f.name).c_str(),
                                 static_cast<unsigned char>(f.type)));
        }
        fields.push_back(std::move(f));
    }
}

// FoxPro and Clipper store character lengths above 255 in the decimals byte; use that reading only
// when it is the one that matches the record length. Some writers pad every record: a record
// length above 1 + the fields' widths is read, the slack bytes after the last field ignored
// (as GDAL and dbfread do). A record length too short for the fields is damage.
void DbfTable::Impl::SettleLengths() {
    std::uint64_t plainSum = 1, wideSum = 1;
    for (const auto& f : fields) {
        plainSum += f.length;
        wideSum += f.type == 'C' ? f.length + 256u * f.decimals : f.length;
    }
    if (plainSum != recordLength && wideSum == recordLength) {
        for (auto& f : fields)
            if (f.type == 'C') f.length += 256u * f.decimals;
    } else if (plainSum > recordLength) {
        Damaged(path, Format("record length %u is shorter than its fields (1 + %llu bytes)", recordLength,
                             static_cast<unsigned long long>(plainSum - 1)));
    }
}

// Each field's length against its type, and its offset in the record.
void DbfTable::Impl::PlaceFields() {
    std::uint32_t offset = 1;
    for (auto& f : fields) {
        if (f.length == 0) Damaged(path, Format("field %s has length 0", Printable(f.name).c_str()));
        const FieldType& type = *FindFieldType(f.type);
        if (type.fixedLength != 0 && f.length != type.fixedLength) {
            if (type.form == StoredForm::Double)
                Unsupported(path, Format("field %s of type B has %u bytes (a FoxPro double has 8)",
                                         Printable(f.name).c_str(), f.length));
            Damaged(path, Format("field %s of type %c has %u bytes instead of %u", Printable(f.name).c_str(), f.type,
                                 f.length, type.fixedLength));
        }
        if (type.form == StoredForm::Memo) {
            if (f.length != 10 && f.length != 4)
                Damaged(path,
                        Format("memo field %s has %u bytes instead of 10 or 4", Printable(f.name).c_str(), f.length));
            hasMemoFields = true;
        }
        f.offset = offset;
        offset += f.length;
        if (offset > recordLength)  // cannot happen after the length test; kept as the guard of every read
            Damaged(path, Format("field %s runs past the end of the record", Printable(f.name).c_str()));
    }
}

// Every record the header counts lies inside the file.
void DbfTable::Impl::CheckRecordsFit() const {
    std::uint64_t needed = static_cast<std::uint64_t>(recordCount) * recordLength;
    std::uint64_t available = file->Size() - headerLength;
    if (needed > available) {
        Damaged(path, Format("the header counts %u records of %u bytes (%llu bytes) but only %llu bytes follow the "
                             "header: the file is truncated or the record count is wrong",
                             recordCount, recordLength, static_cast<unsigned long long>(needed),
                             static_cast<unsigned long long>(available)));
    }
}

const std::string& DbfTable::Path() const { return impl_->path; }
const std::vector<FieldDescriptor>& DbfTable::Fields() const { return impl_->fields; }
std::uint32_t DbfTable::RecordCount() const { return impl_->recordCount; }
std::uint32_t DbfTable::RecordLength() const { return impl_->recordLength; }
std::uint32_t DbfTable::HeaderLength() const { return impl_->headerLength; }
std::uint8_t DbfTable::Version() const { return impl_->version; }

const std::uint8_t* DbfTable::Record(std::uint32_t i) const {
    return impl_->file->Data() + impl_->headerLength + static_cast<std::uint64_t>(i) * impl_->recordLength;
}

bool DbfTable::StillCurrent() const {
    platform::FileStamp now;
    return platform::ReadFileStamp(impl_->path, now) && now == impl_->file->Stamp();
}

void DbfTable::ReleaseRecords(std::uint32_t first, std::uint32_t count) const {
    impl_->file->ReleasePages(impl_->headerLength + static_cast<std::uint64_t>(first) * impl_->recordLength,
                              static_cast<std::uint64_t>(count) * impl_->recordLength);
}

const platform::MappedFile& DbfTable::Impl::Memo() const {
    if (!memoLooked) {
        memoLooked = true;
        MemoKind kind = IsFoxPro(version) ? MemoKind::FoxPro : MemoKind::DBase;
        auto found = FindMemoFile(path, kind);
        if (found) memoPath = *found;
    }
    if (!memoPath.empty() && !memo) {
        MemoKind kind = IsFoxPro(version) ? MemoKind::FoxPro : MemoKind::DBase;
        std::string error;
        auto opened = platform::MappedFile::Open(memoPath, error);
        if (!opened) throw EDbfError("Cannot open memo file " + memoPath + " of dBase table " + path + ": " + error);
        const std::uint8_t* d = opened->Data();
        std::uint64_t size = opened->Size();
        if (kind == MemoKind::FoxPro) {
            if (size < 8) throw EDbfError("Memo file " + memoPath + " is damaged: too short for its header");
            memoBlockSize = static_cast<std::uint32_t>((d[6] << 8) | d[7]);
            if (memoBlockSize == 0) throw EDbfError("Memo file " + memoPath + " is damaged: block size 0");
        } else {
            memoBlockSize = 512;
            if (version == 0x8B || version == 0xCB) {
                if (size < 22) throw EDbfError("Memo file " + memoPath + " is damaged: too short for its header");
                std::uint32_t blockSize = LoadLe16(d + 20);
                if (blockSize != 0) memoBlockSize = blockSize;
            }
        }
        memo = std::move(opened);
    }
    if (!memo) {
        std::string ext = IsFoxPro(version) ? ".fpt" : ".dbt";
        throw EDbfError("dBase table " + path + " has memo values but its memo file (" + ext + ") is missing");
    }
    return *memo;
}

std::string DbfTable::ReadMemo(std::string_view stored) const {
    // The block number: four bytes little-endian (Visual FoxPro) or ASCII digits padded with blanks.
    std::uint64_t block = 0;
    if (stored.size() == 4) {
        block = LoadLe32(reinterpret_cast<const std::uint8_t*>(stored.data()));
    } else {
        bool digits = false;
        for (char c : stored) {
            if (c == ' ' || c == '\0') continue;
            if (c < '0' || c > '9')
                throw EDbfError("dBase table " + impl_->path + " is damaged: memo reference '" + Printable(stored) +
                                "' is not a block number");
            block = block * 10 + static_cast<std::uint64_t>(c - '0');
            if (block > 0xFFFFFFFFull)
                throw EDbfError("dBase table " + impl_->path + " is damaged: memo block number too large");
            digits = true;
        }
        if (!digits) block = 0;
    }
    if (block == 0) return {};  // block 0 holds the memo file's header: no memo

    const platform::MappedFile& memo = impl_->Memo();
    const std::uint8_t* d = memo.Data();
    const std::uint64_t size = memo.Size();
    const std::string& memoPath = impl_->memoPath;
    std::uint64_t start = block * impl_->memoBlockSize;
    auto outside = [&] {
        return EDbfError(Format("Memo file %s is damaged: block %llu lies outside the file (%llu bytes)",
                                memoPath.c_str(), static_cast<unsigned long long>(block),
                                static_cast<unsigned long long>(size)));
    };
    if (start >= size) throw outside();
    if (IsFoxPro(impl_->version)) {
        // Block: type (u32 big-endian: 0 picture, 1 text), length (u32 big-endian), the bytes.
        if (size - start < 8) throw outside();
        std::uint64_t length = LoadBe32(d + start + 4);
        if (length > size - start - 8) throw outside();
        return std::string(reinterpret_cast<const char*>(d + start + 8), length);
    }
    if (size - start >= 8 && d[start] == 0xFF && d[start + 1] == 0xFF && d[start + 2] == 0x08 && d[start + 3] == 0x00) {
        // dBase IV block: FF FF 08 00, length including these 8 bytes (u32), the bytes.
        std::uint64_t length = LoadLe32(d + start + 4);
        if (length < 8 || length - 8 > size - start - 8) throw outside();
        return std::string(reinterpret_cast<const char*>(d + start + 8), length - 8);
    }
    // dBase III: the text runs up to the first 0x1A (or the end of the file).
    const std::uint8_t* begin = d + start;
    const std::uint8_t* end = std::find(begin, d + size, static_cast<std::uint8_t>(0x1A));
    return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

void WriteFieldsInPlace(const std::string& path, const std::vector<FieldWrite>& writes, const WriteOptions& options) {
    std::vector<FieldWriteView> views;
    views.reserve(writes.size());
    for (const auto& w : writes) views.push_back({w.record, w.field, w.bytes});
    WriteFieldViewsInPlace(path, views, options);
}

void WriteFieldViewsInPlace(const std::string& path, const std::vector<FieldWriteView>& writes,
                            const WriteOptions& options) {
    if (writes.empty()) return;
    // Where each write goes, and the bytes it replaces (one buffer for all, for the undo).
    std::vector<std::uint64_t> offsets;
    offsets.reserve(writes.size());
    std::string old;
    std::uint8_t oldDate[3];
    {
        // Check every write against a freshly validated header before touching the file; the old
        // bytes come from its mapping, which shows the file as it is now.
        auto table = DbfTable::Open(path);
        const auto& fields = table->Fields();
        std::size_t oldSize = 0;
        for (const auto& w : writes) {
            if (w.record >= table->RecordCount())
                throw EDbfError(
                    Format("Cannot update dBase table %s: record %u does not exist", path.c_str(), w.record + 1));
            if (w.field >= fields.size())
                throw EDbfError(
                    Format("Cannot update dBase table %s: field %u does not exist", path.c_str(), w.field + 1));
            const auto& f = fields[w.field];
            if (w.bytes.size() != f.length)
                throw EDbfError(Format("Cannot update dBase table %s: %zu bytes for field %s of %u bytes", path.c_str(),
                                       w.bytes.size(), Printable(f.name).c_str(), f.length));
            offsets.push_back(table->HeaderLength() + static_cast<std::uint64_t>(w.record) * table->RecordLength() +
                              f.offset);
            oldSize += f.length;
        }
        old.reserve(oldSize);
        // Pages already read leave this process's memory as the reading goes on (one page per
        // change of a large table would otherwise stay mapped until the end).
        constexpr std::size_t kReleaseEvery = 4096;
        std::uint32_t low = UINT32_MAX, high = 0;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const std::uint8_t* at = table->Record(0) - table->HeaderLength() + offsets[i];
            old.append(reinterpret_cast<const char*>(at), writes[i].bytes.size());
            low = std::min(low, writes[i].record);
            high = std::max(high, writes[i].record);
            if ((i + 1) % kReleaseEvery == 0 || i + 1 == writes.size()) {
                table->ReleaseRecords(low, high - low + 1);
                low = UINT32_MAX;
                high = 0;
            }
        }
        std::memcpy(oldDate, table->Record(0) - table->HeaderLength() + 1, 3);
    }

    std::string error;
    auto file = platform::RandomAccessFile::OpenForUpdate(path, error);
    if (!file) throw EDbfError("Cannot update dBase table " + path + ": " + error);

    // Today's date as dBase writers keep it in bytes 1..3.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (const std::tm* t = std::localtime(&now)) local = *t;
    std::uint8_t date[3] = {static_cast<std::uint8_t>(std::clamp(local.tm_year, 0, 255)),
                            static_cast<std::uint8_t>(local.tm_mon + 1), static_cast<std::uint8_t>(local.tm_mday)};

    std::size_t written = 0;
    std::size_t oldEnd = 0;  // the old bytes of writes [0, written) are old[0, oldEnd)
    bool dateWritten = false;
    auto undo = [&] {
        std::string ignored;
        if (dateWritten) file->WriteAt(1, oldDate, 3, ignored);
        while (written > 0) {
            --written;
            const std::size_t length = writes[written].bytes.size();
            oldEnd -= length;
            file->WriteAt(offsets[written], old.data() + oldEnd, length, ignored);
        }
        if (options.durable) file->Sync(ignored);
    };
    auto fail = [&](const std::string& reason) {
        undo();
        throw EDbfError("Cannot update dBase table " + path + ": " + reason + "; nothing was changed");
    };

    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string_view bytes = writes[i].bytes;
        if (options.failAfterWrites >= 0 && written == static_cast<std::size_t>(options.failAfterWrites))
            fail("simulated write failure");
        const bool ok = file->WriteAt(offsets[i], bytes.data(), bytes.size(), error);
        // A failed write may be half done: it is restored too.
        ++written;
        oldEnd += bytes.size();
        if (!ok) fail(error);
    }
    if (!file->WriteAt(1, date, 3, error)) {
        dateWritten = true;
        fail(error);
    }
    dateWritten = true;
    if (options.durable && !file->Sync(error)) fail(error);
}

}  // namespace korvat::dbf
