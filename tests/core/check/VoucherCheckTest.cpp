// The voucher check: which columns it reads, vouchers and their exact sums, the problems it reports
// and its report lines; the auxiliary items the conversion notes for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/check/VoucherCheck.h"
#include "core/datasource/DataSource.h"
#include "core/text/CommaText.h"
#include "core/text/TextOps.h"
#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::U;

// A plug-in loaded from its text: the given rows (UTF-8) plus a final row that yields no column,
// and the extra key lines.
PluginDefinition LoadRows(const std::vector<std::string>& rows, const std::vector<std::string>& keyLines = {},
                          bool finalRow = true) {
    test::PluginBuilder builder;
    builder.Source("K3,10.3,jckx.dbf").Target("JSP,8.0,pzdr.dat");
    for (const auto& row : rows) builder.Row(row);
    if (finalRow) builder.Row("序号,末行,1,FSERIALNO");
    for (const auto& line : keyLines) builder.ExtraLine(line);
    PluginDefinition plugin;
    EXPECT_TRUE(LoadPluginText(builder.Text(), plugin));
    return plugin;
}

const std::vector<std::string> kSampleRows = {"日期,x,0,FDATE",       "凭证字,x,0,FGROUP",   "凭证号,x,1,FNUM",
                                              "科目代码,x,0,FACCTID", "借方金额,x,1,FDEBIT", "贷方金额,x,1,FCREDIT"};

TEST(CheckColumns, FoundByKeysOrByTheUsualNames) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::string> keys;
        CheckColumns expected;
        const char* missing;  // UTF-8
        bool finalRow = true;
    };
    const Case cases[] = {
        {"UsualNames", kSampleRows, {}, {0, 1, 2, 4, 5, 3}, ""},
        {"ShortDebitAndCreditNames",
         {"贷方,x,1,FCREDIT", "借方,x,1,FDEBIT", "日期,x,0,FDATE", "凭证字,x,0,FGROUP", "凭证号,x,1,FNUM",
          "科目代码,x,0,FACCTID"},
         {},
         {2, 3, 4, 1, 0, 5},
         ""},
        {"LongNameWinsOverShort",
         {"借方,x,1,FQTY", "借方金额,x,1,FDEBIT", "贷方,x,1,FPRICE", "贷方金额,x,1,FCREDIT", "日期,x,0,FDATE",
          "凭证字,x,0,FGROUP", "凭证号,x,1,FNUM", "科目代码,x,0,FACCTID"},
         {},
         {4, 5, 6, 1, 3, 7},
         ""},
        {"KeysNameOtherColumns",
         {"记账日期,x,0,FDATE", "字,x,0,FGROUP", "号,x,1,FNUM", "科目,x,0,FACCTID", "借,x,1,FDEBIT", "贷,x,1,FCREDIT",
          "日期,x,0,FTRANSDATE"},
         {"CheckDate=记账日期", "CheckVoucherWord=字", "CheckVoucherNumber=号", "CheckDebit=借", "CheckCredit=贷",
          "CheckAccountCode=科目"},
         {0, 1, 2, 4, 5, 3},
         ""},
        {"AKeyThatNamesNoColumnIsNotReplacedByTheUsualName",
         kSampleRows,
         {"CheckDebit=借方本币"},
         {0, 1, 2, -1, 5, 3},
         "借方本币"},
        {"NeitherFound",
         {"摘要,x,0,FEXP", "金额,x,1,FDEBIT"},
         {},
         {-1, -1, -1, -1, -1, -1},
         "日期、凭证字、凭证号、借方金额、贷方金额、科目代码"},
        // The last declared row never yields a column, so its name does not count.
        {"NameOnTheLastRowOnly",
         {"日期,x,0,FDATE", "凭证字,x,0,FGROUP", "凭证号,x,1,FNUM", "科目代码,x,0,FACCTID", "借方金额,x,1,FDEBIT",
          "贷方金额,x,1,FCREDIT"},
         {},
         {0, 1, 2, 4, -1, 3},
         "贷方金额",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PluginDefinition plugin = LoadRows(c.rows, c.keys, c.finalRow);
        CheckColumns columns;
        std::string missing;
        EXPECT_EQ(FindCheckColumns(plugin, columns, missing), std::string(c.missing).empty());
        EXPECT_EQ(U(missing), c.missing);
        EXPECT_EQ(columns.date, c.expected.date);
        EXPECT_EQ(columns.voucherWord, c.expected.voucherWord);
        EXPECT_EQ(columns.voucherNumber, c.expected.voucherNumber);
        EXPECT_EQ(columns.debit, c.expected.debit);
        EXPECT_EQ(columns.credit, c.expected.credit);
        EXPECT_EQ(columns.accountCode, c.expected.accountCode);
    }
}

