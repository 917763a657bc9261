// The dBase codec: header layouts it accepts, one damaged table per kind of damage, memo files,
// the field decoders and the in-place field writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>

#include "core/datasource/DataSource.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/datasource/dbf/DbfValue.h"
#include "core/datasource/dbf/FieldTypes.h"
#include "core/text/Errors.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using dbf::DbfTable;
using test::DbfField;
using test::DbfOptions;
using test::DbfRecord;
using test::G;
using test::TempDir;
using ::testing::HasSubstr;

// Shared fixture used by most tests: three fields of 8, 10 (two decimals) and 8 bytes, so a record
// is 27 bytes including its leading byte. The third record leaves the number and the date blank.
const std::vector<DbfField> kFields = {{"FNAME", 'C', 8}, {"FNUM", 'N', 10, 2}, {"FDATE", 'D', 8}};
const std::vector<DbfRecord> kRecords = {
    {{G("张三"), "12.5", "20070531"}}, {{"B", "100", "20070102"}}, {{"C", "", ""}}};

// Returns the raw stored bytes of one field, padding included and untrimmed. It finds them at the
// record's start plus the field's offset inside the record, so comparisons see exactly what lies
// in the file.
std::string FieldText(const DbfTable& t, std::uint32_t record, std::size_t field) {
    const auto& f = t.Fields()[field];
    return std::string(dbf::FieldBytes(t.Record(record) + f.offset, f.length));
}

// ----- layouts that must open -----

TEST(CodecTest, ReadsEveryVersionWithItsMemoFile) {
    // Only version 0x03 is written without a memo field; every other version gets an FNOTE memo
    // and its companion memo file.
    for (std::uint8_t version : {0x03, 0x83, 0x8B, 0x30, 0xF5}) {
        SCOPED_TRACE(testing::Message() << "version 0x" << std::hex << int(version));
        TempDir dir;
        bool memo = version != 0x03;
        std::vector<DbfField> fields = {{"FNAME", 'C', 8}, {"FNUM", 'N', 10, 2}};
        // Version 0x30 gets a 4-byte memo reference and the other memo versions 10 bytes, so the
        // codec must read block references of both widths.
        if (memo) fields.push_back({"FNOTE", 'M', version == 0x30 ? 4 : 10});
        std::string longNote(700, 'x');  // more than one 512-byte block
        std::vector<DbfRecord> records = {{{G("张三"), "1.50"}}, {{"B", "2"}}, {{"C", "3"}}};
        if (memo) {
            records[0].values.push_back(G("备注一"));
            records[1].values.push_back(longNote);
        }
        DbfOptions options;
        options.version = version;
        test::WriteDbf(dir.File("t.dbf"), fields, records, options);

        auto t = DbfTable::Open(dir.File("t.dbf"));
        EXPECT_EQ(t->Version(), version);
        ASSERT_EQ(t->RecordCount(), 3u);
        ASSERT_EQ(t->Fields().size(), fields.size());
        EXPECT_EQ(t->Fields()[0].name, "FNAME");
        // FNUM follows the one leading byte of each record and the 8 bytes of FNAME, so its offset
        // is 1 + 8 = 9.
        EXPECT_EQ(t->Fields()[1].offset, 9u);
        // TrimCharacter strips the padding that FieldText keeps.
        EXPECT_EQ(dbf::TrimCharacter(FieldText(*t, 0, 0)), G("张三"));
        if (memo) {
            // ReadMemo takes the stored reference bytes of the memo field and returns the text
            // from the memo file.
            EXPECT_EQ(t->ReadMemo(FieldText(*t, 0, 2)), G("备注一"));
            EXPECT_EQ(t->ReadMemo(FieldText(*t, 1, 2)), longNote);
            // The third record was given no memo value, so its reference reads back as empty text
            // rather than an error.
            EXPECT_EQ(t->ReadMemo(FieldText(*t, 2, 2)), "");
        }
    }
}

