// korvat-cli sql, end to end through the built program: SELECT output in the terminal's encoding
// or as stored, UPDATE counts, and failures that leave one line on stderr.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::ReadFile;
using test::RunCli;
using test::TempDir;

// Only '\n' is counted, so a line without a trailing newline is not counted.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Each test gets a fresh folder whose jckx.dbf has two records with a date, a number with two
// decimals, 8-character text and a logical.
class SqlCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // The text values are stored through G, so the table holds the names as GBK bytes.
        test::WriteDbf(dir.File("jckx.dbf"),
                       {{"FDATE", 'D', 8}, {"FNUM", 'N', 10, 2}, {"FPREPARE", 'C', 8}, {"FPOSTED", 'L', 1}},
                       {{{"20070531", "12.50", G("张三"), "T"}}, {{"20070102", "100", G("李四"), "F"}}});
    }
    TempDir dir;
};

TEST_F(SqlCli, SelectPrintsTabSeparatedTextFormsInTheTerminalsEncoding) {
    auto r =
        RunCli({"sql", "--dir", dir.Path(), "select fdate, fnum, fprepare, fposted from jckx.dbf order by fnum desc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // ORDER BY on the numeric field puts 100 before 12.50; numbers print without trailing zeros,
    // dates as yyyy-mm-dd and logicals as True or False.
    EXPECT_EQ(r.out, test::T("2007-01-02\t100\t李四\tFalse\n2007-05-31\t12.5\t张三\tTrue\n"));
    EXPECT_EQ(r.err, "");
}

TEST_F(SqlCli, HeaderAndDateFormat) {
    auto r = RunCli({"sql", "--dir", dir.Path(), "--header", "--date-format", "d/M/yyyy",
                     "select fnum, fdate from jckx.dbf where fnum < 50"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The header gives the field names as stored, in upper case; d/M/yyyy drops leading zeros, so
    // 31 May prints as 31/5/2007.
    EXPECT_EQ(r.out, "FNUM\tFDATE\n12.5\t31/5/2007\n");
}

TEST_F(SqlCli, GbkTakesAndPrintsBytesAsStored) {
    // With --gbk the statement itself is given as GBK bytes and the value comes back in the bytes
    // the table stores.
    auto r = RunCli({"sql", "--dir", dir.Path(), "--gbk", G("select fprepare from jckx.dbf where fprepare = '张三'")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, G("张三") + "\n");
}

TEST_F(SqlCli, UpdatePrintsTheCountAndChangesTheTable) {
    auto r =
        RunCli({"sql", "--dir", dir.Path(), test::T("update jckx.dbf set fprepare = '王五' where fprepare = '张三'")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // An UPDATE prints the number of records changed: one here.
    EXPECT_EQ(r.out, "1\n");
    r = RunCli({"sql", "--dir", dir.Path(), "select fprepare from jckx.dbf"});
    // Without ORDER BY the rows come in table order, with the changed first record still first.
    EXPECT_EQ(r.out, test::T("王五\n李四\n"));
}

TEST_F(SqlCli, FailuresLeaveOneLineOnStderrAndTheTableUnchanged) {
    std::string before = ReadFile(dir.File("jckx.dbf"));
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    const Case cases[] = {
        {{"select x from jckx.dbf"}, "no such column: x"},
        {{"select * from none.dbf"}, "no such table: none.dbf"},
        {{"select 1; update jckx.dbf set fprepare = 'x'"}, "Only one statement"},
        {{"attach 'x.db' as x"}, "ATTACH is not allowed"},
        {{"update jckx.dbf set fprepare = '123456789'"}, "does not fit field FPREPARE"},
        {{"update jckx.dbf set fnum = 1"}, "cannot be updated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mentions);
        std::vector<std::string> args = {"sql", "--dir", dir.Path()};
        // Each case's arguments follow the shared sql --dir prefix.
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // None of the failed statements changed the table, including the two refused UPDATEs.
    EXPECT_EQ(ReadFile(dir.File("jckx.dbf")), before);
}

TEST_F(SqlCli, DamagedTableAndMissingFolder) {
    std::string bytes = ReadFile(dir.File("jckx.dbf"));
    // The copy is cut 10 bytes short of the table's full size, and the message names the damaged
    // file.
    test::WriteFile(dir.File("bad.dbf"), bytes.substr(0, bytes.size() - 10));
    auto r = RunCli({"sql", "--dir", dir.Path(), "select * from bad.dbf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("bad.dbf is damaged"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1);

    r = RunCli({"sql", "--dir", dir.File("missing"), "select 1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
}

TEST_F(SqlCli, MissingArgumentsAreAUsageError) {
    // Leaving out --dir and leaving out the statement are both usage errors, with exit 2.
    EXPECT_EQ(RunCli({"sql", "select 1"}).exitCode, 2);
    EXPECT_EQ(RunCli({"sql", "--dir", dir.Path()}).exitCode, 2);
}

}  // namespace
}  // namespace korvat