TEST(CheckColumns, NotFoundGivesOneLineAndNoCheck) {
    const PluginDefinition plugin = LoadRows({"摘要,x,0,FEXP", "借方,x,1,FDEBIT", "贷方,x,1,FCREDIT"});
    const TStringList lines{"a\t1\t1", "b\t2\t3"};
    const CheckReport report = CheckVouchers(plugin, lines, ConversionStats{}, '.');
    EXPECT_FALSE(report.checked);
    EXPECT_TRUE(report.Balanced());  // nothing checked is no failure
    EXPECT_EQ(report.records, 0);
    const std::vector<std::string> text = CheckReportLines(report, '.');
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(U(text[0]), "未检查凭证：插件中找不到列 日期、凭证字、凭证号、科目代码");
}

// Lines as the conversion writes them for kSampleRows: date, word, number, account, debit, credit.
TStringList Lines(const std::vector<std::string>& utf8) {
    TStringList lines;
    for (const auto& l : utf8) lines.Add(G(l));
    return lines;
}

TEST(VoucherCheck, GroupsByDateWordAndNumberAndSumsExactly) {
    const PluginDefinition plugin = LoadRows(kSampleRows);
    const TStringList lines = Lines({
        "2007-01-31\t记\t1\t1001-01\t0.1\t0", "2007-01-31\t记\t2\t1002\t100\t0", "2007-01-31\t记\t1\t1002\t0.2\t0",
        "2007-01-31\t记\t1\t6602\t0\t0.3",    // 0.1 + 0.2 == 0.3 exactly: balanced
        "2007-01-31\t记\t2\t2202\t0\t99.99",  // 记-2 is short by 0.01
        "2007-02-28\t记\t1\t1001\t5\t0",      // another date: another voucher
        "2007-02-28\t收\t1\t1001\t7.5\t7.5",  // another word: another voucher, balanced on one line
    });
    const CheckReport report = CheckVouchers(plugin, lines, ConversionStats{}, '.');
    ASSERT_TRUE(report.checked);
    EXPECT_EQ(report.records, 7);
    EXPECT_EQ(report.vouchers, 4);
    EXPECT_EQ(report.debitTotal.ToText(2, '.'), "112.80");
    EXPECT_EQ(report.creditTotal.ToText(2, '.'), "107.79");
    ASSERT_EQ(report.unbalanced.size(), 2u);
    const UnbalancedVoucher& first = report.unbalanced[0];
    EXPECT_EQ(U(first.date + "|" + first.voucherWord + "|" + first.voucherNumber), "2007-01-31|记|2");
    EXPECT_EQ(first.debit.ToExactText('.'), "100");
    EXPECT_EQ(first.credit.ToExactText('.'), "99.99");
    EXPECT_EQ(first.Difference().ToExactText('.'), "0.01");
    EXPECT_EQ(first.firstLine, 2);
    EXPECT_EQ(report.unbalanced[1].firstLine, 6);
    EXPECT_EQ(report.unbalanced[1].Difference().ToExactText('.'), "5");
    EXPECT_TRUE(report.emptyAccountLines.empty());
    EXPECT_FALSE(report.Balanced());
}