// Each case starts from the shared fixture and bends one header detail. The same checks must then
// hold: three records, three fields, FDATE as the last field ending at the record's end, and the
// second record's date readable.
TEST(CodecTest, ToleratesHeaderHabitsOfRealWriters) {
    struct Case {
        const char* what;
        // Changes the builder options, the field list, or both, before the table bytes are built.
        std::function<void(DbfOptions&, std::vector<DbfField>&)> setup;
    };
    const Case cases[] = {
        {"no 0x0D terminator", [](DbfOptions& o, auto&) { o.headerTerminator = false; }},
        {"no 0x1A end-of-file byte", [](DbfOptions& o, auto&) { o.eofMarker = false; }},
        {"language driver 0x4D", [](DbfOptions& o, auto&) { o.languageDriver = 0x4D; }},
        {"language driver 0x7A", [](DbfOptions& o, auto&) { o.languageDriver = 0x7A; }},
        {"11-byte name without a zero", [](auto&, std::vector<DbfField>& f) { f[0].name = "ABCDEFGHIJ"; }},
        {"FoxPro character field of 300 bytes", [](auto&, std::vector<DbfField>& f) { f[0].length = 300; }},
        {"FoxPro without terminator",
         [](DbfOptions& o, auto&) {
             o.version = 0x30;
             o.headerTerminator = false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        DbfOptions options;
        std::vector<DbfField> fields = kFields;
        c.setup(options, fields);
        std::string bytes = test::BuildDbf(fields, kRecords, options);
        // The case is recognised by its description, because the builder cannot produce an 11-byte
        // name by itself.
        if (std::string(c.what).find("11-byte") != std::string::npos) {
            // The builder keeps names to 10 bytes; put the 11th byte where the zero would be.
            bytes[test::DbfFieldAt(0) + 10] = 'K';
        }
        test::WriteFile(dir.File("t.dbf"), bytes);
        auto t = DbfTable::Open(dir.File("t.dbf"));
        EXPECT_EQ(t->RecordCount(), 3u);
        EXPECT_EQ(t->Fields().size(), 3u);
        EXPECT_EQ(t->Fields()[2].name, "FDATE");
        // FDATE is 8 bytes and the last field, so its end must equal the record length. A misread
        // descriptor would shift this.
        EXPECT_EQ(t->Fields()[2].offset + 8, t->RecordLength());
        EXPECT_EQ(FieldText(*t, 1, 2), "20070102");
        std::string what = c.what;
        // Only the two cases that change the first field get an extra check on it; all others
        // share the common checks above.
        if (what.find("11-byte") != std::string::npos) {
            EXPECT_EQ(t->Fields()[0].name, "ABCDEFGHIJK");
        } else if (what.find("300") != std::string::npos) {
            EXPECT_EQ(t->Fields()[0].length, 300u);
        }
    }
}

// The file still holds three records but the header claims two. The table must trust the count and
// not read the third.
TEST(CodecTest, BytesAfterTheCountedRecordsAreIgnored) {
    TempDir dir;
    std::string bytes = test::BuildDbf(kFields, kRecords);
    test::PutU32(bytes, test::kDbfRecordCountAt, 2);  // a writer that counted one record less
    test::WriteFile(dir.File("t.dbf"), bytes);
    EXPECT_EQ(DbfTable::Open(dir.File("t.dbf"))->RecordCount(), 2u);
}

// Declared here so the padded-record test can expect the header date before the definition further
// down.
std::string TodayBytes();  // the header's last-update bytes for today

// Runs nine combinations of slack byte and slack length; 300 bytes of slack makes the record
// longer than a one-byte length could hold.
TEST(CodecTest, PaddedRecordsAreReadWithTheSlackIgnored) {
    // Some writers pad every record; the slack after the last field is no part of any value, and an
    // UPDATE through SQL changes field bytes only.
    for (char slack : {' ', '\0', 'X'}) {
        for (std::uint32_t slackLength : {1u, 7u, 300u}) {
            SCOPED_TRACE(testing::Message() << "slack " << slackLength << " x " << int(slack));
            TempDir dir;
            DbfOptions options;
            options.recordSlack = slackLength;
            options.slackByte = slack;
            const std::string path = dir.File("jckx.dbf");
            test::WriteDbf(path, kFields, kRecords, options);
            const std::string before = test::ReadFile(path);

            auto t = DbfTable::Open(path);
            // With 7 bytes of slack the record is 1 + 8 + 10 + 8 + 7 = 34 bytes.
            EXPECT_EQ(t->RecordLength(), 1u + 8 + 10 + 8 + slackLength);
            ASSERT_EQ(t->RecordCount(), 3u);
            EXPECT_EQ(FieldText(*t, 0, 0), G("张三") + "    ");
            EXPECT_EQ(FieldText(*t, 2, 0), "C       ");
            EXPECT_EQ(FieldText(*t, 1, 2), "20070102");
            // Closes the table before the data source opens the same file and the update writes to
            // it.
            t.reset();

            DataSource source;
            source.Connect(dir.Path());
            Reader reader(source);
            reader.SetQueryText("select FNAME, FNUM, FDATE from jckx.dbf");
            reader.Open();
            ASSERT_EQ(reader.RecordCount(), 3);
            std::vector<std::string> rows;
            // Reads exactly the three counted rows, moving the reader on after each row is taken.
            for (int r = 0; r < 3; ++r, reader.Next())
                rows.push_back(std::string(reader.ValueText(0)) + "|" + std::string(reader.ValueText(1)) + "|" +
                               std::string(reader.ValueText(2)));
            reader.Close();
            // Numbers come back without their padding, dates in ISO form, and the third record's
            // blank number and date as empty text.
            EXPECT_EQ(rows, (std::vector<std::string>{G("张三") + "|12.5|2007-05-31", "B|100|2007-01-02", "C||"}));

            Statement update(source);
            update.SetText("update jckx.dbf set FNAME = 'D' where FNAME = 'B'");
            // One row matches FNAME = 'B', so the update reports one changed row.
            EXPECT_EQ(update.Run(), 1);
            // Disconnects before the file is read, so the comparison sees the bytes as the update
            // left them.
            source.Disconnect();
            std::string expected = before;
            const std::size_t recordLength = 1 + 8 + 10 + 8 + slackLength;
            const std::size_t headerLength = test::GetU16(before, test::kDbfHeaderLengthAt);
            // The second record starts at headerLength + recordLength. The extra 1 skips its
            // leading byte to reach FNAME. With 7 bytes of slack, the 8 bytes at headerLength + 35
            // change and nothing in the slack does.
            expected.replace(headerLength + recordLength + 1, 8, "D       ");
            // Bytes 1 to 3 of the header hold the last-update date, which the write sets to today.
            expected.replace(1, 3, TodayBytes());
            EXPECT_EQ(test::ReadFile(path), expected);
        }
    }
}

// ----- one damaged table per kind of damage -----

struct Damage {
    // Names the case in the scoped trace of the failure output.
    const char* kind;
    std::function<void(std::string&)> corrupt;
    const char* message;  // part of the error text
};

// Builds a header with no field descriptors. It is 32 bytes plus the terminator at byte 32, with
// header length 33 and record length 1 for the leading byte alone.
std::string ZeroFieldTable() {
    std::string h(33, '\0');
    h[0] = 0x03;
    test::PutU16(h, test::kDbfHeaderLengthAt, 33);
    test::PutU16(h, test::kDbfRecordLengthAt, 1);
    h[32] = 0x0D;
    return h;
}

std::string TooManyFieldsTable() {
    std::vector<DbfField> fields;
    // 256 one-byte character fields, one more than the 255 the codec accepts.
    for (int i = 0; i < 256; ++i) fields.push_back({"F" + std::to_string(i), 'C', 1});
    return test::BuildDbf(fields, {});
}

// Each corruption works on the fixture's bytes as built, with a 32-byte header followed by 32-byte
// descriptors. An edit that must show only one fault also fixes the dependent lengths, so the
// expected message comes from that single fault.
const Damage kDamages[] = {
    {"empty file", [](std::string& b) { b.clear(); }, "too short for a header"},
    {"truncated header", [](std::string& b) { b.resize(20); }, "too short for a header"},
    {"truncated last record",
     [](std::string& b) { b.resize(b.size() - 5); },  // the 1A byte and four bytes of the last record
     "the file is truncated"},
    {"truncated inside the field descriptors", [](std::string& b) { b.resize(70); }, "runs past the end of the file"},
    {"header length past the end", [](std::string& b) { test::PutU16(b, test::kDbfHeaderLengthAt, 60000); },
     "header length 60000 runs past the end"},
    {"header length below the smallest header", [](std::string& b) { test::PutU16(b, test::kDbfHeaderLengthAt, 20); },
     "shorter than the smallest header"},
    {"header length cutting a field descriptor",
     [](std::string& b) { test::PutU16(b, test::kDbfHeaderLengthAt, 32 + 32 + 16); },
     "does not end with a field descriptor"},
    {"record length shorter than its fields",
     [](std::string& b) { test::PutU16(b, test::kDbfRecordLengthAt, test::GetU16(b, test::kDbfRecordLengthAt) - 3); },
     "is shorter than its fields"},
    {"field running past the record", [](std::string& b) { b[test::DbfFieldAt(2) + 16] = 20; },
     "is shorter than its fields"},
    {"zero fields", [](std::string& b) { b = ZeroFieldTable(); }, "has no fields"},
    {"more than 255 fields", [](std::string& b) { b = TooManyFieldsTable(); }, "more than 255 field descriptors"},
    {"huge record count", [](std::string& b) { test::PutU32(b, test::kDbfRecordCountAt, 0xFFFFFFFFu); },
     "4294967295 records"},
    {"unknown version byte", [](std::string& b) { b[0] = 0x02; }, "unknown version byte 0x02"},
    {"unsupported field type", [](std::string& b) { b[test::DbfFieldAt(1) + 11] = 'G'; }, "has type 'G'"},
    {"control byte as field type", [](std::string& b) { b[test::DbfFieldAt(1) + 11] = 0x01; }, "type byte 0x01"},
    {"date field of 9 bytes",
     [](std::string& b) {
         // Byte 16 of a descriptor holds the field length, here set on FDATE.
         b[test::DbfFieldAt(2) + 16] = 9;
         // Growing the record length by the same one byte keeps the record consistent, so only the
         // date length of 9 is at fault.
         test::PutU16(b, test::kDbfRecordLengthAt, test::GetU16(b, test::kDbfRecordLengthAt) + 1);
     },
     "of type D has 9 bytes instead of 8"},
    {"field without a name",
     [](std::string& b) {
         // Clears the second descriptor's 11 name bytes, so the field keeps its type and length
         // but has no name.
         std::fill_n(b.begin() + test::DbfFieldAt(1), 11, '\0');
         b[test::DbfFieldAt(1)] = '\0';
     },
     "field 2 has no name"},
    {"field of length 0",
     [](std::string& b) {
         // Sets FNAME's length to 0 and takes its 8 bytes off the record length, so the record
         // length check still passes and only the zero length is reported.
         b[test::DbfFieldAt(0) + 16] = 0;
         test::PutU16(b, test::kDbfRecordLengthAt, test::GetU16(b, test::kDbfRecordLengthAt) - 8);
     },
     "has length 0"},
    {"Visual FoxPro header without room for the backlink",
     [](std::string& b) {
         // Changing only the version byte makes the header too short for the extra bytes the
         // FoxPro layout expects after the descriptors.
         b[0] = 0x30;  // the builder wrote a dBase III header: terminator right before the records
     },
     "backlink"},
};

// Open must throw EDbfError whose text names both the file path and the expected fault. Any other
// exception type escapes the catch and fails the test.
TEST(CodecTest, RefusesEachKindOfDamageNamingTheFile) {
    for (const auto& d : kDamages) {
        SCOPED_TRACE(d.kind);
        TempDir dir;
        std::string bytes = test::BuildDbf(kFields, kRecords);
        d.corrupt(bytes);
        std::string path = dir.File("broken.dbf");
        test::WriteFile(path, bytes);
        // If Open returns, the damage went unnoticed and the case is marked failed.
        try {
            DbfTable::Open(path);
            ADD_FAILURE() << "opened a table with damage: " << d.kind;
        } catch (const EDbfError& e) {
            EXPECT_THAT(e.what(), HasSubstr(path));
            EXPECT_THAT(e.what(), HasSubstr(d.message));
        }
    }
}

TEST(CodecTest, MessagesHoldLongPathsWhole) {
    // Paths of some hundred bytes once cut the messages short (a fixed 256-byte buffer).
    TempDir dir;
    // Three nested folders of 60 letters each push the path well past 180 bytes before the file
    // name.
    std::string folder = dir.Path();
    for (int i = 0; i < 3; ++i) {
        folder += "/" + std::string(60, static_cast<char>('a' + i));
        std::filesystem::create_directory(folder);
    }
    const std::string path = folder + "/jckx.dbf";
    test::WriteDbf(path, kFields, kRecords);
    const std::string before = test::ReadFile(path);
    try {
        // A FieldWrite is record, field, bytes, all zero-based. Record index 7 does not exist
        // among three records, and the message counts from one, so it reports record 8.
        dbf::WriteFieldsInPlace(path, {{7, 0, "XXXXXXXX"}});
        ADD_FAILURE() << "written";
    } catch (const EDbfError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot update dBase table " + path + ": record 8 does not exist");
    }
    try {
        // 300 bytes for the 8-byte FNAME field must be refused before any byte is written.
        dbf::WriteFieldsInPlace(path, {{0, 0, std::string(300, 'x')}});
        ADD_FAILURE() << "written";
    } catch (const EDbfError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot update dBase table " + path + ": 300 bytes for field FNAME of 8 bytes");
    }
    // Both refused writes leave the file byte for byte as it was.
    EXPECT_EQ(test::ReadFile(path), before);
}

// A path with no file behind it must give EDbfError, not another exception or a null table.
TEST(CodecTest, MissingFileIsAnError) {
    TempDir dir;
    EXPECT_THROW(DbfTable::Open(dir.File("none.dbf")), EDbfError);
}

// ----- memo files -----

TEST(CodecTest, MemoDamageIsAnErrorNotACrash) {
    // Version 0x83 writes its memo text to a .dbt file next to the table.
    TempDir dir;
    std::vector<DbfField> fields = {{"FNAME", 'C', 4}, {"FNOTE", 'M', 10}};
    DbfOptions options;
    options.version = 0x83;
    test::WriteDbf(dir.File("t.dbf"), fields, {{{"A", "note"}}}, options);
    auto t = DbfTable::Open(dir.File("t.dbf"));

    // A block number far beyond the memo file's size must give an error instead of a read past its
    // end.
    EXPECT_THAT([&] { t->ReadMemo("      9999"); },
                testing::ThrowsMessage<EDbfError>(HasSubstr("lies outside the file")));
    // Reference bytes with a non-digit inside are refused. A reference of only blanks is an empty
    // memo, not an error.
    EXPECT_THAT([&] { t->ReadMemo("     12x  "); }, testing::ThrowsMessage<EDbfError>(HasSubstr("not a block number")));
    EXPECT_EQ(t->ReadMemo("          "), "");

    // Without its .dbt the table still opens; reading a memo says what is missing.
    test::WriteDbf(dir.File("u.dbf"), fields, {{{"A", "note"}}}, options);
    // Deleting the .dbt checks that the missing memo file is reported only when a memo is read,
    // not when the table opens.
    ASSERT_TRUE(std::remove(dir.File("u.dbt").c_str()) == 0);
    auto u = DbfTable::Open(dir.File("u.dbf"));
    EXPECT_THAT([&] { u->ReadMemo(FieldText(*u, 0, 1)); },
                testing::ThrowsMessage<EDbfError>(HasSubstr("memo file (.dbt) is missing")));
}

TEST(CodecTest, FoxProMemoBlockRunningPastTheFileIsAnError) {
    TempDir dir;
    DbfOptions options;
    options.version = 0xF5;
    // Version 0xF5 keeps memos in a .fpt file.
    test::WriteDbf(dir.File("t.dbf"), {{"FNOTE", 'M', 10}}, {{{"some text"}}}, options);
    auto t = DbfTable::Open(dir.File("t.dbf"));
    ASSERT_EQ(t->ReadMemo(FieldText(*t, 0, 0)), "some text");
    std::string memo = test::ReadFile(dir.File("t.fpt"));
    // In this memo file a block number counts 64-byte blocks, so the memo's own bytes start at 64
    // times the stored number.
    std::size_t block = 64 * std::stoul(FieldText(*t, 0, 0));
    // The block must hold at least the 8 bytes the test reads and changes.
    ASSERT_GT(memo.size(), block + 8);
    // Setting the high byte of the big-endian length at offset 4 makes the length at least
    // 0x7F000000 bytes.
    memo[block + 4] = 0x7F;  // length (big-endian) now far beyond the file
    t.reset();               // nothing may hold the memo file while it is written (Windows refuses)
    test::WriteFile(dir.File("t.fpt"), memo);
    // Reopening makes the table read the changed memo file rather than anything loaded before.
    auto u = DbfTable::Open(dir.File("t.dbf"));
    EXPECT_THAT([&] { u->ReadMemo(FieldText(*u, 0, 0)); },
                testing::ThrowsMessage<EDbfError>(HasSubstr("lies outside the file")));
}

// ----- decoders -----

TEST(CodecTest, NumericDecoding) {
    using N = dbf::Number;
    // Each case is the field text, the kind ParseNumeric must return, and the value it must hold
    // when the kind is Integer or Real.
    struct Case {
        std::string stored;
        N::Kind kind;
        double value;
    };
    const Case cases[] = {
        {"     12.50", N::Real, 12.5},
        {"       100", N::Integer, 100},
        {"        -3", N::Integer, -3},
        {"       +4 ", N::Integer, 4},
        {"  -0.00500", N::Real, -0.005},
        {"      .5  ", N::Real, 0.5},
        {"     1.5e3", N::Real, 1500},
        {"99999999999999999999", N::Real, 1e20},  // beyond 64 bits: still a number
        {"-0000000000000000000012", N::Integer, -12},
        {"          ", N::Null, 0},
        {std::string(10, '\0'), N::Null, 0},
        {"**********", N::Null, 0},
        {"         .", N::Null, 0},
        {"         -", N::Null, 0},
        {"       12a", N::Null, 0},
        {"     1 000", N::Null, 0},
        {"       inf", N::Null, 0},
        {"       nan", N::Null, 0},
        {"    0x10  ", N::Null, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.stored + "'");
        // Only the field matching the expected kind is compared; Null cases check the kind alone.
        N n = dbf::ParseNumeric(c.stored);
        EXPECT_EQ(n.kind, c.kind);
        if (c.kind == N::Integer) {
            EXPECT_EQ(n.integer, static_cast<std::int64_t>(c.value));
        } else if (c.kind == N::Real) {
            EXPECT_DOUBLE_EQ(n.real, c.value);
        }
    }
    // The largest whole numbers that still fit 64 bits stay exact.
    for (std::int64_t whole : {INT64_C(999999999999999999), INT64_C(1000000000000000000), INT64_MAX, -INT64_MAX}) {
        const N n = dbf::ParseNumeric(std::to_string(whole));
        EXPECT_EQ(n.kind, N::Integer) << whole;
        EXPECT_EQ(n.integer, whole);
    }
}

// 200000 random decimals from a fixed seed, so a failure repeats on every run.
TEST(CodecTest, NumericDecodingIsCorrectlyRoundedForEveryWidth) {
    // Decimals as dBase writers store them (right-aligned, any count of fraction digits, a sign,
    // a bare leading or trailing period) give the double nearest to their value, as strtod does.
    std::mt19937_64 random(1903);
    for (int i = 0; i < 200000; ++i) {
        // Up to 11 digits before and 11 after the period. A sign appears in one case out of three
        // and a period in three out of four.
        const int intDigits = static_cast<int>(random() % 12);
        const int fracDigits = static_cast<int>(random() % 12);
        std::string text;
        if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
        for (int d = 0; d < intDigits; ++d) text += static_cast<char>('0' + random() % 10);
        const bool point = random() % 4 != 0;
        if (point) text += '.';
        for (int d = 0; d < fracDigits && point; ++d) text += static_cast<char>('0' + random() % 10);
        // Text with a sign or period but no digit, such as "-.", is skipped because it is no
        // number.
        if (intDigits + (point ? fracDigits : 0) == 0) continue;
        // Up to three leading blanks, as a right-aligned field would hold.
        const std::string stored = std::string(static_cast<std::size_t>(random() % 4), ' ') + text;
        SCOPED_TRACE("'" + stored + "'");
        const dbf::Number n = dbf::ParseNumeric(stored);
        // At most 11 digits always fits 64 bits, so strtoll gives the exact expected integer.
        if (!point) {  // whole numbers of up to 11 digits: Integer, exactly
            ASSERT_EQ(n.kind, dbf::Number::Integer);
            ASSERT_EQ(n.integer, std::strtoll(text.c_str(), nullptr, 10));
            continue;
        }
        ASSERT_EQ(n.kind, dbf::Number::Real);
        const double expected = std::strtod(text.c_str(), nullptr);
        // memcmp compares every bit of the double, so a result one unit off, or -0.0 against 0.0
        // from "-.0", fails where EXPECT_DOUBLE_EQ would pass.
        ASSERT_EQ(std::memcmp(&n.real, &expected, sizeof expected), 0) << n.real << " instead of " << expected;
    }
}

TEST(CodecTest, DateAndLogicalDecoding) {
    struct DateCase {
        const char* stored;
        bool valid;
        const char* iso;
    };
    // 19000229 is refused because 1900 is no leap year, while 20000229 is accepted.
    const DateCase dates[] = {
        {"20070531", true, "2007-05-31"}, {"20000229", true, "2000-02-29"}, {"19000229", false, ""},
        {"20070230", false, ""},          {"20071301", false, ""},          {"00000000", false, ""},
        {"        ", false, ""},          {"2007053 ", false, ""},          {"2007.5.3", false, ""},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.stored);
        dbf::Date d;
        ASSERT_EQ(dbf::ParseDate(c.stored, d), c.valid);
        if (c.valid) {
            // WriteIsoDate writes exactly 10 characters with no terminating zero, so the
            // comparison takes a string of that length.
            char out[10];
            dbf::WriteIsoDate(d, out);
            EXPECT_EQ(std::string(out, 10), c.iso);
        }
    }
    // ParseLogical gives 1 for true letters, 0 for false letters, and -1 for anything else
    // including an empty string.
    for (const char* t : {"T", "t", "Y", "y"}) EXPECT_EQ(dbf::ParseLogical(t), 1) << t;
    for (const char* f : {"F", "f", "N", "n"}) EXPECT_EQ(dbf::ParseLogical(f), 0) << f;
    for (const char* u : {" ", "?", "1", "0", ""}) EXPECT_EQ(dbf::ParseLogical(u), -1) << "'" << u << "'";
}

TEST(CodecTest, FoxProDateTimeDecoding) {
    // Builds the 8 stored bytes: a 32-bit day number followed by a 32-bit count of milliseconds
    // since midnight.
    auto stored = [](std::uint32_t day, std::uint32_t ms) {
        std::string s(8, '\0');
        test::PutU32(s, 0, day);
        test::PutU32(s, 4, ms);
        return s;
    };
    dbf::Date d;
    std::uint32_t ms = 0;
    ASSERT_TRUE(dbf::ParseDateTime(stored(2451545, 45296000), d, ms));  // 2000-01-01 12:34:56
    char out[19];
    dbf::WriteIsoDateTime(d, ms, out);
    EXPECT_EQ(std::string(out, 19), "2000-01-01 12:34:56");
    // Only the date part of this value is checked, through WriteIsoDate.
    ASSERT_TRUE(dbf::ParseDateTime(stored(2454252, 0), d, ms));
    dbf::WriteIsoDate(d, out);
    EXPECT_EQ(std::string(out, 10), "2007-05-31");
    // A day number of 0 is taken as a blank value and refused.
    EXPECT_FALSE(dbf::ParseDateTime(stored(0, 0), d, ms));               // blank
    // 86400000 ms is a full day, one past the last millisecond of the day, so the time is out of
    // range.
    EXPECT_FALSE(dbf::ParseDateTime(stored(2451545, 86400000), d, ms));  // past midnight
}

// The one value decoder: each type of the field type table, a value and a blank of each, as the
// data source sees them.
TEST(CodecTest, DecodeFieldGivesEachTypeItsValue) {
    TempDir dir;
    const std::vector<DbfField> fields = {
        {"C", 'C', 6},  {"N", 'N', 6}, {"ND", 'N', 8, 2}, {"F", 'F', 8, 2}, {"D", 'D', 8}, {"L", 'L', 1},
        {"M", 'M', 10}, {"I", 'I', 4}, {"B", 'B', 8},     {"Y", 'Y', 8},    {"T", 'T', 8},
    };
    const std::string nan("\0\0\0\0\0\0\xF8\x7F", 8);  // a quiet NaN, little-endian
    // The first record holds a value for each type. The second is all blanks. The third holds odd
    // bytes: zero-padded text, overflow stars, a date with no calendar day, an unknown logical,
    // and a NaN double.
    const std::vector<DbfRecord> records = {
        {{G("张三"), "-42", "3.25", "-0.50", "20070531", "t", G("备注"), "-7", "2.5", "12.3456", "20000101123456"}},
        {{}},  // every field blank
        {{test::Raw("a \0"), test::Raw("*****"), "", "", test::Raw("20070230"), "?", "", "", test::Raw(nan)}},
    };
    DbfOptions options;
    // Version 0x83 gives the M field a .dbt memo file to read from.
    options.version = 0x83;  // with a .dbt memo file
    test::WriteDbf(dir.File("t.dbf"), fields, records, options);
    auto t = DbfTable::Open(dir.File("t.dbf"));

    using V = dbf::FieldValue;
    // Each case names a record and field and gives the expected kind and, depending on it, the
    // text or the number.
    struct Case {
        std::uint32_t record;
        const char* field;
        V::Kind kind;
        std::string text;  // Text
        double number;     // Integer or Real
    };
    const Case cases[] = {
        {0, "C", V::Text, G("张三"), 0},
        {0, "N", V::Integer, "", -42},
        {0, "ND", V::Real, "", 3.25},
        {0, "F", V::Real, "", -0.5},
        {0, "D", V::Text, "2007-05-31", 0},
        {0, "L", V::Integer, "", 1},
        {0, "M", V::Text, G("备注"), 0},
        {0, "I", V::Integer, "", -7},
        {0, "B", V::Real, "", 2.5},
        {0, "Y", V::Real, "", 12.3456},
        {0, "T", V::Text, "2000-01-01 12:34:56", 0},
        // Blanks: character text is empty, the binary types are zeros, the others null.
        {1, "C", V::Text, "", 0},
        {1, "N", V::Null, "", 0},
        {1, "D", V::Null, "", 0},
        {1, "L", V::Null, "", 0},
        {1, "M", V::Null, "", 0},
        {1, "I", V::Integer, "", 0},
        {1, "B", V::Real, "", 0},
        {1, "Y", V::Real, "", 0},
        {1, "T", V::Null, "", 0},
        // Odd stored bytes: padding of blanks and zero bytes, overflow marks, no calendar day, NaN.
        {2, "C", V::Text, "a", 0},
        {2, "N", V::Null, "", 0},
        {2, "D", V::Null, "", 0},
        {2, "L", V::Null, "", 0},
        {2, "B", V::Null, "", 0},
    };
    V value;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.record << ", field " << c.field);
        const auto& all = t->Fields();
        // Fields are looked up by name, so the cases do not depend on field order.
        const auto f = std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.name == c.field; });
        ASSERT_NE(f, all.end());
        // DecodeField overwrites the same value object on every case, so each case must set the
        // kind afresh.
        dbf::DecodeField(*t, *f, t->Record(c.record), value);
        ASSERT_EQ(value.kind, c.kind);
        if (c.kind == V::Text) {
            EXPECT_EQ(value.text, c.text);
            // Only character text points into the record; the others are the value's own.
            const auto* record = reinterpret_cast<const char*>(t->Record(c.record));
            // The text is in the record when its data pointer falls inside that record's bytes.
            const bool inRecord = value.text.data() >= record && value.text.data() < record + t->RecordLength();
            // Only character fields may point into the record bytes; any other type must own its
            // text.
            EXPECT_EQ(value.textInRecord, f->type == 'C');
            // Empty text need not point anywhere, so the address check is skipped for it.
            if (!value.text.empty()) {
                EXPECT_EQ(inRecord, value.textInRecord);
            }
        }
        if (c.kind == V::Integer) {
            EXPECT_EQ(value.integer, static_cast<std::int64_t>(c.number));
        }
        if (c.kind == V::Real) {
            EXPECT_DOUBLE_EQ(value.real, c.number);
        }
    }
}

