// Tests of the table builders the other suites and the benchmarks rely on: DbfBuilder's bytes
// and the voucher generator's tables (read here by a minimal independent parser, not by our codec).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "support/DbfBuilder.h"
#include "support/TestSupport.h"
#include "support/VoucherGenerator.h"

namespace korvat::test {
namespace {

// A deliberately plain reading of a table's bytes: descriptors and each record's field bytes.
struct ParsedTable {
    std::vector<DbfField> fields;
    struct Row {
        bool deleted;
        std::vector<std::string> values;  // stored bytes, padding kept
    };
    std::vector<Row> rows;

    // Searches by exact name; names carry no padding because Parse cuts each at its first NUL. On
    // a miss it records a non-fatal failure and returns 0, so the caller goes on reading field 0
    // instead of indexing out of range.
    int Index(const std::string& name) const {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == name) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no field " << name;
        return 0;
    }
};

// Reads only what the header states: record count, header length and record length. It walks
// descriptors and slices every record by the descriptors' lengths. Any bytes between the last
// field and the next record (slack) are skipped by the record-length stride rather than read.
ParsedTable Parse(const std::string& bytes) {
    ParsedTable t;
    std::uint32_t count = GetU32(bytes, kDbfRecordCountAt);
    std::size_t headerLength = GetU16(bytes, kDbfHeaderLengthAt);
    std::size_t recordLength = GetU16(bytes, kDbfRecordLengthAt);
    // Stops at the 0x0D terminator or when the next 32-byte descriptor would pass the header
    // length. The second stop is what ends tables built without a terminator: with header length
    // 96, at=96 gives 128 > 96.
    for (std::size_t at = 32; at + 32 <= headerLength && bytes[at] != '\x0D'; at += 32) {
        DbfField f;
        // Names are at most 10 bytes, so a NUL ends them inside the 11-byte name area.
        f.name = std::string(bytes.c_str() + at);
        f.type = bytes[at + 11];
        // Only the byte at +16 is taken as the length; the decimals byte at +17 is read as its own
        // value.
        f.length = static_cast<unsigned char>(bytes[at + 16]);
        f.decimals = static_cast<unsigned char>(bytes[at + 17]);
        t.fields.push_back(f);
    }
    // FoxPro's area after the terminator needs no handling here, since records start at the header
    // length whatever precedes it.
    for (std::uint32_t r = 0; r < count; ++r) {
        std::size_t at = headerLength + r * recordLength;
        // The first byte of a record is the deletion flag, and '*' marks a deleted row. bytes.at
        // throws std::out_of_range if the header's count reaches past the data.
        ParsedTable::Row row{bytes.at(at) == '*', {}};
        ++at;
        for (const DbfField& f : t.fields) {
            // substr keeps the stored padding; a record cut short at the end yields a shorter
            // value instead of failing.
            row.values.push_back(bytes.substr(at, static_cast<std::size_t>(f.length)));
            at += static_cast<std::size_t>(f.length);
        }
        t.rows.push_back(row);
    }
    return t;
}

// Strips blanks only; NULs and other bytes stay, which the odd-value counts below rely on. An
// all-blank text gives "".
std::string Trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    // Length is last minus first plus one: for "  ab " b=2, last=3, giving "ab".
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Cents from a stored number like "   123.45000".
long long Cents(const std::string& stored) {
    // Blank amounts count as zero cents.
    std::string t = Trimmed(stored);
    if (t.empty()) return 0;
    std::size_t dot = t.find('.');
    std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
    // resize both pads and truncates: "5" becomes "50", "45000" becomes "45", so extra digits are
    // cut, not rounded.
    frac.resize(2, '0');
    long long whole = std::stoll(t.substr(0, dot));
    // The sign is taken from the text because the whole part of "-0.50" parses as 0 and would lose
    // it: whole=0, frac "50", result -50. "123.45000" gives 12345.
    return whole * 100 + (t[0] == '-' ? -1 : 1) * std::stoll(frac);
}

// ---- DbfBuilder ----

TEST(DbfBuilderTest, HeaderFollowsTheOptions) {
    struct Case {
        DbfOptions options;
        std::size_t headerLength;
        bool eof;
    };
    const std::vector<DbfField> fields = {{"NAME", 'C', 10}, {"AMT", 'N', 12, 2}};
    DbfOptions plain;
    DbfOptions bare;
    bare.headerTerminator = false;
    bare.eofMarker = false;
    bare.languageDriver = 0x4D;
    DbfOptions fox;
    fox.version = 0x30;
    fox.languageDriver = 0x7A;
    fox.year = 2024, fox.month = 2, fox.day = 29;
    // Each descriptor adds 32 bytes to the 32-byte header, giving 96 for two fields. The
    // terminator adds 1, and the 0x30 table adds 263 more after it.
    const Case cases[] = {{plain, 32 + 64 + 1, true}, {bare, 32 + 64, false}, {fox, 32 + 64 + 1 + 263, true}};
    for (const Case& c : cases) {
        // Labels each case as version×1000 plus the terminator flag: 3001, 3000 and 48001.
        SCOPED_TRACE(static_cast<int>(c.options.version) * 1000 + c.options.headerTerminator);
        // Two records: ("a","1") live and ("b","2") marked deleted.
        std::string bytes = BuildDbf(fields, {{{"a", "1"}}, {{"b", "2"}, true}}, c.options);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.options.version);
        // The year byte counts from 1900: 2007 gives 107, 2024 gives 124.
        EXPECT_EQ(bytes[1], c.options.year - 1900);
        EXPECT_EQ(bytes[2], c.options.month);
        EXPECT_EQ(bytes[3], c.options.day);
        EXPECT_EQ(GetU32(bytes, kDbfRecordCountAt), 2u);
        EXPECT_EQ(GetU16(bytes, kDbfHeaderLengthAt), c.headerLength);
        // One deletion-flag byte plus the 10 and 12 bytes of the two fields.
        EXPECT_EQ(GetU16(bytes, kDbfRecordLengthAt), 1u + 10 + 12);
        EXPECT_EQ(static_cast<unsigned char>(bytes[kDbfLanguageDriverAt]), c.options.languageDriver);
        // The name area is NUL-padded after the name.
        EXPECT_EQ(bytes.substr(DbfFieldAt(1), 4), std::string("AMT\0", 4));
        EXPECT_EQ(bytes[DbfFieldAt(1) + 11], 'N');
        EXPECT_EQ(bytes[DbfFieldAt(1) + 16], 12);
        EXPECT_EQ(bytes[DbfFieldAt(1) + 17], 2);
        // FoxPro tables carry each field's offset in the record.
        EXPECT_EQ(GetU32(bytes, DbfFieldAt(1) + 12), c.options.version == 0x30 ? 11u : 0u);
        // With no terminator, this offset is already the first record's deletion flag, a blank, so
        // it is not 0x0D.
        EXPECT_EQ(bytes[DbfFieldAt(2)] == '\x0D', c.options.headerTerminator);
        // Two 23-byte records after the header, plus the optional 0x1A.
        EXPECT_EQ(bytes.size(), c.headerLength + 2 * 23 + (c.eof ? 1 : 0));
        if (c.eof) {
            EXPECT_EQ(bytes.back(), '\x1A');
        }
        // The first record: blank flag, "a" left-aligned in 10 bytes, then 1 right-aligned in 12
        // bytes with its two decimals filled in.
        EXPECT_EQ(bytes.substr(c.headerLength, 23),
                  " a           "
                  "      1.00");
        // The second record's flag, since that record was built deleted.
        EXPECT_EQ(bytes[c.headerLength + 23], '*');
    }
}

