// The data source: connection, the reader's text forms and snapshot, the statement runner, and the
// safety rules (one statement per text, read-only reader, statements the authorizer refuses).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/datasource/DataSource.h"
#include "core/text/Errors.h"
#include "core/text/NumberText.h"
#include "support/DbfBuilder.h"
#include "support/QueryRows.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::DbfField;
using test::DbfOptions;
using test::DbfRecord;
using test::G;
using test::Rows;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test starts with a fresh folder holding a two-record table (FNUM, FPREPARE with GBK names)
// and a connected source. Tests may disconnect it.
class DataSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteDbf(dir.File("jckx.dbf"), {{"FNUM", 'N', 5}, {"FPREPARE", 'C', 8}},
                       {{{"1", G("张三")}}, {{"2", G("李四")}}});
        source.Connect(dir.Path());
    }
    TempDir dir;
    DataSource source;
};

// ----- connection -----

TEST(DataSourceConnectTest, FolderThatDoesNotExistIsAnError) {
    TempDir dir;
    DataSource source;
    // A failed Connect leaves the source unconnected.
    EXPECT_THAT([&] { source.Connect(dir.File("missing")); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("does not exist")));
    EXPECT_FALSE(source.IsConnected());
    // Never connected: nothing to connect again to.
    Reader reader(source);
    reader.SetQueryText("select 1");
    // Open throws instead of connecting, because no folder was ever given.
    EXPECT_THROW(reader.Open(), EDataSourceError);
}

