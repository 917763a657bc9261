// Fuzz target: the dBase codec on any bytes (header, field descriptors, records, memo file) and its
// in-place field write. Input: table bytes [marker memo-file bytes].
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/datasource/dbf/DbfValue.h"
#include "core/datasource/dbf/FieldTypes.h"

using namespace korvat;
using namespace korvat::fuzz;

namespace {

// Memo reads copy up to the whole memo file each; a few per input show every path.
constexpr int kMaxMemoReads = 64;

// Digits of text[from, from + count) as a number; -1 when one is not a digit.
int Digits(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t k = from; k < from + count; ++k) {
        if (text[k] < '0' || text[k] > '9') return -1;
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

// A decoded date ("YYYY-MM-DD") or date-time ("YYYY-MM-DD HH:MM:SS") names a real calendar day and
// a time within one day.
void CheckDateText(std::string_view text, bool withTime) {
    KORVAT_FUZZ_CHECK(text.size() == (withTime ? 19u : 10u) && text[4] == '-' && text[7] == '-');
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    KORVAT_FUZZ_CHECK(year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31);
    if (withTime) {
        KORVAT_FUZZ_CHECK(text[10] == ' ' && text[13] == ':' && text[16] == ':');
        const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
        KORVAT_FUZZ_CHECK(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60);
    }
}

void DecodeEveryValue(const dbf::DbfTable& table) {
    int memoReads = 0;
    dbf::FieldValue value;
    for (std::uint32_t r = 0; r < table.RecordCount(); ++r) {
        const std::uint8_t* record = table.Record(r);
        for (const dbf::FieldDescriptor& f : table.Fields()) {
            const dbf::FieldType* type = dbf::FindFieldType(f.type);
            KORVAT_FUZZ_CHECK(type != nullptr);  // the codec lets no unknown field type through
            if (type->form == dbf::StoredForm::Memo) {
                if (memoReads++ >= kMaxMemoReads) continue;
                try {
                    dbf::DecodeField(table, f, record, value);
                } catch (const EDbfError&) {
                }
                continue;
            }
            dbf::DecodeField(table, f, record, value);
            switch (type->form) {
                case dbf::StoredForm::Character:
                    KORVAT_FUZZ_CHECK(value.kind == dbf::FieldValue::Text && value.text.size() <= f.length);
                    break;
                case dbf::StoredForm::Date:
                case dbf::StoredForm::DateTime:
                    if (value.kind != dbf::FieldValue::Null) {
                        KORVAT_FUZZ_CHECK(value.kind == dbf::FieldValue::Text);
                        CheckDateText(value.text, type->form == dbf::StoredForm::DateTime);
                    }
                    break;
                case dbf::StoredForm::Logical:
                    KORVAT_FUZZ_CHECK(value.kind == dbf::FieldValue::Null ||
                                      (value.kind == dbf::FieldValue::Integer && (value.integer | 1) == 1));
                    break;
                default:
                    KORVAT_FUZZ_CHECK(value.kind != dbf::FieldValue::Text);
                    break;
            }
        }
    }
}

// What Open promises: every field inside the record (a padded record may hold slack after the last
// field), every record inside the file.
void CheckLayout(const dbf::DbfTable& table, std::size_t fileSize) {
    KORVAT_FUZZ_CHECK(!table.Fields().empty() && table.Fields().size() <= 255);
    KORVAT_FUZZ_CHECK(table.HeaderLength() >= 33 && table.HeaderLength() <= fileSize);
    std::uint64_t sum = 1;
    for (const dbf::FieldDescriptor& f : table.Fields()) {
        KORVAT_FUZZ_CHECK(!f.name.empty() && f.name.size() <= 11);
        KORVAT_FUZZ_CHECK(f.length > 0 && f.offset >= 1);
        KORVAT_FUZZ_CHECK(static_cast<std::uint64_t>(f.offset) + f.length <= table.RecordLength());
        sum += f.length;
    }
    KORVAT_FUZZ_CHECK(sum <= table.RecordLength());
    KORVAT_FUZZ_CHECK(table.HeaderLength() + static_cast<std::uint64_t>(table.RecordCount()) * table.RecordLength() <=
                      fileSize);
}

// The in-place write changes the field's bytes and the date bytes 1..3, nothing else; a write that
// fails half way leaves the file exactly as it was.
void CheckFieldWrite(const std::string& path, const dbf::DbfTable& table) {
    const auto& fields = table.Fields();
    auto character = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.type == 'C'; });
    if (character == fields.end() || table.RecordCount() == 0) return;
    const std::uint32_t field = static_cast<std::uint32_t>(character - fields.begin());
    const std::uint32_t record = table.RecordCount() - 1;
    const std::uint64_t at =
        table.HeaderLength() + static_cast<std::uint64_t>(record) * table.RecordLength() + character->offset;
    const std::uint32_t length = character->length;

    const std::string before = ReadBytes(path);
    try {
        dbf::WriteOptions failing;
        failing.failAfterWrites = 0;
        dbf::WriteFieldsInPlace(path, {{record, field, std::string(length, 'X')}}, failing);
        KORVAT_FUZZ_CHECK(!"a simulated write failure was not reported");
    } catch (const EDbfError&) {
    }
    KORVAT_FUZZ_CHECK(ReadBytes(path) == before);

    try {
        dbf::WriteFieldsInPlace(path, {{record, field, std::string(length, 'X')}});
    } catch (const EDbfError&) {
        KORVAT_FUZZ_CHECK(ReadBytes(path) == before);
        return;
    }
    const std::string after = ReadBytes(path);
    KORVAT_FUZZ_CHECK(after.size() == before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i] || (i >= 1 && i <= 3)) continue;
        KORVAT_FUZZ_CHECK(i >= at && i < at + length && after[i] == 'X');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = SplitParts(AsText(data, size), 2);
    const std::string& folder = Scratch::Folder();
    const std::string path = folder + "/t.dbf";
    WriteBytes(path, parts[0]);
    // The same memo bytes under both names: the version byte decides which one the codec wants.
    // Without a memo part there is no memo file at all.
    const bool hasMemo = AsText(data, size).find(kPartMarker) != std::string_view::npos;
    for (const char* ext : {"/t.dbt", "/t.fpt"}) {
        if (hasMemo)
            WriteBytes(folder + ext, parts[1]);
        else
            platform::RemoveFile(folder + ext);
    }
    try {
        auto table = dbf::DbfTable::Open(path);
        CheckLayout(*table, parts[0].size());
        DecodeEveryValue(*table);
        CheckFieldWrite(path, *table);
    } catch (const EDbfError&) {
    }
    return 0;
}
