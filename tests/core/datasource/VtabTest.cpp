// The virtual-table module seen through SQL: table names with dots, SQL values of every field type,
// ordering, deleted records, column-name collisions and in-place UPDATE.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>

#include "core/datasource/DataSource.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/text/Errors.h"
#include "support/DbfBuilder.h"
#include "support/QueryRows.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::DbfField;
using test::DbfRecord;
using test::G;
using test::Rows;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// SQLite's own view of one value: "type:value" straight from the statement, below the reader.
std::string SqlValue(DataSource& source, const std::string& sql) {
    // The reader registers the table on the connection; then the handle can run the query itself.
    Rows(source, sql);
    // The statement is prepared directly on the handle, so the reported type is SQLite's own
    // storage class rather than the reader's text form.
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(source.Handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(source.Handle());
    std::string out;
    // Only the first row is looked at. A query with no row gives an empty string, which differs
    // from "null".
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        switch (sqlite3_column_type(stmt, 0)) {
            case SQLITE_INTEGER:
                out = "integer:" + std::to_string(sqlite3_column_int64(stmt, 0));
                break;
            case SQLITE_FLOAT:
                // std::to_string prints six decimals, so 12.5 comes out as "real:12.500000".
                out = "real:" + std::to_string(sqlite3_column_double(stmt, 0));
                break;
            case SQLITE_TEXT:
                // The length comes from sqlite3_column_bytes, so bytes after an embedded zero are
                // kept.
                out = "text:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
                break;
            case SQLITE_BLOB:
                out = "blob";
                break;
            default:
                out = "null";
                break;
        }
    }
    sqlite3_finalize(stmt);
    return out;
}

// FNUM has no decimals and FDEBIT has two, which decides integer versus real below. FPREPARE is
// eight bytes wide, which the refused-update cases rely on.
const std::vector<DbfField> kVoucherFields = {
    {"FDATE", 'D', 8}, {"FNUM", 'N', 10, 0}, {"FDEBIT", 'N', 14, 2}, {"FPREPARE", 'C', 8}, {"FPOSTED", 'L', 1},
};

class VtabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // In file order the live records have FNUM 10, 9 and 11, with the deleted record 100
        // between them. The last record leaves FDEBIT and FPOSTED empty, and these read as null.
        test::WriteDbf(dir.File("jckx.dbf"), kVoucherFields,
                       {
                           {{"20070531", "10", "12.50", G("张三"), "T"}},
                           {{"20061231", "9", "100.00", G("李四"), "F"}},
                           {{"20070101", "100", "0.50", G("张三"), "?"}, true},  // deleted
                           {{"20070102", "11", "", G("王五"), ""}},
                       });
        source.Connect(dir.Path());
    }
    TempDir dir;
    DataSource source;
};

TEST_F(VtabTest, UnquotedFileNameWithItsDotNamesTheTable) {
    // Rows come back in file order without the deleted record.
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf"), ElementsAre("10", "9", "11"));
    // The quoted whole name reaches the same file, and so does any letter case.
    EXPECT_THAT(Rows(source, "select FNUM from \"jckx.dbf\""), ElementsAre("10", "9", "11"));
    EXPECT_THAT(Rows(source, "select fnum from JCKX.DBF"), ElementsAre("10", "9", "11"));
}

TEST_F(VtabTest, TableFileInUpperCaseIsFoundByItsNameInLowerCase) {
    // The file is written after SetUp connected, yet the query that follows still finds it.
    test::WriteDbf(dir.File("VOUCHER.DBF"), {{"A", 'C', 2}}, {{{"x"}}});
    EXPECT_THAT(Rows(source, "select a from voucher.dbf"), ElementsAre("x"));
}

TEST_F(VtabTest, DeletedRecordsAreSkipped) {
    // Four records were written and one is marked deleted, so the count is 3.
    EXPECT_THAT(Rows(source, "select count(*) from jckx.dbf"), ElementsAre("3"));
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf where fnum = 100"), ElementsAre());
}