TEST(DbfBuilderTest, ValuesAreStoredTheDbaseWay) {
    struct Case {
        DbfField field;
        DbfValue value;
        std::string stored;
    };
    // Numbers are right-aligned with the fraction padded to the decimals, and ".5" gains a leading
    // zero. Dates accept both spellings and store the compact one; blanks fill the whole width.
    const Case cases[] = {
        {{"C", 'C', 6}, G("张三"), G("张三") + "  "},
        {{"C", 'C', 4}, "", "    "},
        {{"N", 'N', 10, 2}, "100", "    100.00"},
        {{"N", 'N', 10, 2}, "-0.5", "     -0.50"},
        {{"N", 'N', 10, 2}, ".5", "      0.50"},
        {{"N", 'N', 4, 0}, "12", "  12"},
        {{"N", 'N', 6, 0}, "", "      "},
        {{"F", 'F', 8, 3}, "1.5", "   1.500"},
        {{"D", 'D', 8}, "2007-05-31", "20070531"},
        {{"D", 'D', 8}, "19991231", "19991231"},
        {{"D", 'D', 8}, "", "        "},
        {{"L", 'L', 1}, "True", "T"},
        {{"L", 'L', 1}, "n", "F"},
        {{"L", 'L', 1}, "?", "?"},
        {{"L", 'L', 1}, "", " "},
        {{"I", 'I', 4}, "-2", std::string("\xFE\xFF\xFF\xFF", 4)},
        {{"B", 'B', 8}, "2.5", std::string("\0\0\0\0\0\0\x04\x40", 8)},
        {{"Y", 'Y', 8}, "1.5", std::string("\x98\x3A\0\0\0\0\0\0", 8)},  // 15000
        // Julian day 2454252 = 2007-05-31, 12:00:00 = 43200000 ms.
        {{"T", 'T', 8}, "2007-05-31 12:00:00", std::string("\xEC\x72\x25\x00\x00\x2E\x93\x02", 8)},
        {{"N", 'N', 5}, RawFill('\0', 5), std::string(5, '\0')},
        {{"N", 'N', 5}, Raw("*"), "*    "},
        {{"D", 'D', 8}, Raw("."), ".       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.field.type) + " " + U(c.value.text));
        // A fresh encoder per case with default options; EncodeValue does no memo handling, so
        // only the field's own bytes are compared.
        DbfEncoder encoder({c.field}, {});
        EXPECT_EQ(encoder.EncodeValue(c.field, c.value), c.stored);
    }
}

TEST(DbfBuilderTest, RefusesValuesThatDoNotFit) {
    struct Case {
        DbfField field;
        std::string text;
    };
    // Each text fails a different way: too long, too many digits, more decimals than the field
    // keeps (no rounding), exponent form, an unpadded month, an unknown logical letter.
    const Case cases[] = {
        {{"C", 'C', 3}, "abcd"},   {{"N", 'N', 4, 0}, "12345"},  {{"N", 'N', 8, 1}, "1.25"},
        {{"N", 'N', 8, 0}, "1e5"}, {{"D", 'D', 8}, "2007-5-31"}, {{"L", 'L', 1}, "x"},
    };
    for (const Case& c : cases) {
        DbfEncoder encoder({c.field}, {});
        EXPECT_THROW(encoder.EncodeValue(c.field, c.text), std::invalid_argument) << c.text;
    }
    // An 11-byte name is over the 10-byte limit.
    EXPECT_THROW(DbfEncoder({{"TOOLONGNAME", 'C', 1}}, {}), std::invalid_argument);
    // A record with two values for a one-field table.
    EXPECT_THROW(BuildDbf({{"A", 'C', 1}}, {{{"a", "b"}}}), std::invalid_argument);
}

TEST(DbfBuilderTest, LongCharacterFieldKeepsTheHighLengthByteInDecimals) {
    std::string bytes = BuildDbf({{"LONG", 'C', 300}}, {{{"x"}}});
    // 300 is 0x12C: the low byte 0x2C sits in the length byte, the high byte 1 in decimals.
    EXPECT_EQ(static_cast<unsigned char>(bytes[DbfFieldAt(0) + 16]), 300 & 0xFF);
    EXPECT_EQ(bytes[DbfFieldAt(0) + 17], 1);
    // Record length is the deletion flag plus the full 300.
    EXPECT_EQ(GetU16(bytes, kDbfRecordLengthAt), 301);
}

// Memo blocks: where the block number goes and what the memo file holds, per family.
TEST(DbfBuilderTest, MemoFilesPerVersion) {
    const std::string text = G("备注") + "x";
    struct Case {
        std::uint8_t version;
        int fieldLength;
        std::uint32_t blockSize;
        std::uint32_t firstBlock;
    };
    // dBase families use 512-byte blocks with data from block 1. FoxPro uses 64-byte blocks with
    // data from block 8, so in both the data starts 512 bytes in. The 0x30 case stores the block
    // number as a 4-byte binary field.
    const Case cases[] = {{0x83, 10, 512, 1}, {0x8B, 10, 512, 1}, {0xF5, 10, 64, 8}, {0x30, 4, 64, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        DbfOptions options;
        options.version = c.version;
        DbfFiles files = BuildDbfFiles({{"ID", 'N', 3}, {"NOTE", 'M', c.fieldLength}},
                                       {{{"1", text}}, {{"2", ""}}, {{"3", "second"}}}, options);
        ParsedTable t = Parse(files.dbf);
        ASSERT_EQ(t.rows.size(), 3u);
        const std::string& first = t.rows[0].values[1];
        const std::string& empty = t.rows[1].values[1];
        const std::string& third = t.rows[2].values[1];
        std::uint32_t secondBlock = c.firstBlock + 1;  // every text here fits one block
        // The binary form is read with GetU32, and an empty memo is 0. The text form holds the
        // number right-aligned, and an empty memo leaves all 10 bytes blank.
        if (c.fieldLength == 4) {
            EXPECT_EQ(GetU32(first, 0), c.firstBlock);
            EXPECT_EQ(GetU32(empty, 0), 0u);
            EXPECT_EQ(GetU32(third, 0), secondBlock);
        } else {
            EXPECT_EQ(Trimmed(first), std::to_string(c.firstBlock));
            EXPECT_EQ(empty, std::string(10, ' '));
            EXPECT_EQ(Trimmed(third), std::to_string(secondBlock));
        }
        // Blocks 0 through secondBlock are each padded to a whole block: 3×512=1536 bytes for
        // dBase, 10×64=640 for FoxPro.
        ASSERT_EQ(files.memo.size(), (secondBlock + 1) * c.blockSize);
        std::size_t at = c.firstBlock * c.blockSize;
        // FoxPro memo headers and block headers are big-endian, unlike the table's header fields.
        auto be32 = [&](std::size_t p) {
            return static_cast<std::uint32_t>(
                static_cast<unsigned char>(files.memo[p]) << 24 | static_cast<unsigned char>(files.memo[p + 1]) << 16 |
                static_cast<unsigned char>(files.memo[p + 2]) << 8 | static_cast<unsigned char>(files.memo[p + 3]));
        };
        if (IsFoxProVersion(c.version)) {
            // FoxPro header: next free block at offset 0 and block size in bytes 6–7, both
            // big-endian. The data block opens with its type, then the text length without the 8
            // header bytes.
            EXPECT_EQ(be32(0), secondBlock + 1);  // next free block
            EXPECT_EQ(files.memo[6] * 256 + files.memo[7], static_cast<int>(c.blockSize));
            EXPECT_EQ(be32(at), 1u);  // text
            EXPECT_EQ(be32(at + 4), text.size());
            EXPECT_EQ(files.memo.substr(at + 8, text.size()), text);
        } else if (c.version == 0x8B) {
            // dBase IV keeps the next free block little-endian at offset 0. Each block starts with
            // the FF FF 08 00 mark and a length that includes its 8 header bytes.
            EXPECT_EQ(GetU32(files.memo, 0), secondBlock + 1);
            EXPECT_EQ(files.memo.substr(at, 4), std::string("\xFF\xFF\x08\x00", 4));
            EXPECT_EQ(GetU32(files.memo, at + 4), text.size() + 8);
            EXPECT_EQ(files.memo.substr(at + 8, text.size()), text);
        } else {
            // dBase III blocks carry no length; the text ends with two 0x1A bytes.
            EXPECT_EQ(GetU32(files.memo, 0), secondBlock + 1);
            EXPECT_EQ(files.memo.substr(at, text.size() + 2), text + "\x1A\x1A");
        }
    }
    // The memo extension follows the table's case. A path with no extension gets one appended; a
    // dot in a directory name is not taken for an extension.
    EXPECT_EQ(MemoPathFor("/d/JCKX.DBF", 0x83), "/d/JCKX.DBT");
    EXPECT_EQ(MemoPathFor("/d/jckx.dbf", 0xF5), "/d/jckx.fpt");
    EXPECT_EQ(MemoPathFor("/d.x/jckx", 0x03), "/d.x/jckx.dbt");
}

TEST(DbfBuilderTest, StreamingWriterWritesTheSameBytesAsTheBuilder) {
    TempDir dir;
    DbfOptions options;
    // FoxPro with a memo field and no end-of-file byte, so the writer's Close must write neither
    // count nor marker wrongly.
    options.version = 0xF5;
    options.eofMarker = false;
    const std::vector<DbfField> fields = {{"NAME", 'C', 8}, {"NOTE", 'M', 10}, {"D", 'D', 8}};
    std::vector<DbfRecord> records;
    // Every 7th record has a memo of i bytes; i=0 is empty and stores no block, and texts up to
    // 2996 bytes span many 64-byte blocks. Every 11th record is deleted.
    for (int i = 0; i < 3000; ++i) {
        records.push_back(
            {{G("王五") + std::to_string(i), i % 7 == 0 ? std::string(i, 'm') : "", "20070101"}, i % 11 == 0});
    }
    {
        // The writer lives in its own scope so its destructor has run before the files are read.
        // Close is called first so write errors surface as exceptions.
        DbfFileWriter writer(dir.File("s.dbf"), fields, options);
        for (const DbfRecord& r : records) writer.Append(r);
        writer.Close();
    }
    WriteDbf(dir.File("w.dbf"), fields, records, options);
    DbfFiles expected = BuildDbfFiles(fields, records, options);
    // Compared inside EXPECT_TRUE so a mismatch does not print both whole byte strings.
    EXPECT_TRUE(ReadFile(dir.File("s.dbf")) == expected.dbf);
    EXPECT_TRUE(ReadFile(dir.File("s.fpt")) == expected.memo);
    EXPECT_TRUE(ReadFile(dir.File("w.dbf")) == expected.dbf);
    EXPECT_TRUE(ReadFile(dir.File("w.fpt")) == expected.memo);
}

// ---- VoucherGenerator ----

TEST(VoucherGeneratorTest, SameSeedSameBytesOtherSeedOtherBytes) {
    VoucherOptions options;
    options.records = 500;
    options.deletedFraction = 0.1;
    options.oddFraction = 0.1;
    std::string a = BuildVoucherTable(options);
    // The same options and seed must rebuild identical bytes.
    EXPECT_TRUE(a == BuildVoucherTable(options));
    options.seed = 2;
    EXPECT_FALSE(a == BuildVoucherTable(options));

    TempDir dir;
    // Seed put back to 1 so the file can be compared with a, which was built before the seed
    // changed.
    options.seed = 1;
    WriteVoucherTable(dir.File("v.dbf"), options);
    EXPECT_TRUE(ReadFile(dir.File("v.dbf")) == a);
}

TEST(VoucherGeneratorTest, LayoutsHaveTheirFieldsAndWidths) {
    struct Case {
        VoucherLayout layout;
        bool extra;
        std::map<std::string, std::tuple<char, int, int>> fields;
        std::size_t count;
        std::set<std::string> directions;
    };
    // Totals of fields per layout: 53 for K3, 56 with the extra fields, 40 for the older layout.
    // The direction codes differ: "1"/"0" against "D"/"C".
    const Case cases[] = {
        {VoucherLayout::K3,
         false,
         {{"FDATE", {'D', 8, 0}},
          {"FTRANSDATE", {'D', 8, 0}},
          {"FPERIOD", {'N', 20, 5}},
          {"FGROUP", {'C', 10, 0}},
          {"FEXP", {'C', 80, 0}},
          {"FACCTID", {'C', 40, 0}},
          {"FOBJNAME8", {'C', 80, 0}},
          {"FCYID", {'C', 10, 0}},
          {"FEXCHRATE", {'N', 20, 5}},
          {"FDEBIT", {'N', 20, 5}},
          {"FPREPARE", {'C', 80, 0}},
          {"FATTCHMENT", {'N', 20, 5}},
          {"FPOSTED", {'L', 1, 0}},
          {"FSERIALNO", {'N', 20, 5}}},
         8 + 24 + 21,
         {"1", "0"}},
        {VoucherLayout::K3, true, {{"FUNITNAME", {'C', 80, 0}}, {"FCASHFLOW", {'C', 80, 0}}}, 8 + 24 + 24, {"1", "0"}},
        {VoucherLayout::Older,
         false,
         {{"FPERIOD", {'N', 4, 0}},
          {"FGROUP", {'C', 4, 0}},
          {"FNUM", {'N', 4, 0}},
          {"FEXP", {'C', 60, 0}},
          {"FACCTID", {'C', 15, 0}},
          {"FCLSNAME4", {'C', 20, 0}},
          {"FOBJID4", {'C', 10, 0}},
          {"FOBJNAME4", {'C', 20, 0}},
          {"FCYID", {'C', 3, 0}},
          {"FEXCHRATE", {'N', 19, 10}},
          {"FDEBIT", {'N', 14, 2}},
          {"FPREPARE", {'C', 8, 0}},
          {"FATTCHMENT", {'N', 5, 0}},
          {"FMODULE", {'C', 2, 0}},
          {"FSERIALNO", {'N', 10, 0}}},
         7 + 12 + 21,
         {"D", "C"}},
    };
    for (const Case& c : cases) {
        VoucherOptions options;
        options.layout = c.layout;
        options.extraFields = c.extra;
        options.records = 200;
        ParsedTable t = Parse(BuildVoucherTable(options));
        EXPECT_EQ(t.fields.size(), c.count);
        EXPECT_EQ(t.fields[0].name, "FDATE");
        for (const auto& [name, shape] : c.fields) {
            const DbfField& f = t.fields[static_cast<std::size_t>(t.Index(name))];
            EXPECT_EQ(f.type, std::get<0>(shape)) << name;
            EXPECT_EQ(f.length, std::get<1>(shape)) << name;
            EXPECT_EQ(f.decimals, std::get<2>(shape)) << name;
        }
        std::set<std::string> directions;
        // Raw stored FDC bytes. The set must equal the two codes exactly, so 200 rows must hold
        // both and nothing else.
        for (const auto& row : t.rows) directions.insert(row.values[static_cast<std::size_t>(t.Index("FDC"))]);
        EXPECT_EQ(directions, c.directions);
    }
}

// The habits of real data the conversion depends on, over both layouts and odd sizes.
TEST(VoucherGeneratorTest, VouchersBalanceAndFollowTheHabitsOfRealData) {
    for (VoucherLayout layout : {VoucherLayout::K3, VoucherLayout::Older}) {
        // Tiny sizes test vouchers cut short by the record count. Using the count as the seed
        // gives each size its own sequence.
        for (std::uint32_t records : {2u, 3u, 7u, 1000u, 5000u}) {
            SCOPED_TRACE(std::to_string(records) + (layout == VoucherLayout::K3 ? " K3" : " older"));
            VoucherOptions options;
            options.layout = layout;
            options.records = records;
            options.deletedFraction = 0.2;
            options.seed = records;
            ParsedTable t = Parse(BuildVoucherTable(options));
            ASSERT_EQ(t.rows.size(), records);
            const int group = t.Index("FGROUP"), num = t.Index("FNUM"), period = t.Index("FPERIOD");
            const int date = t.Index("FDATE"), entry = t.Index("FENTRYID"), debit = t.Index("FDEBIT");
            const int credit = t.Index("FCREDIT"), account = t.Index("FACCTID"), prepare = t.Index("FPREPARE");
            // K3 has eight auxiliary slots and the older layout four, matching FCLSNAME8 and
            // FCLSNAME4 above.
            const std::size_t slots = layout == VoucherLayout::K3 ? 8 : 4;
            std::map<std::string, long long> balance;
            std::map<std::string, int> nextEntry;
            std::set<std::string> preparers, categories;
            std::size_t deleted = 0;
            std::string previousKey;
            for (const auto& row : t.rows) {
                auto v = [&](int i) { return row.values[static_cast<std::size_t>(i)]; };
                // A voucher is keyed by the year of FDATE plus period, group and number, padding
                // kept; the widths are fixed, so equal vouchers give equal keys.
                std::string key = v(date).substr(0, 4) + v(period) + v(group) + v(num);
                // A voucher's entries are contiguous and numbered from 0.
                if (key != previousKey) {
                    // A key seen again after another voucher means its entries were not
                    // contiguous.
                    EXPECT_EQ(nextEntry.count(key), 0u) << U(key);
                }
                previousKey = key;
                // nextEntry starts each key at 0 through the map's default. Deleted rows are
                // numbered too, since this runs before the deleted check.
                EXPECT_EQ(std::stoi(Trimmed(v(entry))), nextEntry[key]++);
                EXPECT_FALSE(Trimmed(v(account)).empty());
                if (row.deleted) {
                    ++deleted;
                    continue;
                }
                // Only live rows count toward the balance, so each voucher must net to zero cents
                // over its live entries.
                balance[key] += Cents(v(debit)) - Cents(v(credit));
                preparers.insert(Trimmed(v(prepare)));
                // Auxiliary slots are filled from slot 1 with no gaps.
                bool blankSeen = false;
                // Category name and code are blank or filled together. Once a blank slot is seen,
                // no later slot may be filled.
                for (std::size_t s = 1; s <= slots; ++s) {
                    std::string cls = Trimmed(v(t.Index("FCLSNAME" + std::to_string(s))));
                    std::string code = Trimmed(v(t.Index("FOBJID" + std::to_string(s))));
                    EXPECT_EQ(cls.empty(), code.empty());
                    if (cls.empty()) {
                        blankSeen = true;
                    } else {
                        EXPECT_FALSE(blankSeen) << "gap before slot " << s;
                    }
                    if (!cls.empty()) categories.insert(cls);
                }
            }
            for (const auto& [key, sum] : balance) EXPECT_EQ(sum, 0) << U(key);
            // Only tables of 1000 rows or more must show deleted rows and the full sets of
            // preparers and categories; small ones may miss some.
            if (records >= 1000) {
                EXPECT_GT(deleted, 0u);
                EXPECT_EQ(preparers, (std::set<std::string>{G("张三"), G("王五"), G("李四"), G("赵六")}));
                EXPECT_EQ(categories, (std::set<std::string>{G("客户"), G("供应商"), G("部门"), G("职员"), G("项目")}));
            }
        }
    }
}

TEST(VoucherGeneratorTest, AccountsNarrativesAndOddValues) {
    VoucherOptions options;
    options.records = 3000;
    options.oddFraction = 0.2;
    options.blankFraction = 0.1;
    options.languageDriver = 0x7A;
    // The second category is empty, and the generator must leave it out along with its accounts,
    // as the checks at the end expect.
    options.categories = {G("往来单位"), "", G("部门"), G("职员"), G("项目")};
    std::string bytes = BuildVoucherTable(options);
    EXPECT_EQ(bytes[kDbfLanguageDriverAt], 0x7A);
    ParsedTable t = Parse(bytes);
    std::set<std::string> accounts, categories;
    std::size_t odd = 0, blankNumbers = 0, blankNarratives = 0;
    for (const auto& row : t.rows) {
        auto v = [&](const char* name) { return row.values[static_cast<std::size_t>(t.Index(name))]; };
        accounts.insert(Trimmed(v("FACCTID")));
        for (const char* name : {"FCLSNAME1", "FCLSNAME2"}) {
            if (!Trimmed(v(name)).empty()) categories.insert(Trimmed(v(name)));
        }
        for (const char* name : {"FQTY", "FPRICE", "FATTCHMENT", "FTRANSDATE"}) {
            std::string s = v(name);
            // Counts the kinds of odd value Raw and RawFill produce: an embedded NUL, a '*', or a
            // lone ".".
            if (s.find('\0') != std::string::npos || s.find('*') != std::string::npos || Trimmed(s) == ".") ++odd;
        }
        if (Trimmed(v("FQTY")).empty()) ++blankNumbers;
        if (Trimmed(v("FEXP")).empty()) ++blankNarratives;
        // The date is always a date; amounts never blank.
        EXPECT_EQ(v("FDATE").find_first_not_of("0123456789"), std::string::npos);
        EXPECT_FALSE(Trimmed(v("FDEBIT")).empty());
    }
    EXPECT_TRUE(accounts.count("1001.01") && accounts.count("2171.01.05"));
    EXPECT_EQ(accounts.count("2121.02"), 0u) << "supplier accounts left out with an empty category";
    EXPECT_EQ(categories, (std::set<std::string>{G("往来单位"), G("部门"), G("职员"), G("项目")}));
    EXPECT_GT(odd, 0u);
    EXPECT_GT(blankNumbers, 0u);
    EXPECT_GT(blankNarratives, 0u);
}

TEST(VoucherGeneratorTest, ExtraTypesAddMemoAndFoxProFields) {
    TempDir dir;
    VoucherOptions options;
    options.records = 300;
    options.extraTypes = true;
    options.version = 0x30;
    WriteVoucherTable(dir.File("fox.dbf"), options);
    ParsedTable t = Parse(ReadFile(dir.File("fox.dbf")));
    std::string types;
    // With extraTypes set, the last six descriptors are expected in this type order.
    for (std::size_t i = t.fields.size() - 6; i < t.fields.size(); ++i) types += t.fields[i].type;
    EXPECT_EQ(types, "MFIBYT");
    EXPECT_TRUE(Exists(dir.File("fox.fpt")));

    options.version = 0x03;  // a dBase III table with a memo is written as 0x83 with a .dbt
    WriteVoucherTable(dir.File("db3.dbf"), options);
    // Asking for 0x03 with a memo field yields a 0x83 table and a .dbt beside it.
    EXPECT_EQ(static_cast<unsigned char>(ReadFile(dir.File("db3.dbf"))[0]), 0x83);
    EXPECT_TRUE(Exists(dir.File("db3.dbt")));
}

// examples/k3-sample.dbf is made by the generator; regenerate it with
//   bench-generate_vouchers examples/k3-sample.dbf --sample
TEST(VoucherGeneratorTest, SampleTableIsTheGeneratorsOutput) {
    std::string sample = ReadFile(SourceDir() + "/examples/k3-sample.dbf");
    // The committed sample must equal the generator's current output byte for byte.
    EXPECT_TRUE(sample == BuildVoucherTable(SampleVoucherOptions()));
    ParsedTable t = Parse(sample);
    std::size_t deleted = 0;
    std::set<std::string> preparers, categories;
    for (const auto& row : t.rows) {
        // The flag adds 0 or 1.
        deleted += row.deleted;
        preparers.insert(Trimmed(row.values[static_cast<std::size_t>(t.Index("FPREPARE"))]));
        for (int s = 1; s <= 8; ++s) {
            std::string cls = Trimmed(row.values[static_cast<std::size_t>(t.Index("FCLSNAME" + std::to_string(s)))]);
            if (!cls.empty()) categories.insert(cls);
        }
    }
    // 40 rows, one of them deleted, two preparers, four categories and version byte 0x03.
    EXPECT_EQ(t.rows.size(), 40u);
    EXPECT_EQ(deleted, 1u);
    EXPECT_EQ(preparers, (std::set<std::string>{G("张三"), G("王五")}));
    EXPECT_EQ(categories, (std::set<std::string>{G("客户"), G("部门"), G("职员"), G("项目")}));
    EXPECT_EQ(sample[0], 0x03);
}

}  // namespace
}  // namespace korvat::test