TEST(VoucherCheck, ReportsEmptyAccountsUnreadableAmountsAuxiliaryMissesAndBlankedValues) {
    const PluginDefinition plugin = LoadRows(kSampleRows);
    const TStringList lines = Lines({
        "2007-01-31\t记\t1\t\t10\t0", "2007-01-31\t记\t1\t   \t0\t10",
        "2007-01-31\t记\t2\t1001\t12.5O\t0",  // a letter O for a zero: counted as nothing, reported
        "2007-01-31\t记\t2\t2202\t0\t",       // a blank amount counts nothing and is no problem
    });
    ConversionStats stats;
    stats.sanitizedValues = 3;
    stats.auxiliaryMisses = {{4, G("供应商"), "S01"}, {1, G("客户"), ""}};
    const CheckReport report = CheckVouchers(plugin, lines, stats, '.');
    ASSERT_TRUE(report.checked);
    EXPECT_EQ(report.emptyAccountLines, (std::vector<std::int64_t>{1, 2}));
    ASSERT_EQ(report.unreadableAmounts.size(), 1u);
    EXPECT_EQ(report.unreadableAmounts[0].line, 3);
    EXPECT_EQ(U(report.unreadableAmounts[0].columnName), "借方金额");
    EXPECT_EQ(report.unreadableAmounts[0].text, "12.5O");
    EXPECT_TRUE(report.Balanced());  // 记-2: 0 against 0 once the unreadable amount counts nothing
    EXPECT_EQ(report.blankedValues, 3);
    EXPECT_EQ(report.ProblemCount(), 2 + 2 + 1 + 1);  // accounts, auxiliary items, amount, blanked values

    std::vector<std::string> text;
    for (const auto& line : CheckReportLines(report, '.')) text.push_back(U(line));
    EXPECT_EQ(text, (std::vector<std::string>{
                        "记录 4 条，凭证 2 张",
                        "借方合计 10.00，贷方合计 10.00",
                        "第 1 行：科目代码为空",
                        "第 2 行：科目代码为空",
                        "第 4 行：辅助核算“供应商”的项目没有取到代码（项目代码 S01）",
                        "第 1 行：辅助核算“客户”的项目没有取到代码",
                        "第 3 行：借方金额“12.5O”不是金额，按 0 计",
                        "值中的制表符或换行改为空格：3 个",
                        "检查完毕：2 张凭证借贷全部平衡，另有 6 个其他问题",
                    }));
}

TEST(VoucherCheck, ReportLinesOfUnbalancedVouchersWithTheLocaleSeparator) {
    const PluginDefinition plugin = LoadRows(kSampleRows);
    const TStringList lines = Lines({
        "2007-01-31\tPZ记\t7\t1001\t1234,5\t0",
        "2007-01-31\tPZ记\t7\t2202\t0\t1234,499",
        "2007-01-31\tPZ记\t8\t2202\t0\t1E-5",
    });
    const CheckReport report = CheckVouchers(plugin, lines, ConversionStats{}, ',');
    ASSERT_EQ(report.unbalanced.size(), 2u);
    std::vector<std::string> text;
    for (const auto& line : CheckReportLines(report, ',')) text.push_back(U(line));
    EXPECT_EQ(text, (std::vector<std::string>{
                        "记录 3 条，凭证 2 张",
                        "借方合计 1234,50，贷方合计 1234,50",
                        "凭证不平衡：日期 2007-01-31，凭证字 PZ记，凭证号 7，借方 1234,50，贷方 1234,50，差额 0,00",
                        "凭证不平衡：日期 2007-01-31，凭证字 PZ记，凭证号 8，借方 0,00，贷方 0,00，差额 0,00",
                        "检查完毕：2 张凭证借贷不平衡",
                    }));
    // Differences below a cent still count: the sums are exact, only the text rounds.
    EXPECT_EQ(report.unbalanced[0].Difference().ToExactText(','), "0,001");
    EXPECT_EQ(U(UnbalancedWarningText(report)), "警告：有 2 张凭证借贷不平衡");
}