TEST_F(VtabTest, OrderBySortsNumbersAsNumbersAndDatesByDate) {
    // As text, "9" would sort after "11" and "10".
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf order by fnum"), ElementsAre("9", "10", "11"));
    // 100.00 (FNUM 9) comes before 12.50 (FNUM 10). FNUM 11's empty FDEBIT is null, which SQLite
    // sorts lowest, so it comes last in descending order.
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf order by fdebit desc"), ElementsAre("9", "10", "11"));
    // The stored eight-digit dates come back as YYYY-MM-DD, so text order and date order agree.
    EXPECT_THAT(Rows(source, "select fdate from jckx.dbf order by fdate"),
                ElementsAre("2006-12-31", "2007-01-02", "2007-05-31"));
    // The plug-in's ordering text runs word for word.
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf order by fprepare, fnum desc"),
                ElementsAre("9", "11", "10"));  // GBK byte order: 李四 < 王五 < 张三
}

TEST_F(VtabTest, SqlValuesOfTheFieldTypes) {
    // C gives text, N without decimals gives integer, and N with decimals gives real. D gives ISO
    // text and L maps T to 1 and F to 0. An empty N or L field gives null.
    EXPECT_EQ(SqlValue(source, "select fprepare from jckx.dbf where fnum = 10"), "text:" + G("张三"));
    EXPECT_EQ(SqlValue(source, "select fnum from jckx.dbf where fnum = 10"), "integer:10");
    EXPECT_EQ(SqlValue(source, "select fdebit from jckx.dbf where fnum = 10"), "real:12.500000");
    EXPECT_EQ(SqlValue(source, "select fdebit from jckx.dbf where fnum = 11"), "null");
    EXPECT_EQ(SqlValue(source, "select fdate from jckx.dbf where fnum = 10"), "text:2007-05-31");
    EXPECT_EQ(SqlValue(source, "select fposted from jckx.dbf where fnum = 10"), "integer:1");
    EXPECT_EQ(SqlValue(source, "select fposted from jckx.dbf where fnum = 9"), "integer:0");
    EXPECT_EQ(SqlValue(source, "select fposted from jckx.dbf where fnum = 11"), "null");
}

TEST_F(VtabTest, GbkLiteralsCompareEqualToCharacterFields) {
    EXPECT_THAT(Rows(source, G("select fnum from jckx.dbf where fprepare = '张三'")), ElementsAre("10"));
    // Equality compares the whole value, so a prefix of a stored name matches nothing.
    EXPECT_THAT(Rows(source, G("select fnum from jckx.dbf where fprepare = '张'")), ElementsAre());
}

