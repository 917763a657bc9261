// Fuzz target: the same bytes as fuzz_dbf_codec, as a table of the data source: a SELECT of every
// column (as * and as the conversion names them), then an UPDATE of a character field.
// Input: table bytes [marker memo bytes [marker new value]].
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "core/datasource/DataSource.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/datasource/dbf/DbfValue.h"
#include "core/datasource/sqlite/DbfVtab.h"
#include "core/text/Errors.h"
#include "core/text/TextOps.h"

using namespace korvat;
using namespace korvat::fuzz;

namespace {

// Reads every value of every record; the count must be the records the scan delivers.
void ReadAll(DataSource& source, const std::string& sql, std::int64_t liveRecords) {
    Reader reader(source);
    reader.SetQueryText(sql);
    try {
        reader.Open();
    } catch (const EDataSourceError&) {
        return;
    }
    const int count = reader.RecordCount();
    if (liveRecords >= 0) KORVAT_FUZZ_CHECK(count == liveRecords);
    const int fields = reader.FieldCount();
    for (int k = 0; k < count; ++k) {
        for (int f = 0; f < fields; ++f) (void)reader.ValueText(f);
        reader.Next();
    }
    KORVAT_FUZZ_CHECK(reader.Eof());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = AsText(data, size);
    const std::vector<std::string_view> parts = SplitParts(input, 3);
    const std::string& folder = Scratch::Folder();
    const std::string path = folder + "/t.dbf";
    WriteBytes(path, parts[0]);
    const bool hasMemo = input.find(kPartMarker) != std::string_view::npos;
    for (const char* ext : {"/t.dbt", "/t.fpt"}) {
        if (hasMemo)
            WriteBytes(folder + ext, parts[1]);
        else
            platform::RemoveFile(folder + ext);
    }

    // What the codec says about the file decides what the data source must deliver.
    std::unique_ptr<dbf::DbfTable> table;
    try {
        table = dbf::DbfTable::Open(path);
    } catch (const EDbfError&) {
    }
    std::int64_t live = -1;
    bool hasMemoField = false;
    if (table) {
        live = 0;
        for (std::uint32_t r = 0; r < table->RecordCount(); ++r) live += table->IsDeleted(r) ? 0 : 1;
        for (const auto& f : table->Fields()) hasMemoField = hasMemoField || f.type == 'M';
    }

    DataSource source;
    source.Connect(folder);
    // A memo that cannot be read fails the whole SELECT, so the count is checked only without memos.
    ReadAll(source, "select * from t.dbf", hasMemoField ? -1 : live);
    if (!table) {
        // A damaged table is refused, never read.
        Reader reader(source);
        reader.SetQueryText("select * from t.dbf");
        bool refused = false;
        try {
            reader.Open();
        } catch (const EDataSourceError&) {
            refused = true;
        }
        KORVAT_FUZZ_CHECK(refused);
        return 0;
    }

    // The column list as the conversion writes it: names unquoted, joined by commas.
    std::string list;
    for (const auto& f : table->Fields()) list += (list.empty() ? "" : ",") + f.name;
    ReadAll(source, "select " + list + " from t.dbf", -1);

    // UPDATE of the first character field: records whose value equals the first live record's value
    // take the new value. Only those field bytes and the header's date bytes may change.
    const auto& fields = table->Fields();
    auto character = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.type == 'C'; });
    if (character == fields.end()) return 0;
    std::string oldValue;
    for (std::uint32_t r = 0; r < table->RecordCount(); ++r) {
        if (table->IsDeleted(r)) continue;
        oldValue =
            std::string(dbf::TrimCharacter(dbf::FieldBytes(table->Record(r) + character->offset, character->length)));
        break;
    }
    const std::string newValue(parts[2]);
    std::int64_t expectedChanges = 0;
    for (std::uint32_t r = 0; r < table->RecordCount(); ++r) {
        if (table->IsDeleted(r)) continue;
        if (dbf::TrimCharacter(dbf::FieldBytes(table->Record(r) + character->offset, character->length)) == oldValue)
            ++expectedChanges;
    }
    const std::uint32_t headerLength = table->HeaderLength(), recordLength = table->RecordLength();
    const std::uint32_t offset = character->offset, length = character->length;
    const std::string column = sqlite::QuoteIdentifier(character->name);
    table.reset();  // the data source writes the file; our mapping must not hold it

    const std::string before = ReadBytes(path);
    Statement statement(source);
    statement.SetText("update t.dbf set " + column + " = " + QuoteSqlText(newValue) + " where " + column + " = " +
                      QuoteSqlText(oldValue));
    std::int64_t changed = -1;
    try {
        changed = statement.Run();
    } catch (const EDataSourceError&) {
        KORVAT_FUZZ_CHECK(ReadBytes(path) == before);
        return 0;
    }
    const std::string after = ReadBytes(path);
    KORVAT_FUZZ_CHECK(after.size() == before.size());
    // A zero byte ends the literal early for SQLite's comparison; count only clean texts.
    const bool clean = oldValue.find('\0') == std::string::npos && newValue.find('\0') == std::string::npos;
    if (clean) KORVAT_FUZZ_CHECK(changed == expectedChanges);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i] || (i >= 1 && i <= 3)) continue;
        KORVAT_FUZZ_CHECK(i >= headerLength);
        const std::uint64_t inRecord = (i - headerLength) % recordLength;
        KORVAT_FUZZ_CHECK(inRecord >= offset && inRecord < offset + length);
    }
    return 0;
}