// fixedLength is 0 for C, N, F and M in this table and a set byte count for the other types. The
// declared SQL type of N and F depends on decimals, and only C is marked updatable.
TEST(CodecTest, FieldTypeTable) {
    struct Case {
        char code;
        std::uint8_t decimals;
        std::uint32_t fixedLength;
        const char* declared;
    };
    const Case cases[] = {
        {'C', 0, 0, "TEXT"},    {'C', 1, 0, "TEXT"},  // a wide character field keeps its length there
        {'N', 0, 0, "INTEGER"}, {'N', 2, 0, "REAL"},    {'F', 0, 0, "INTEGER"}, {'F', 3, 0, "REAL"},
        {'D', 0, 8, "DATE"},    {'L', 0, 1, "BOOLEAN"}, {'M', 0, 0, "CLOB"},    {'I', 0, 4, "INTEGER"},
        {'I', 2, 4, "INTEGER"}, {'B', 0, 8, "REAL"},    {'Y', 4, 8, "REAL"},    {'T', 0, 8, "DATETIME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " with " << int(c.decimals) << " decimals");
        const dbf::FieldType* type = dbf::FindFieldType(c.code);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->code, c.code);
        EXPECT_EQ(type->fixedLength, c.fixedLength);
        EXPECT_STREQ(dbf::DeclaredType(c.code, c.decimals), c.declared);
        EXPECT_EQ(type->updatable, c.code == 'C');
    }
    // Unknown codes, a lowercase letter among them, give no table entry and an empty declared
    // type.
    for (char unknown : {'G', 'P', 'V', 'c', '0', '\0', '\x8B'}) {
        EXPECT_EQ(dbf::FindFieldType(unknown), nullptr) << int(unknown);
        EXPECT_STREQ(dbf::DeclaredType(unknown, 0), "");
    }
}