TEST_F(VtabTest, TableWithoutTheFileIsNoSuchTable) {
    EXPECT_THAT([&] { Rows(source, "select a from other.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("no such table: other.dbf")));
}

TEST_F(VtabTest, DamagedTableReportsTheCodecsMessage) {
    // One record is built, then the last ten bytes are cut, so the file holds less than its
    // header's count of one record promises.
    std::string bytes = test::BuildDbf(kVoucherFields, {{{"20070531"}}});
    bytes.resize(bytes.size() - 10);
    test::WriteFile(dir.File("bad.dbf"), bytes);
    EXPECT_THAT([&] { Rows(source, "select * from bad.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("bad.dbf is damaged: the header counts 1 records")));
}

TEST_F(VtabTest, FieldNamesThatCollideIgnoringAsciiCaseRefuseTheTable) {
    // Two GBK names whose trail bytes differ only in ASCII letter case: SQLite would fold them together.
    std::string lower =
        "\x81"
        "a";
    std::string upper =
        "\x81"
        "A";
    test::WriteDbf(dir.File("clash.dbf"), {{"X" + lower, 'C', 2}, {"X" + upper, 'C', 2}}, {{{"1", "2"}}});
    EXPECT_THAT([&] { Rows(source, "select * from clash.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("same name when letter case is ignored")));
}

TEST_F(VtabTest, GbkFieldNamesAreColumns) {
    test::WriteDbf(dir.File("names.dbf"), {{G("凭证号"), 'N', 4}, {G("摘要"), 'C', 10}}, {{{"7", G("备注")}}});
    // Rows joins a row's columns with '|' in select order, not field order.
    EXPECT_THAT(Rows(source, G("select 摘要, 凭证号 from names.dbf")), ElementsAre(G("备注") + "|7"));
}

// Fourteen tables are each queried in turn, and then the whole round runs again. Every table must
// still be readable after all the others have been opened.
TEST_F(VtabTest, MoreTablesThanSqliteCanAttachAtOnce) {
    for (int i = 0; i < 14; ++i)
        test::WriteDbf(dir.File("t" + std::to_string(i) + ".dbf"), {{"A", 'N', 3}}, {{{std::to_string(i)}}});
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 14; ++i)
            EXPECT_THAT(Rows(source, "select a from t" + std::to_string(i) + ".dbf"), ElementsAre(std::to_string(i)));
}

// ----- UPDATE -----

std::string Padded(std::string text, std::size_t length) {
    // Blank padding to the field width is how character fields are stored. resize also cuts longer
    // text.
    text.resize(length, ' ');
    return text;
}

TEST_F(VtabTest, UpdateWritesOnlyTheChangedFieldsAndTheHeaderDate) {
    std::string path = dir.File("jckx.dbf");
    std::string before = test::ReadFile(path);
    Statement update(source);
    update.SetText(G("update jckx.dbf set fprepare = '赵六' where fprepare = '张三'"));
    EXPECT_EQ(update.Run(), 1);  // the deleted record that also holds 张三 is not touched

    std::string after = test::ReadFile(path);
    auto table = dbf::DbfTable::Open(path);
    std::string expected = before;
    // Record 0 starts right after the header, and the field offset is counted from the start of
    // the record.
    std::size_t at = table->HeaderLength() + table->Fields()[3].offset;  // record 0, FPREPARE
    expected.replace(at, 8, Padded(G("赵六"), 8));
    // Header bytes 1 to 3 take the date of the update from local time. tm_year counts from 1900,
    // so 2007 would be stored as 107.
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    expected[1] = static_cast<char>(local.tm_year);
    expected[2] = static_cast<char>(local.tm_mon + 1);
    expected[3] = static_cast<char>(local.tm_mday);
    // Comparing the whole file shows that no byte other than the field and the date changed.
    EXPECT_EQ(after, expected);

    EXPECT_THAT(Rows(source, "select fprepare from jckx.dbf"), ElementsAre(G("赵六"), G("李四"), G("王五")));
}

TEST_F(VtabTest, UpdateMatchingNothingLeavesTheFileAsItWas) {
    std::string before = test::ReadFile(dir.File("jckx.dbf"));
    Statement update(source);
    update.SetText(G("update jckx.dbf set fprepare = '赵六' where fprepare = '无名'"));
    EXPECT_EQ(update.Run(), 0);
    // Not even the header date changes when no record matches.
    EXPECT_EQ(test::ReadFile(dir.File("jckx.dbf")), before);
}

TEST_F(VtabTest, RefusedUpdateLeavesTheFileAsItWas) {
    struct Case {
        const char* sql;
        const char* message;
    };
    // Each case is refused as a whole statement, with an EDataSourceError whose message names the
    // cause.
    const Case cases[] = {
        // Nine bytes for an eight-byte field: refused, although the first record would have fit.
        {"update jckx.dbf set fprepare = case when fnum = 10 then 'ok' else '123456789' end",
         "a value of 9 bytes does not fit field FPREPARE of 8 bytes"},
        {"update jckx.dbf set fnum = 5", "field FNUM of type N cannot be updated"},
        {"update jckx.dbf set fdate = '2007-01-01' where fnum = 10", "field FDATE of type D cannot be updated"},
        {"update jckx.dbf set nosuch = 'x'", "no such column: nosuch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string before = test::ReadFile(dir.File("jckx.dbf"));
        Statement update(source);
        update.SetText(c.sql);
        EXPECT_THAT([&] { update.Run(); }, testing::ThrowsMessage<EDataSourceError>(HasSubstr(c.message)));
        // Even the record where 'ok' would fit stays unchanged, so a refused statement leaves no
        // partial write behind.
        EXPECT_EQ(test::ReadFile(dir.File("jckx.dbf")), before);
    }
}

TEST_F(VtabTest, UpdateToEmptyAndOfEveryRecordAndThenReadAgain) {
    Statement update(source);
    update.SetText("update jckx.dbf set fprepare = ''");
    // Only the three live records count as updated.
    EXPECT_EQ(update.Run(), 3);
    EXPECT_THAT(Rows(source, "select fprepare from jckx.dbf"), ElementsAre("", "", ""));
    // Read back by an independent path: the codec, record by record (the deleted one kept its name).
    auto table = dbf::DbfTable::Open(dir.File("jckx.dbf"));
    const auto& f = table->Fields()[3];
    // Record indices include deleted records: 2 is the deleted one, and 3 is the last live one,
    // whose field is now all blanks.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table->Record(2)) + f.offset, 8), Padded(G("张三"), 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table->Record(3)) + f.offset, 8), std::string(8, ' '));
}

// An equality between a character field and a text literal lets the scan skip records; the rows
// must be exactly those of a scan that SQLite filters alone (an equality inside coalesce() is an
// expression the module is never asked about, and keeps the column's affinity and collation).
TEST(VtabFilterTest, EqualityOnACharacterFieldGivesTheRowsOfAFullScan) {
    TempDir dir;
    // FNUM 10 comes before FNUM 9 in the file, so record order and numeric order differ in the
    // results.
    test::WriteDbf(dir.File("t.dbf"), {{"FNAME", 'C', 6}, {"FNUM", 'N', 6, 0}, {"FCODE", 'C', 3}},
                   {
                       {{G("张三"), "1", "A"}},
                       {{G("张三"), "2", "B"}, true},                          // deleted: never a row
                       {{"", "3", "A"}},                                       // blank
                       {{test::Raw(std::string("AB\0\0\0\0", 6)), "4", "A"}},  // zero-byte padding
                       {{test::Raw(std::string("A\0B", 3)), "5", ""}},         // a zero byte inside
                       {{"AB C", "6", "A"}},
                       {{"ab", "7", "B"}},
                       {{"5", "8", "B"}},
                       {{"123456", "10", "10"}},
                       {{test::Raw(" AB"), "9", "A"}},  // a leading blank is part of the value
                   });
    DataSource source;
    source.Connect(dir.Path());
    // Text, numbers, NULL, a cast blob with a zero byte, a collation and a concatenation are each
    // tried against all three columns, whatever their types.
    const std::string literals[] = {
        G("'张三'"),
        "''",
        "'AB'",
        "'AB '",
        "'ab'",
        "' AB'",
        "'AB C'",
        "'5'",
        "5",
        "'123456'",
        "'1234567'",
        "'A'",
        "'10'",
        "10",
        "CAST(X'410042' AS TEXT)",
        "'ab' COLLATE NOCASE",
        "NULL",
        "'A' || 'B'",
    };
    for (const std::string& literal : literals) {
        for (const char* column : {"fname", "fnum", "fcode"}) {
            std::string where = std::string(column) + " = " + literal;
            SCOPED_TRACE(where);
            auto filtered = Rows(source, "select fnum from t.dbf where " + where);
            // coalesce hides the equality from the module, so SQLite tests every row itself. A
            // null comparison becomes 0 and drops the row, just as the plain WHERE would.
            auto scanned = Rows(source, "select fnum from t.dbf where coalesce(" + where + ", 0)");
            EXPECT_EQ(filtered, scanned);
            // Two equalities at once, and the literal on the left.
            EXPECT_EQ(Rows(source, "select fnum from t.dbf where " + literal + " = " + column + " and fcode = 'A'"),
                      Rows(source, "select fnum from t.dbf where coalesce(" + where + " and fcode = 'A', 0)"));
        }
    }
    // The filter really is used, and finds what it should.
    EXPECT_THAT(Rows(source, G("select fnum from t.dbf where fname = '张三'")), ElementsAre("1"));
    EXPECT_THAT(Rows(source, "select fnum from t.dbf where fname = ''"), ElementsAre("3"));
    // Trailing zero bytes are ignored like trailing blanks, so record 4 matches 'AB'. "AB C" in
    // record 6 does not match.
    EXPECT_THAT(Rows(source, "select fnum from t.dbf where fname = 'AB'"), ElementsAre("4"));
    // Bytes after the zero are part of the value, so only record 5 matches this blob.
    EXPECT_THAT(Rows(source, "select fnum from t.dbf where fname = CAST(X'410042' AS TEXT)"), ElementsAre("5"));
    // Against the text column, the number 5 compares as the text '5' and matches record 8.
    EXPECT_THAT(Rows(source, "select fnum from t.dbf where fname = 5"), ElementsAre("8"));
    EXPECT_THAT(Rows(source, "select fnum from t.dbf where fname = 'ab' collate nocase order by fnum"),
                ElementsAre("4", "7"));
    // IN lists and joins keep record order and every match.
    EXPECT_THAT(Rows(source, "select fnum from t.dbf where fname in ('ab', 'AB')"), ElementsAre("4", "7"));
    // No FNAME is exactly 'A'. Record 5's "A\0B" keeps its bytes after the zero, so the join is
    // empty.
    EXPECT_THAT(Rows(source, "select a.fnum, b.fnum from t.dbf a, t.dbf b where a.fname = b.fcode and b.fcode = 'A'"),
                testing::IsEmpty());
    // Record 5 has an empty FCODE, which matches the blank FNAME of record 3.
    EXPECT_THAT(Rows(source,
                     "select a.fnum || '-' || b.fnum from t.dbf a join t.dbf b on b.fname = a.fcode "
                     "where a.fnum = 5"),
                ElementsAre("5-3"));
}

TEST(VtabFilterTest, UpdateWithAnEqualityChangesExactlyTheMatchingRecords) {
    struct Case {
        std::string where;
        std::vector<std::string> after;  // FNAME of the live records, in order
    };
    const Case cases[] = {
        {G("fname = '张三'"), {"X", "", "AB", "ab", "X"}},
        {"fname = ''", {G("张三"), "X", "AB", "ab", G("张三")}},
        {"fname = 'AB'", {G("张三"), "", "X", "ab", G("张三")}},
        {"fname = 'AB '", {G("张三"), "", "AB", "ab", G("张三")}},
        {"fname = 'ab' collate nocase", {G("张三"), "", "X", "X", G("张三")}},
        {G("fname = '张三' and fcode = 'B'"), {G("张三"), "", "AB", "ab", "X"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        TempDir dir;
        test::WriteDbf(dir.File("t.dbf"), {{"FNAME", 'C', 6}, {"FCODE", 'C', 2}},
                       {
                           {{G("张三"), "A"}},
                           {{G("张三"), "B"}, true},
                           {{"", "A"}},
                           {{test::Raw(std::string("AB\0\0\0\0", 6)), "A"}},
                           {{"ab", "A"}},
                           {{G("张三"), "B"}},
                       });
        DataSource source;
        source.Connect(dir.Path());
        Statement update(source);
        update.SetText("update t.dbf set fname = 'X' where " + c.where);
        update.Run();
        EXPECT_EQ(Rows(source, "select fname from t.dbf"), c.after);
        // The deleted record keeps its bytes.
        auto table = dbf::DbfTable::Open(dir.File("t.dbf"));
        // Offset 1 skips the record's deletion flag byte, where FNAME begins.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table->Record(1)) + 1, 6), Padded(G("张三"), 6));
    }
}

TEST_F(VtabTest, WritesWithoutFlushingChangeTheSameBytes) {
    // A scratch table's UPDATE is not flushed to the disk, but the file says the same afterwards.
    const std::string path = dir.File("jckx.dbf");
    const std::string original = test::ReadFile(path);
    std::string expected;
    // The first, durable run records the resulting bytes. The file is then restored and the second
    // run must produce the same bytes.
    for (bool durable : {true, false}) {
        source.Disconnect();  // nothing may hold the table while it is written (Windows refuses)
        test::WriteFile(path, original);
        source.Connect(dir.Path());
        // The setting is applied after Connect because Connect turns durable writes back on.
        source.SetDurableWrites(durable);
        Statement update(source);
        update.SetText(G("update jckx.dbf set fprepare = '赵六' where fprepare in ('张三', '王五')"));
        EXPECT_EQ(update.Run(), 2);
        if (durable)
            expected = test::ReadFile(path);
        else
            EXPECT_EQ(test::ReadFile(path), expected);
    }
    // This makes sure the update really changed the file, so the equality above is not trivial.
    EXPECT_NE(expected, original);
}

TEST(DataSourceWritesTest, ConnectMakesWritesDurableAndReconnectingKeepsTheSetting) {
    TempDir dir;
    test::WriteDbf(dir.File("t.dbf"), {{"FNAME", 'C', 4}}, {{{"a"}}});
    DataSource source;
    source.Connect(dir.Path());
    EXPECT_TRUE(source.DurableWrites());
    source.SetDurableWrites(false);
    source.Disconnect();
    // EnsureConnected reconnects with the setting kept, while an explicit Connect restores durable
    // writes.
    source.EnsureConnected();
    EXPECT_FALSE(source.DurableWrites());
    source.Connect(dir.Path());
    EXPECT_TRUE(source.DurableWrites());
}

TEST_F(VtabTest, InsertAndDeleteAreRefused) {
    for (const char* sql : {"insert into jckx.dbf(fprepare) values ('x')", "delete from jckx.dbf"}) {
        SCOPED_TRACE(sql);
        Statement statement(source);
        statement.SetText(sql);
        EXPECT_THROW(statement.Run(), EDataSourceError);
    }
    // The refused statements leave all three live records in place.
    EXPECT_THAT(Rows(source, "select count(*) from jckx.dbf"), ElementsAre("3"));
}

}  // namespace
}  // namespace korvat