TEST(DataSourceConnectTest, FolderWithoutTablesConnectsAndTheSelectFails) {
    TempDir dir;
    DataSource source;
    // Connecting to a folder with no tables succeeds. The missing table shows up only when a query
    // names it, with the file name in the message.
    source.Connect(dir.Path());
    EXPECT_TRUE(source.IsConnected());
    EXPECT_THAT([&] { Rows(source, "select a from jckx.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("no such table: jckx.dbf")));
}

TEST_F(DataSourceTest, ClosedSourceConnectsAgainForTheNextReaderAndStatement) {
    source.Disconnect();
    EXPECT_FALSE(source.IsConnected());
    // Disconnect is idempotent.
    source.Disconnect();  // nothing happens when closed
    // Rows and Statement.Run reconnect to the folder of the last Connect on their own, so
    // IsConnected turns true again.
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf"), ElementsAre("1", "2"));
    EXPECT_TRUE(source.IsConnected());
    source.Disconnect();
    Statement update(source);
    update.SetText(G("update jckx.dbf set fprepare = '王五' where fnum = 2"));
    EXPECT_EQ(update.Run(), 1);
    EXPECT_TRUE(source.IsConnected());
}

TEST_F(DataSourceTest, DisconnectClosesOpenReaders) {
    // Disconnect closes the readers opened on the source. Afterwards ValueText throws instead of
    // returning values.
    Reader reader(source);
    reader.SetQueryText("select fnum from jckx.dbf");
    reader.Open();
    ASSERT_TRUE(reader.Active());
    source.Disconnect();
    EXPECT_FALSE(reader.Active());
    EXPECT_THROW(reader.ValueText(0), EDataSourceError);
}

// ----- reader -----

TEST(DataSourceTextFormTest, ValuesOfEveryTypeAsText) {
    struct Case {
        const char* what;
        DbfField field;
        std::uint8_t version;
        std::string stored;
        std::string text;
    };
    // Each case is stored in a single field and expected back as the given text. Trailing zeros
    // and a bare point are dropped ("100.00" becomes "100"), dates are shown as yyyy-MM-dd, and
    // date-times keep only the date. Blank or unreadable values, such as overflow stars, February
    // 31 and logical '?', all become empty text.
    const Case cases[] = {
        {"character keeps GBK, loses padding", {"V", 'C', 10}, 0x03, G("张三 x"), G("张三 x")},
        {"character of blanks", {"V", 'C', 10}, 0x03, "", ""},
        {"character keeps leading blanks", {"V", 'C', 10}, 0x03, "  ab", "  ab"},
        {"numeric 100.00", {"V", 'N', 10, 2}, 0x03, "100.00", "100"},
        {"numeric 12.50", {"V", 'N', 10, 2}, 0x03, "12.5", "12.5"},
        {"numeric 0.50", {"V", 'N', 10, 2}, 0x03, "0.5", "0.5"},
        {"numeric negative", {"V", 'N', 10, 2}, 0x03, "-2.5", "-2.5"},
        {"numeric integer", {"V", 'N', 10, 0}, 0x03, "42", "42"},
        {"numeric 20,5 as in K/3", {"V", 'N', 20, 5}, 0x03, "1234.5678", "1234.5678"},
        {"numeric blank", {"V", 'N', 10, 2}, 0x03, "", ""},
        {"numeric overflow stars", {"V", 'N', 6, 2}, 0x03, "\x01******", ""},
        {"float", {"V", 'F', 12, 3}, 0x03, "0.125", "0.125"},
        {"date", {"V", 'D', 8}, 0x03, "20070531", "2007-05-31"},
        {"date blank", {"V", 'D', 8}, 0x03, "", ""},
        {"date not a day",
         {"V", 'D', 8},
         0x03,
         "\x01"
         "20070231",
         ""},
        {"logical T", {"V", 'L', 1}, 0x03, "T", "True"},
        {"logical y", {"V", 'L', 1}, 0x03, "\x01y", "True"},
        {"logical F", {"V", 'L', 1}, 0x03, "F", "False"},
        {"logical ?", {"V", 'L', 1}, 0x03, "?", ""},
        {"memo", {"V", 'M', 10}, 0x83, G("第一行\r\n第二行"), G("第一行\r\n第二行")},
        {"memo none", {"V", 'M', 10}, 0x83, "", ""},
        {"FoxPro integer", {"V", 'I', 4}, 0x30, "-7", "-7"},
        {"FoxPro double", {"V", 'B', 8}, 0x30, "1.25", "1.25"},
        {"FoxPro currency", {"V", 'Y', 8}, 0x30, "12.3456", "12.3456"},
        {"FoxPro datetime", {"V", 'T', 8}, 0x30, "20070531123456", "2007-05-31"},
        {"FoxPro memo", {"V", 'M', 4}, 0x30, "fox memo", "fox memo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        DbfOptions options;
        options.version = c.version;
        // "\x01" marks a raw stored value (put in as it is, padded with blanks).
        test::DbfValue value =
            c.stored.rfind('\x01', 0) == 0 ? test::Raw(c.stored.substr(1)) : test::DbfValue(c.stored);
        // Each case writes its own one-field, one-record table and connects a fresh source to it.
        test::WriteDbf(dir.File("t.dbf"), {c.field}, {{{value}}}, options);
        DataSource source;
        source.Connect(dir.Path());
        EXPECT_THAT(Rows(source, "select v from t.dbf"), ElementsAre(c.text));
    }
}

TEST_F(DataSourceTest, NumbersUseTheLocaleDecimalSeparator) {
    test::WriteDbf(dir.File("n.dbf"), {{"V", 'N', 10, 2}}, {{{"12.50"}}});
    // The separator is process-wide, so it is restored right after the query. Rows are captured
    // first, so they still show ','.
    SetLocaleDecimalSeparator(',');
    std::vector<std::string> rows = Rows(source, "select v from n.dbf");
    SetLocaleDecimalSeparator('.');
    // "12.50" comes back with trailing zeros dropped and the locale's comma: "12,5".
    EXPECT_THAT(rows, ElementsAre("12,5"));
}

TEST_F(DataSourceTest, DatesFollowTheDatePattern) {
    test::WriteDbf(dir.File("d.dbf"), {{"V", 'D', 8}}, {{{"20070105"}}});
    struct Case {
        std::string pattern;
        std::string text;
    };
    const Case cases[] = {
        {"yyyy-MM-dd", "2007-01-05"},
        {"yyyy/M/d", "2007/1/5"},
        {"dd.MM.yy", "05.01.07"},
        {G("yyyy年M月d日"), G("2007年1月5日")},
        {"yyyy'y'MM", "2007y01"},
        // A GBK character whose trail byte is 'd' is copied whole, never read as a day token.
        {"yyyy\x81"
         "dMM",
         "2007\x81"
         "d01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::U(c.pattern));
        // Each pattern replaces the previous one on the same source and applies to the next query.
        // In "yyyy'y'MM", the quoted y is literal.
        source.SetDatePattern(c.pattern);
        EXPECT_THAT(Rows(source, "select v from d.dbf"), ElementsAre(c.text));
    }
}

TEST_F(DataSourceTest, FieldsByNameIgnoringCase) {
    Reader reader(source);
    reader.SetQueryText("select fnum, FPrepare from jckx.dbf");
    reader.Open();
    EXPECT_EQ(reader.FieldCount(), 2);
    EXPECT_EQ(reader.FieldIndex("FNUM"), 0);
    EXPECT_EQ(reader.FieldIndex("fprepare"), 1);
    EXPECT_EQ(reader.FieldIndex("fPrEpArE"), 1);
    // Unknown names throw, and the message includes the name asked for.
    EXPECT_THAT([&] { reader.FieldIndex("FEXP"); }, testing::ThrowsMessage<EDataSourceError>(HasSubstr("FEXP")));
}

TEST_F(DataSourceTest, RecordsInOrderUntilTheEnd) {
    Reader reader(source);
    reader.SetQueryText("select fnum, fprepare from jckx.dbf");
    reader.Open();
    ASSERT_EQ(reader.RecordCount(), 2);
    EXPECT_FALSE(reader.Eof());
    EXPECT_EQ(reader.ValueText(1), G("张三"));
    reader.Next();
    EXPECT_EQ(reader.ValueText(0), "2");
    reader.Next();
    EXPECT_TRUE(reader.Eof());
    // ValueText reads the current record, so after the last Next it throws. An out-of-range field
    // index (5 of 2) throws as well.
    EXPECT_THROW(reader.ValueText(0), EDataSourceError);
    EXPECT_THROW(reader.ValueText(5), EDataSourceError);
    reader.Close();
    EXPECT_FALSE(reader.Active());
}

TEST_F(DataSourceTest, EmptyResultHasNoRecords) {
    Reader reader(source);
    reader.SetQueryText("select fnum from jckx.dbf where fnum > 100");
    reader.Open();
    // With no matching records the reader opens at Eof straight away.
    EXPECT_EQ(reader.RecordCount(), 0);
    EXPECT_TRUE(reader.Eof());
}

TEST_F(DataSourceTest, ReaderIsAStaticSnapshot) {
    Reader reader(source);
    reader.SetQueryText("select fprepare from jckx.dbf");
    reader.Open();
    Statement update(source);
    update.SetText("update jckx.dbf set fprepare = 'X'");
    // Run reports both records changed.
    ASSERT_EQ(update.Run(), 2);
    // The open reader keeps the records fetched at Open and does not see the update, while a new
    // query does.
    EXPECT_EQ(reader.RecordCount(), 2);
    EXPECT_EQ(reader.ValueText(0), G("张三"));
    EXPECT_THAT(Rows(source, "select fprepare from jckx.dbf"), ElementsAre("X", "X"));
}

TEST_F(DataSourceTest, TableRewrittenBehindTheConnectionIsReadAnew) {
    // The table is replaced under the same connection with three different records. The next query
    // must read the new file instead of cached contents.
    if (!test::OpenFilesCanBeRewritten()) GTEST_SKIP() << "Windows lets no one rewrite a table while it is mapped";
    ASSERT_THAT(Rows(source, "select fnum from jckx.dbf"), ElementsAre("1", "2"));
    test::WriteDbf(dir.File("jckx.dbf"), {{"FNUM", 'N', 5}, {"FPREPARE", 'C', 8}},
                   {{{"7", "a"}}, {{"8", "b"}}, {{"9", "c"}}});
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf"), ElementsAre("7", "8", "9"));
}

TEST_F(DataSourceTest, ManyRecordsWithLongValuesSurviveTheArenaBlocks) {
    std::vector<DbfRecord> records;
    // Lengths run from 0 to 249 in a 254-wide field, with one letter cycling through the alphabet.
    // For example, k = 251 gives one 'r'. The 3000 records together span many arena blocks.
    auto text = [](int k) { return std::string(static_cast<std::size_t>(k % 250), static_cast<char>('a' + k % 26)); };
    for (int k = 0; k < 3000; ++k) records.push_back({{std::to_string(k), text(k), G("凭证")}});
    test::WriteDbf(dir.File("big.dbf"), {{"K", 'N', 6}, {"T", 'C', 254}, {"G", 'C', 4}}, records);
    Reader reader(source);
    reader.SetQueryText("select k, t, g from big.dbf");
    reader.Open();
    ASSERT_EQ(reader.RecordCount(), 3000);
    for (int k = 0; k < 3000; ++k) {
        ASSERT_EQ(reader.ValueText(0), std::to_string(k));
        ASSERT_EQ(reader.ValueText(1), text(k)) << k;
        ASSERT_EQ(reader.ValueText(2), G("凭证"));
        reader.Next();
    }
    EXPECT_TRUE(reader.Eof());
}

TEST_F(DataSourceTest, ExpressionsWithoutDeclaredTypeByTheirValue) {
    // count(*) is 2 and sum(1 + 2) * 1.5 is 4.5. A null becomes empty text, and Rows joins a
    // record's values with '|'.
    EXPECT_THAT(Rows(source, "select count(*), sum(fnum) * 1.5, 'x', null from jckx.dbf"), ElementsAre("2|4.5|x|"));
}

// ----- what the data source refuses -----

TEST_F(DataSourceTest, StatementsThatAreRefused) {
    struct Case {
        const char* sql;
        const char* message;
    };
    // Each text goes through Reader.Open and must throw the given message and leave the reader
    // inactive. The list covers empty input, several statements, unknown names, syntax errors,
    // schema and transaction commands, extension loading, and any write.
    const Case cases[] = {
        {"", "The statement is empty"},
        {"  ; ", "The statement is empty"},
        {"select fnum from jckx.dbf; select 2", "Only one statement"},
        {"select fnum from jckx.dbf; update jckx.dbf set fprepare = 'X'", "Only one statement"},
        {"select nosuch from jckx.dbf", "no such column: nosuch"},
        {"select fnum from other.dbf", "no such table: other.dbf"},
        {"select fnum, fprepare, ,  from jckx.dbf", "syntax error"},
        {"select fnum,  from jckx.dbf", "syntax error"},
        {"attach database 'x.db' as x", "ATTACH is not allowed"},
        {"detach database main", "DETACH is not allowed"},
        {"pragma table_info(jckx)", "PRAGMA is not allowed"},
        {"create table t(a)", "CREATE or DROP is not allowed"},
        {"create view v as select 1", "CREATE or DROP is not allowed"},
        {"drop table jckx.dbf", "CREATE or DROP is not allowed"},
        {"update sqlite_master set sql = ''", "sqlite_master may not be modified"},
        {"begin", "BEGIN, COMMIT or ROLLBACK is not allowed"},
        {"savepoint a", "SAVEPOINT is not allowed"},
        {"select load_extension('x')", "load_extension() is not allowed"},
        {"update jckx.dbf set fprepare = 'X'", "only statements that read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Reader reader(source);
        reader.SetQueryText(c.sql);
        EXPECT_THAT([&] { reader.Open(); }, testing::ThrowsMessage<EDataSourceError>(HasSubstr(c.message)));
        EXPECT_FALSE(reader.Active());
    }
    // Nothing of the refused texts ran.
    EXPECT_THAT(Rows(source, "select fprepare from jckx.dbf"), ElementsAre(G("张三"), G("李四")));
}

TEST_F(DataSourceTest, OneStatementWithTrailingSemicolonOrCommentIsFine) {
    // A single trailing semicolon, or a line comment after it, does not count as a second
    // statement.
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf;"), ElementsAre("1", "2"));
    EXPECT_THAT(Rows(source, "select fnum from jckx.dbf; -- the plug-in's statement\n"), ElementsAre("1", "2"));
}

TEST_F(DataSourceTest, StatementRunnerRefusesWhatIsNotOneChange) {
    std::string before = test::ReadFile(dir.File("jckx.dbf"));
    struct Case {
        const char* sql;
        const char* message;
    };
    // Statement.Run accepts only one changing statement. A SELECT is refused because it returns
    // records, and DELETE and INSERT are refused by name.
    const Case cases[] = {
        {"select fnum from jckx.dbf", "returns records"},
        {"update jckx.dbf set fprepare = 'X'; update jckx.dbf set fprepare = 'Y'", "Only one statement"},
        {"update jckx.dbf set fprepare = 'X' where fnum = 1; attach 'x' as y", "Only one statement"},
        {"attach ':memory:' as y", "ATTACH is not allowed"},
        {"pragma writable_schema = 1", "PRAGMA is not allowed"},
        {"delete from jckx.dbf", "DELETE is not allowed"},
        {"insert into jckx.dbf values (3, 'x')", "INSERT is not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement statement(source);
        statement.SetText(c.sql);
        EXPECT_THAT([&] { statement.Run(); }, testing::ThrowsMessage<EDataSourceError>(HasSubstr(c.message)));
    }
    // The file's bytes are unchanged after all cases, so even the first UPDATE of a two-statement
    // text never ran.
    EXPECT_EQ(test::ReadFile(dir.File("jckx.dbf")), before);
}

TEST_F(DataSourceTest, TableNamesReachOnlyFilesOfTheFolder) {
    TempDir outside;
    test::WriteDbf(outside.File("secret.dbf"), {{"A", 'C', 4}}, {{{"s"}}});
    // The relative path is built from the last component of the outside folder: /tmp/abc gives
    // "../abc/secret.dbf". Both it and the absolute path must be refused.
    std::string relative = "../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/secret.dbf";
    EXPECT_THROW(Rows(source, "select a from \"" + relative + "\""), EDataSourceError);
    EXPECT_THROW(Rows(source, "select a from \"" + outside.File("secret.dbf") + "\""), EDataSourceError);
}

}  // namespace
}  // namespace korvat
