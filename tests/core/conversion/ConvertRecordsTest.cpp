// ConvertRecords over a real dBase table: every row type, every failure, the exact line bytes and
// the texts the engine shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion/ConversionTexts.h"
#include "core/conversion/ConvertRecords.h"
#include "core/datasource/DataSource.h"
#include "core/text/CommaText.h"
#include "core/text/TextOps.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::U;

// Remembers every text and number the engine shows, in order.
struct ViewLog : ConversionView {
    // The status texts. Every run in these tests expects exactly one: success, failure or a
    // refused version.
    std::vector<std::string> processTexts;
    std::vector<std::string> recCountTexts;
    std::vector<std::string> timeTexts;
    std::vector<int> positions;
    std::vector<int> maxima;
    std::vector<bool> busy;
    // Counts ProcessMessages calls. The success test expects one per record, and the empty table
    // expects none.
    int messagePumps = 0;
    void SetProcessText(std::string_view t) override { processTexts.emplace_back(t); }
    void SetRecCountText(std::string_view t) override { recCountTexts.emplace_back(t); }
    void SetTimeText(std::string_view t) override { timeTexts.emplace_back(t); }
    void SetProgressMax(int m) override { maxima.push_back(m); }
    void SetProgressPosition(int p) override { positions.push_back(p); }
    void SetBusy(bool b) override { busy.push_back(b); }
    void ProcessMessages() override { ++messagePumps; }
};

// Each entry is name, dBase type ('C' for character, 'N' for numeric, 'L' for logical), length
// and, for numeric fields, decimals. The FCLSNAME and FOBJID pairs are the auxiliary name and code
// columns that MakePlugin lists.
std::vector<test::DbfField> VoucherFields() {
    return {{"FGROUP", 'C', 10},      {"FACCTID", 'C', 20}, {"FEXP", 'C', 40},      {"FDEBIT", 'N', 20, 5},
            {"FENTRYID", 'N', 20, 5}, {"FPOSTED", 'L', 1},  {"FFLAG", 'C', 10},     {"FTEXT", 'C', 10},
            {"FAMT", 'C', 20},        {"_INI_", 'C', 20},   {"FCLSNAME1", 'C', 20}, {"FOBJID1", 'C', 20},
            {"FCLSNAME2", 'C', 20},   {"FOBJID2", 'C', 20}};
}

// Three records that between them hold every kind of value the rows below care about.
std::vector<test::DbfRecord> VoucherRecords() {
    // Values are given in VoucherFields order. The rows hold dotted account codes, tab and CR/LF
    // inside FEXP, numeric texts such as "12.50", "abc" and empty for FAMT, and the assorted
    // true/false spellings the boolean rows read.
    return {
        {{G("记"), "1001.01", G("现金支取"), "12.50", "0", "T", "False", "false", "12.50", "12.50", G("客户"), "C001",
          G("部门"), "D01"}},
        {{G("收"), "2171.01.05", "x\r\ny", "100.00", "1", "F", "N", "True", "abc", "", "", "", G("职员"), "E07"}},
        {{G("转"), "", "a\tb", "", "2", "", "FALSE", "0", "", "abc", G("部门"), "D02", G("客户"), "C002"}},
    };
}

// A plug-in as LoadPlugin makes it: rows from UTF-8 texts, the SELECT list from their item 3.
PluginDefinition MakePlugin(const std::vector<std::string>& utf8Rows, std::optional<std::uint32_t> fieldCount = {}) {
    PluginDefinition p;
    p.SourceName = "K3";
    p.SourceVersion = "10.3";
    p.SourceTable = "jckx.dbf";
    p.TargetFileName = "pzdr.dat";
    // FieldCount defaults to the number of rows. The cases lower or raise it to check which rows
    // are applied.
    p.FieldCount = fieldCount ? *fieldCount : static_cast<std::uint32_t>(utf8Rows.size());
    TStringList items;
    for (const auto& row : utf8Rows) {
        p.FieldRows.Add(G(row));
        // Item 3 of a row is its column. Rows with fewer than four items add nothing to the SELECT
        // list. The marker test is case-blind here, so "_m_" is also left out, and the
        // SmallLetterMarker case then fails because no such column is in the result.
        SplitCommaText(items, G(row));
        if (items.Count() >= 4 && UpperText(items[3]) != "_M_") p.SelectFields.Add(items[3]);
    }
    // The SELECT list is the joined comma text of the collected columns, which is the form
    // ComposeSelect expects.
    p.SelectList = JoinCommaText(p.SelectFields);
    // Name and code columns are paired by position. The lookup cases shorten the code list to get
    // a name without a code.
    p.AuxNameFields = {"FCLSNAME1", "FCLSNAME2"};
    p.AuxCodeFields = {"FOBJID1", "FOBJID2"};
    return p;
}