// ----- in-place writes -----

std::string TodayBytes() {
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    return std::string{static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1),
                       static_cast<char>(local.tm_mday)};
}

// Writes the second record's FNAME and checks that the file keeps its size and differs from before
// only in those 8 bytes and the header date.
TEST(CodecTest, WriteChangesOnlyTheFieldBytesAndTheHeaderDate) {
    TempDir dir;
    std::string path = dir.File("t.dbf");
    test::WriteDbf(path, kFields, kRecords);
    std::string before = test::ReadFile(path);
    std::string value = G("王五");
    // Pads the value with blanks to the full 8 bytes of the field.
    value.resize(8, ' ');
    dbf::WriteFieldsInPlace(path, {{1, 0, value}});

    std::string after = test::ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    auto t = DbfTable::Open(path);
    // The second record starts at the header length plus one record length, and FNAME's offset
    // within it adds the leading byte.
    std::size_t at = t->HeaderLength() + 1 * t->RecordLength() + t->Fields()[0].offset;
    std::string expected = before;
    expected.replace(at, 8, value);
    expected.replace(1, 3, TodayBytes());
    EXPECT_EQ(after, expected);
}

TEST(CodecTest, RefusedWriteLeavesTheFileUntouched) {
    struct Case {
        const char* what;
        std::vector<dbf::FieldWrite> writes;
        const char* message;
    };
    // Each case has a valid first write and a refused second one. The file must stay unchanged, so
    // the whole batch is checked before any byte is written. Messages count records and fields
    // from one, so index 3 is reported as 4.
    const Case cases[] = {
        {"value longer than the field", {{0, 0, "12345678"}, {1, 0, "123456789"}}, "9 bytes for field FNAME of 8"},
        {"record past the end", {{0, 0, "12345678"}, {3, 0, "12345678"}}, "record 4 does not exist"},
        {"field past the last", {{0, 0, "12345678"}, {0, 3, "1"}}, "field 4 does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.File("t.dbf");
        test::WriteDbf(path, kFields, kRecords);
        std::string before = test::ReadFile(path);
        EXPECT_THAT([&] { dbf::WriteFieldsInPlace(path, c.writes); },
                    testing::ThrowsMessage<EDbfError>(HasSubstr(c.message)));
        EXPECT_EQ(test::ReadFile(path), before);
    }
}

// failAfterWrites makes the write fail after that many field writes, from none to two. The earlier
// writes must then be undone, with or without durable writes.
TEST(CodecTest, FailedWriteRestoresWhatWasWritten) {
    TempDir dir;
    std::string path = dir.File("t.dbf");
    test::WriteDbf(path, kFields, kRecords);
    std::string before = test::ReadFile(path);
    std::vector<dbf::FieldWrite> writes = {{0, 0, "AAAAAAAA"}, {1, 0, "BBBBBBBB"}, {2, 0, "CCCCCCCC"}};
    for (bool durable : {true, false}) {
        // The same path is reused for every combination, which works only because each failed call
        // restores the file.
        for (int failAt = 0; failAt < 3; ++failAt) {
            SCOPED_TRACE(testing::Message() << "durable " << durable << ", failing write " << failAt);
            dbf::WriteOptions options;
            options.failAfterWrites = failAt;
            options.durable = durable;
            EXPECT_THAT([&] { dbf::WriteFieldsInPlace(path, writes, options); },
                        testing::ThrowsMessage<EDbfError>(HasSubstr("nothing was changed")));
            EXPECT_EQ(test::ReadFile(path), before);
        }
    }
}

TEST(CodecTest, WritesToADamagedTableAreRefused) {
    TempDir dir;
    std::string path = dir.File("t.dbf");
    std::string bytes = test::BuildDbf(kFields, kRecords);
    // Cuts off the 0x1A byte and four bytes of the last record, the same damage that Open refuses
    // as a truncated file.
    bytes.resize(bytes.size() - 5);
    test::WriteFile(path, bytes);
    // The write checks the table as Open does and refuses it without touching the bytes.
    EXPECT_THROW(dbf::WriteFieldsInPlace(path, {{0, 0, "12345678"}}), EDbfError);
    EXPECT_EQ(test::ReadFile(path), bytes);
}

}  // namespace
}  // namespace korvat