// The conversion notes the auxiliary items whose code entered no column of their line.
class AuxiliaryMisses : public testing::Test {
  protected:
    void SetUp() override {
        const std::vector<test::DbfField> fields = {
            {"FNUM", 'N', 5},     {"FCLSNAME1", 'C', 20}, {"FOBJID1", 'C', 10}, {"FCLSNAME2", 'C', 20},
            {"FOBJID2", 'C', 10}, {"FCLSNAME3", 'C', 20}, {"FOBJID3", 'C', 10}, {"FSERIALNO", 'N', 5},
        };
        const std::vector<test::DbfRecord> records = {
            // Both items taken by their columns: nothing to report.
            {{"1", G("客户"), "C01", G("部门"), "D01", "", "", "1"}},
            // A category the settings spell in none of the five: its code goes nowhere.
            {{"2", G("供应商"), "S01", "", "", "", "", "2"}},
            // Matched, but the code is blank: the column stays empty.
            {{"3", G("部门"), "", "", "", "", "", "3"}},
            // Two customers: the first one takes the column, the second is lost.
            {{"4", G("客户"), "C01", G("客户"), "C02", "", "", "4"}},
            // No auxiliary item at all.
            {{"5", "", "", "", "", "", "", "5"}},
        };
        test::WriteDbf(dir_.File("jckx.dbf"), fields, records);
        source_.Connect(dir_.Path());
        settings_.CustomerCategory = G("客户");
        settings_.DepartmentCategory = G("部门");
        settings_.EmployeeCategory = G("职员");
        settings_.StatisticsCategory = G("统计");
        settings_.ProjectCategory = G("项目");
    }
    PluginDefinition Plugin(const std::vector<std::string>& rows) {
        PluginDefinition p;
        p.SourceTable = "jckx.dbf";
        p.FieldCount = static_cast<std::uint32_t>(rows.size());
        TStringList items;
        for (const auto& row : rows) {
            p.FieldRows.Add(G(row));
            SplitCommaText(items, G(row));
            if (items.Count() >= 4 && UpperText(items[3]) != "_M_") p.SelectFields.Add(items[3]);
        }
        p.SelectList = JoinCommaText(p.SelectFields);
        p.AuxNameFields = {"FCLSNAME1", "FCLSNAME2", "FCLSNAME3"};
        p.AuxCodeFields = {"FOBJID1", "FOBJID2", "FOBJID3"};
        return p;
    }
    ConversionStats Convert(const PluginDefinition& plugin, bool note) {
        Reader reader(source_);
        ConversionView view;
        ConversionStats stats;
        EXPECT_TRUE(ConvertRecords(true, source_, reader, plugin, settings_, lines_, view, &stats, note))
            << stats.errorMessage;
        return stats;
    }
    test::TempDir dir_;
    DataSource source_;
    Settings settings_;
    TStringList lines_;
};

TEST_F(AuxiliaryMisses, EveryItemWhoseCodeEnteredNoColumn) {
    const PluginDefinition plugin =
        Plugin({"凭证号,x,1,FNUM", "单位,x,0,_M_", "部门,x,0,_M_", "员工,x,0,_M_", "序号,x,1,FSERIALNO"});
    const ConversionStats stats = Convert(plugin, true);
    std::vector<std::string> seen;
    for (const AuxiliaryMiss& m : stats.auxiliaryMisses)
        seen.push_back(std::to_string(m.line) + " " + U(m.category) + " " + m.code);
    EXPECT_EQ(seen, (std::vector<std::string>{"2 供应商 S01", "3 部门 ", "4 客户 C02"}));
    // The lines are those of a run that notes nothing.
    const TStringList noted = lines_;
    const ConversionStats quiet = Convert(plugin, false);
    EXPECT_TRUE(quiet.auxiliaryMisses.empty());
    EXPECT_EQ(lines_.Items(), noted.Items());
    EXPECT_EQ(U(lines_[0]), "1\tC01\tD01\t");
    EXPECT_EQ(U(lines_[3]), "4\tC01\t\t");
}

TEST_F(AuxiliaryMisses, NoneWithoutAnAuxiliaryColumn) {
    // A plug-in that takes no auxiliary codes loses none; nor does one whose only auxiliary row has
    // a keyword that selects no category (its value is always empty).
    for (const std::vector<std::string>& rows :
         {std::vector<std::string>{"凭证号,x,1,FNUM", "序号,x,1,FSERIALNO"},
          std::vector<std::string>{"凭证号,x,1,FNUM", "其他,x,0,_M_", "序号,x,1,FSERIALNO"}}) {
        EXPECT_TRUE(Convert(Plugin(rows), true).auxiliaryMisses.empty());
        EXPECT_EQ(lines_.Count(), 5);
    }
}

}  // namespace
}  // namespace korvat