// The category texts the auxiliary lookup searches for a record's name. Each lookup row is matched
// by its label against one of these settings.
Settings MakeSettings() {
    Settings s;
    s.CustomerCategory = G("往来单位客户");
    s.DepartmentCategory = G("部门");
    s.EmployeeCategory = G("职员");
    s.StatisticsCategory = "";
    s.ProjectCategory = G("项目");
    return s;
}

// `adjust` runs after MakePlugin and MakeSettings, so a case can break or reshape one setting.
// `sanitized` is the expected count of values whose tab or CR/LF was replaced.
struct EngineCase {
    const char* name;
    std::vector<std::string> rows;  // UTF-8; FieldCount is their number unless adjusted
    std::function<void(PluginDefinition&, Settings&)> adjust;
    bool converted;
    std::vector<std::string> lines;  // UTF-8 lines expected in OutputLines afterwards
    std::int64_t sanitized = 0;
};

void Keep(PluginDefinition&, Settings&) {}

// Rows read as label, name, type code and column. In the first case, record 1 maps "1001.01" to
// "1001-01", "12.50" to "12.5", "T" under type 3 to "1", and line number 0 to 1. FieldCount is 6,
// but only the first five rows are applied, so FEXP never appears.
const EngineCase kCases[] = {
    {"PlainAccountNumericBooleanLineNumber",
     {"凭证字,字,0,FGROUP", "科目代码,科目,0,FACCTID", "金额,借方,1,FDEBIT", "过账,x,3,FPOSTED", "行号,x,1,FENTRYID",
      "摘要,x,0,FEXP"},
     Keep,
     true,
     {"记\t1001-01\t12.5\t1\t1", "收\t2171-01-05\t100\t0\t2", "转\t\t0\t0\t3"}},
    {"VoucherWordPrefixOnlyForPlainTypes",
     {"凭证字,x,0,FGROUP", "凭证字,x,1,FDEBIT", "凭证字,x,3,FFLAG", "凭证字,x,0", "摘要,x,0,FEXP"},
     [](PluginDefinition&, Settings& s) { s.VoucherPrefix = G("银"); },
     true,
     {"银记\t12.5\t0\t银", "银收\t100\t1\t银", "银转\t0\t0\t银"}},
    {"NumericTexts",
     {"金额,x,1,FAMT", "x,x,1,_INI_", "x,x,1,_ini_", "行号,x,1,FAMT", "x,x,1", "摘要,x,0,FEXP"},
     Keep,
     true,
     {"12.5\t12.50\t12.50\t13.5\t0", "0\t0\t0\t0\t0", "0\tabc\tabc\t0\t0"}},
    {"BooleanTexts",
     {"x,x,3,FFLAG", "x,x,3,FTEXT", "x,x,3,FEXP", "x,x,3,FPOSTED", "x,x,3", "摘要,x,0,FEXP"},
     Keep,
     true,
     {"0\t0\t1\t1\t0", "1\t1\t1\t0\t0", "0\t1\t1\t0\t0"}},
    {"AccountCodeByType",
     {"科目代码,x,0,FACCTID", "科目代码,x,1,FACCTID", "科目代码,x,3,FACCTID", "科目代码,x,0", "摘要,x,0,FEXP"},
     Keep,
     true,
     {"1001-01\t0\t1\t", "2171-01-05\t0\t1\t", "\t0\t0\t"}},
    {"TypeCodeIsReadAsInteger",
     {"x,x,$3,FFLAG", "x,x,0x1,FAMT", "x,x,-1,FAMT", "x,x,01,FAMT", "摘要,x,0,FEXP"},
     Keep,
     true,
     {"0\t12.5\t12.50\t12.5", "1\t0\tabc\t0", "0\t0\t\t0"}},
    {"AuxiliaryLookupSearchesTheRecordsNameInTheSetting",
     {"单位,x,0,_M_", "部门,x,0,_M_", "员工,x,0,_M_", "统计,x,0,_M_", "项目,x,0,_M_", "摘要,x,0,_M_", "摘要,x,0,FEXP"},
     Keep,
     true,
     {"C001\tD01\t\t\t\t", "\t\tE07\t\t\t", "C002\tD02\t\t\t\t"}},
    {"AuxiliaryLookupFirstPositionWins",
     {"单位,x,0,_M_", "摘要,x,0,FEXP"},
     [](PluginDefinition&, Settings& s) { s.CustomerCategory = G("客户部门"); },
     true,
     {"C001", "", "D02"}},
    {"AuxiliaryCodeGoesThroughTypeAndAccountSteps",
     {"单位,x,3,_M_", "单位,x,1,_M_", "摘要,x,0,FEXP"},
     Keep,
     true,
     {"1\t0", "0\t0", "1\t0"}},
    {"FieldCountOneGivesEmptyLines",
     {"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) { p.FieldCount = 1; },
     true,
     {"", "", ""}},
    {"RowsAfterFieldCountMinusOneAreNotApplied",
     {"凭证字,x,0,FGROUP", "x,x,bad,FEXP", "x,x"},
     [](PluginDefinition& p, Settings&) { p.FieldCount = 2; },
     true,
     {"记", "收", "转"}},
    {"OrderByRunsAsGiven",
     {"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) { p.OrderBy = "FENTRYID desc"; },
     true,
     {"转", "收", "记"}},
    {"TabCrLfInsideValuesBecomeBlanks",
     {"摘要,x,0,FEXP", "x,x,1,_INI_", "凭证字,x,0,FGROUP", "摘要,x,0,FEXP"},
     [](PluginDefinition&, Settings& s) { s.VoucherPrefix = "\t"; },
     true,
     {"现金支取\t12.50\t 记", "x  y\t0\t 收", "a b\tabc\t 转"},
     5},

    // Failures: what stays in OutputLines.
    {"FieldCountZeroFailsAtTheFirstRecord",
     {"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) { p.FieldCount = 0; },
     false,
     {}},
    {"FieldCountBeyondTheRowsFailsAtTheFirstRecord",
     {"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) { p.FieldCount = 4; },
     false,
     {}},
    {"RowWithFewerThanThreeItemsFails", {"凭证字,x,0,FGROUP", "x,x", "摘要,x,0,FEXP"}, Keep, false, {}},
    {"TypeCodeNotAnIntegerFails", {"凭证字,x,0,FGROUP", "x,x,1.0,FAMT", "摘要,x,0,FEXP"}, Keep, false, {}},
    {"EmptyTypeCodeFails", {"凭证字,x,,FGROUP", "摘要,x,0,FEXP"}, Keep, false, {}},
    {"SmallLetterMarkerIsAFieldNameAndFails", {"单位,x,0,_m_", "摘要,x,0,FEXP"}, Keep, false, {}},
    {"ItemThreeOutsideTheResultFails",
     {"凭证字,x,0,FGROUP", "x,x,0,FDEBIT", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) { p.SelectList = "FGROUP,FEXP"; },
     false,
     {}},
    {"MatchWithoutACodeEntryFailsAtThatRecord",
     {"员工,x,0,_M_", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) { p.AuxCodeFields = {"FOBJID1"}; },
     false,
     {""}},
    {"NoSuchTableFails",
     {"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) { p.SourceTable = "other.dbf"; },
     false,
     {}},
    {"NoSuchColumnFails", {"凭证字,x,0,FNOSUCH", "摘要,x,0,FEXP"}, Keep, false, {}},
    {"EmptyAuxiliaryListsGiveARefusedStatement",
     {"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"},
     [](PluginDefinition& p, Settings&) {
         // With both auxiliary lists empty, ComposeSelect writes "select ..., ,  from jckx.dbf",
         // and opening that statement fails.
         p.AuxNameFields.Clear();
         p.AuxCodeFields.Clear();
     },
     false,
     {}},
};

class EngineTable : public testing::TestWithParam<EngineCase> {
  protected:
    // Each case gets a fresh copy of the three-record table in its own temporary folder, and the
    // source is connected to that folder.
    void SetUp() override {
        test::WriteDbf(dir_.File("jckx.dbf"), VoucherFields(), VoucherRecords());
        source_.Connect(dir_.Path());
    }
    test::TempDir dir_;
    DataSource source_;
};

TEST_P(EngineTable, LinesAndOutcome) {
    const EngineCase& c = GetParam();
    PluginDefinition plugin = MakePlugin(c.rows);
    Settings settings = MakeSettings();
    c.adjust(plugin, settings);
    Reader reader(source_);
    // The list is filled beforehand. Expected line counts never include this entry, which shows
    // the engine clears the list on every run, failed ones included.
    TStringList lines{"left from an earlier run"};
    ViewLog view;
    ConversionStats stats;
    // The first argument accepts the version. RefusedVersionTouchesNothing passes false to see the
    // early exit.
    const bool converted = ConvertRecords(true, source_, reader, plugin, settings, lines, view, &stats);

    EXPECT_EQ(converted, c.converted) << stats.errorMessage;
    std::vector<std::string> expected;
    for (const auto& l : c.lines) expected.push_back(G(l));
    ASSERT_EQ(lines.Items().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i << ": " << U(lines[i]) << " | expected " << c.lines[i];
    ASSERT_FALSE(view.processTexts.empty());
    EXPECT_EQ(view.processTexts.back(), c.converted ? kTextConvertSucceeded : kTextConvertFailed);
    EXPECT_EQ(view.processTexts.size(), 1u);
    // After a failure, the record count equals the lines left behind. For example,
    // MatchWithoutACodeEntry leaves one empty line and a count of 1.
    EXPECT_EQ(stats.records, static_cast<std::int64_t>(c.converted ? expected.size() : lines.Items().size()));
    EXPECT_EQ(stats.sanitizedValues, c.sanitized);
    EXPECT_EQ(c.converted, stats.errorMessage.empty()) << stats.errorMessage;
}

// Names each instance after its case, so a failing row is reported by name rather than by index.
INSTANTIATE_TEST_SUITE_P(Rows, EngineTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EngineCase>& param) { return std::string(param.param.name); });

class Engine : public testing::Test {
  protected:
    // Writes the table first and then connects, so each test picks its own records. `lines_`,
    // `view_` and `stats_` carry over between runs in one test.
    void Build(const std::vector<test::DbfRecord>& records) {
        test::WriteDbf(dir_.File("jckx.dbf"), VoucherFields(), records);
        source_.Connect(dir_.Path());
    }
    // Settings are rebuilt for every run. `version` defaults to accepted.
    bool Run(const PluginDefinition& plugin, bool version = true) {
        Reader reader(source_);
        return ConvertRecords(version, source_, reader, plugin, MakeSettings(), lines_, view_, &stats_);
    }
    test::TempDir dir_;
    DataSource source_;
    TStringList lines_;
    ViewLog view_;
    ConversionStats stats_;
};

TEST_F(Engine, ShowsCountsProgressAndElapsedTimeAndDisconnectsAfterSuccess) {
    Build(VoucherRecords());
    ASSERT_TRUE(Run(MakePlugin({"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"})));

    // The total is shown before the loop and the converted count after it succeeds.
    EXPECT_EQ(view_.recCountTexts, (std::vector<std::string>{G("共需转换数据 3 条"), G("转换数据 3 条")}));
    // One progress text per record, then the elapsed time.
    ASSERT_EQ(view_.timeTexts.size(), 4u);
    EXPECT_EQ(view_.timeTexts[0], G("正在转换第 1 条"));
    EXPECT_EQ(view_.timeTexts[2], G("正在转换第 3 条"));
    // "耗时 N 毫秒", N a whole number (no regular expression: GoogleTest on Windows has only simple ones).
    const std::string elapsed = view_.timeTexts[3];
    const std::string before = G("耗时 "), after = G(" 毫秒");
    ASSERT_GT(elapsed.size(), before.size() + after.size()) << U(elapsed);
    EXPECT_EQ(elapsed.substr(0, before.size()), before) << U(elapsed);
    EXPECT_EQ(elapsed.substr(elapsed.size() - after.size()), after) << U(elapsed);
    const std::string digits = elapsed.substr(before.size(), elapsed.size() - before.size() - after.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << U(elapsed);
    EXPECT_EQ(view_.maxima, std::vector<int>{3});
    // Position 0 before the loop, one step per record, then the maximum once more at the end.
    EXPECT_EQ(view_.positions, (std::vector<int>{0, 1, 2, 3, 3}));
    EXPECT_EQ(view_.messagePumps, 3);
    // Busy is always set, then cleared once, whatever the outcome.
    EXPECT_EQ(view_.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(view_.processTexts, std::vector<std::string>{std::string(kTextConvertSucceeded)});
    EXPECT_EQ(stats_.records, 3);
    // A successful run leaves the source disconnected.
    EXPECT_FALSE(source_.IsConnected());

    // A second run needs no new open: the reader connects again.
    ASSERT_TRUE(Run(MakePlugin({"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"})));
    EXPECT_EQ(lines_.Count(), 3);
}

TEST_F(Engine, FailureInsideTheLoopKeepsTheCountAndTheFailingRecordNumber) {
    Build(VoucherRecords());
    PluginDefinition plugin = MakePlugin({"员工,x,0,_M_", "摘要,x,0,FEXP"});
    plugin.AuxCodeFields = {"FOBJID1"};  // the second record matches at position 1
    ASSERT_FALSE(Run(plugin));
    // After a failure only the total is shown, and no converted count follows it.
    EXPECT_EQ(view_.recCountTexts, std::vector<std::string>{G("共需转换数据 3 条")});
    // The last progress text names the record that failed.
    EXPECT_EQ(view_.timeTexts.back(), G("正在转换第 2 条"));
    EXPECT_EQ(view_.processTexts, std::vector<std::string>{std::string(kTextConvertFailed)});
    EXPECT_EQ(view_.busy, (std::vector<bool>{true, false}));
    EXPECT_FALSE(stats_.errorMessage.empty());
}

TEST_F(Engine, RefusedVersionTouchesNothing) {
    Build(VoucherRecords());
    lines_ = {"a", "b"};
    ASSERT_FALSE(Run(MakePlugin({"凭证字,x,0,FGROUP", "摘要,x,0,FEXP"}), false));
    // A refused version returns before the list is cleared, so the earlier lines stay.
    EXPECT_EQ(lines_, (TStringList{"a", "b"}));
    EXPECT_EQ(view_.processTexts, std::vector<std::string>{std::string(kTextVersionRejected)});
    EXPECT_TRUE(view_.recCountTexts.empty());
    EXPECT_TRUE(view_.timeTexts.empty());
    EXPECT_TRUE(view_.positions.empty());
    EXPECT_EQ(view_.busy, (std::vector<bool>{true, false}));
}

TEST_F(Engine, TableWithoutRecordsSucceedsEvenWithRowsThatWouldFail) {
    Build({});
    // No record reaches the line building, so neither the bad type code nor FieldCount 0 fails.
    for (std::uint32_t fieldCount : {3u, 0u}) {
        SCOPED_TRACE(fieldCount);
        // The view is reset between the two runs. `lines_` is not, yet it is empty after each run,
        // because the engine clears it itself.
        view_ = ViewLog{};
        // With no records, the bad type code and FieldCount 0 are never reached.
        ASSERT_TRUE(Run(MakePlugin({"凭证字,x,0,FGROUP", "x,x,bad,FEXP", "摘要,x,0,FEXP"}, fieldCount)));
        EXPECT_TRUE(lines_.Empty());
        EXPECT_EQ(view_.maxima, std::vector<int>{0});
        EXPECT_EQ(view_.recCountTexts, (std::vector<std::string>{G("共需转换数据 0 条"), G("转换数据 0 条")}));
        EXPECT_EQ(view_.messagePumps, 0);
    }
}

TEST_F(Engine, GbkBytesPassThroughUnchanged) {
    // 0x5C and 0x7C as trail bytes, and a byte 0x80 lead: nothing is re-encoded or cut.
    const std::string value = "\x95\x5C\x81\x7C\xD5\xFD";
    Build({{{value, value}}});
    // FieldCount is 3, so only the first two rows are applied and the line is the two column
    // values joined by one tab. The account-code row leaves these bytes untouched.
    ASSERT_TRUE(Run(MakePlugin({"x,x,0,FGROUP", "科目代码,x,0,FACCTID", "摘要,x,0,FEXP"})));
    ASSERT_EQ(lines_.Count(), 1);
    EXPECT_EQ(lines_[0], value + "\t" + value);
}

}  // namespace
}  // namespace korvat