namespace korvat {
namespace {

// Every byte of the header and the descriptors, changed to a few values: the table either opens
// and reads in full through SQL, or is refused with EDbfError; it never crashes or reads past the file.
TEST(CodecTest, ChangedHeaderBytesAreReadOrRefusedNeverACrash) {
    // Five fields, a memo among them, so the changed bytes also reach memo references and logical
    // and date decoding.
    TempDir dir;
    std::vector<DbfField> fields = {
        {"FNAME", 'C', 8}, {"FNUM", 'N', 10, 2}, {"FDATE", 'D', 8}, {"FLOG", 'L', 1}, {"FNOTE", 'M', 10}};
    DbfOptions options;
    options.version = 0x83;
    std::vector<DbfRecord> records = {{{G("张三"), "12.5", "20070531", "T", "memo"}}, {{"B", "1", "", "F", ""}}};
    test::WriteDbf(dir.File("good.dbf"), fields, records, options);
    const std::string good = test::ReadFile(dir.File("good.dbf"));
    const std::string memo = test::ReadFile(dir.File("good.dbt"));
    // Only the bytes inside the header are changed; the records stay as written.
    const std::size_t headerLength = test::GetU16(good, test::kDbfHeaderLengthAt);
    int opened = 0, refused = 0;
    for (std::size_t at = 0; at < headerLength; ++at) {
        for (int value : {0x00, 0x0D, 0x20, 0x7F, 0xFF}) {
            std::string bytes = good;
            // A value equal to the byte already there would leave the good table, so it is
            // skipped.
            if (static_cast<unsigned char>(bytes[at]) == value) continue;
            bytes[at] = static_cast<char>(value);
            test::WriteFile(dir.File("t.dbf"), bytes);
            // The memo file is rewritten every time, so each run starts from the same memo bytes.
            test::WriteFile(dir.File("t.dbt"), memo);
            try {
                auto table = DbfTable::Open(dir.File("t.dbf"));
                // Uses 64-bit arithmetic so that a count such as 0xFFFFFFFF times the record
                // length cannot wrap and falsely fit the file size.
                ASSERT_LE(table->HeaderLength() + std::uint64_t{table->RecordCount()} * table->RecordLength(),
                          bytes.size());
                ++opened;
            } catch (const EDbfError&) {
                ++refused;
                continue;
            }
            DataSource source;
            source.Connect(dir.Path());
            Reader reader(source);
            reader.SetQueryText("select * from t.dbf");
            try {
                reader.Open();
                // Reading every field of every row forces each value through its decoder.
                for (int k = 0; k < reader.RecordCount(); ++k, reader.Next())
                    for (int i = 0; i < reader.FieldCount(); ++i) reader.ValueText(i);
            } catch (const EDataSourceError&) {
                // A memo reference or a column name that SQL cannot take: refused with a message.
            }
        }
    }
    // Both outcomes must occur, so the sweep exercised both the refusal checks and the opening
    // path.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace korvat
