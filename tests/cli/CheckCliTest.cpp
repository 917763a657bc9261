// korvat-cli check, convert --dry-run and convert --require-balanced through the built binary: on
// the bundled sample and on a copy of it with one voucher unbalanced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text/Decimal.h"
#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"
#include "support/VoucherGenerator.h"

namespace korvat {
namespace {

using testing::HasSubstr;
using testing::Not;

// Each test gets the examples' table, plug-in and settings, an output path not yet created, and a
// private temporary folder that TearDown requires to be empty.
class CheckCli : public testing::Test {
  protected:
    void SetUp() override {
        const std::string examples = test::SourceDir() + "/examples";
        sample_ = examples + "/k3-sample.dbf";
        plugin_ = examples + "/k3-10.3-jinsuanpan.pls";
        settings_ = examples + "/korvat.ini";
        tmp_ = dir_.File("tmp");
        std::filesystem::create_directory(tmp_);
        // The previous temporary folder is kept so that TearDown can restore it for later tests.
        previousTemp_ = test::SetTempFolderForPrograms(tmp_);
        out_ = dir_.File("out");
        unbalanced_ = dir_.File("unbalanced.dbf");
        // Built in SetUp, so every test has the unbalanced table and the changed voucher's date,
        // word and number.
        WriteUnbalancedCopy();
    }
    void TearDown() override {
        // Checked before the temporary folder is restored: any leftover entry is a working-copy
        // folder that a run did not remove.
        EXPECT_TRUE(test::ListDir(tmp_).empty()) << "a working-copy folder was left behind";
        test::SetTempFolderForPrograms(previousTemp_);
    }

    // The sample's vouchers with the first debit amount one cent larger: that voucher, and only
    // that one, does not balance.
    void WriteUnbalancedCopy() {
        const test::VoucherOptions options = test::SampleVoucherOptions();
        const std::vector<test::DbfField> fields = test::VoucherFields(options);
        std::vector<test::DbfRecord> records = test::GenerateVoucherRecords(options);
        // Each index starts at 0 and is set by column name, so the edit does not depend on the
        // generator's field order.
        std::size_t debit = 0, date = 0, group = 0, number = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == "FDEBIT") debit = i;
            if (fields[i].name == "FDATE") date = i;
            if (fields[i].name == "FGROUP") group = i;
            if (fields[i].name == "FNUM") number = i;
        }
        for (test::DbfRecord& record : records) {
            // Deleted records, records too short to hold the debit column, and zero or unparsable
            // amounts are skipped, so the cent lands on a real debit line.
            if (record.deleted || record.values.size() <= debit) continue;
            std::optional<Decimal> amount = Decimal::Parse(record.values[debit].text, '.');
            if (!amount || amount->IsZero()) continue;
            *amount += *Decimal::Parse("0.01", '.');
            // Adding 0.01 and formatting with two decimals turns, for example, 1234.50 into
            // 1234.51; the break leaves every later record unchanged, so exactly one voucher is
            // off by one cent.
            record.values[debit].text = amount->ToText(2, '.');
            // The voucher's identity is taken from the same record, so the tests can look for its
            // problem line.
            changedDate_ = record.values[date].text;
            changedWord_ = test::U(record.values[group].text);
            changedNumber_ = record.values[number].text;
            break;
        }
        // Fails SetUp when no record had a nonzero debit, since nothing would then be unbalanced.
        ASSERT_FALSE(changedDate_.empty());
        test::WriteDbf(unbalanced_, fields, records, test::VoucherDbfOptions(options));
    }

    // Arguments go in this order: command, table, out_ for convert only, the extra flags, then
    // --settings and --plugin; plugin_ is read at call time, so a test may replace it first.
    test::CommandResult Cli(const std::string& command, const std::string& table, std::vector<std::string> more = {}) {
        std::vector<std::string> args{command, table};
        if (command == "convert") args.push_back(out_);
        for (auto& a : more) args.push_back(a);
        for (const char* a : {"--settings", settings_.c_str(), "--plugin", plugin_.c_str()}) args.push_back(a);
        return test::RunCli(args);
    }
    // The import file is looked for as pzdr.dat inside out_.
    bool ImportFileWritten() const { return test::Exists(out_ + "/pzdr.dat"); }

    test::TempDir dir_;
    std::string sample_, plugin_, settings_, tmp_, out_, unbalanced_;
    std::string previousTemp_;
    std::string changedDate_, changedWord_, changedNumber_;
};

TEST_F(CheckCli, SampleBalances) {
    const auto r = Cli("check", sample_);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr(test::T("\n记录 39 条，凭证 12 张\n借方合计 996373.45，贷方合计 996373.45\n"
                                         "检查完毕：12 张凭证借贷全部平衡\n")));
    // check must create neither the output folder nor an import file beside the sample.
    EXPECT_FALSE(test::Exists(out_));
    EXPECT_FALSE(test::Exists(test::SourceDir() + "/examples/pzdr.dat"));
}

TEST_F(CheckCli, OneUnbalancedVoucher) {
    const auto r = Cli("check", unbalanced_);
    // An unbalanced table makes check exit with 9; the debit total is one cent above the credit
    // total, 996373.46 against 996373.45.
    EXPECT_EQ(r.exitCode, 9) << r.out << r.err;
    // The first four characters of the FDATE text, the next two and the rest are joined with
    // hyphens to match the printed date.
    const std::string date = changedDate_.substr(0, 4) + "-" + changedDate_.substr(4, 2) + "-" + changedDate_.substr(6);
    EXPECT_THAT(r.out, HasSubstr(test::T("凭证不平衡：日期 " + date + "，凭证字 " + changedWord_ + "，凭证号 " +
                                         changedNumber_ + "，借方 ")));
    EXPECT_THAT(r.out, HasSubstr(test::T("，差额 0.01\n")));
    EXPECT_THAT(r.out, HasSubstr(test::T("借方合计 996373.46，贷方合计 996373.45\n")));
    EXPECT_THAT(r.out, HasSubstr(test::T("\n检查完毕：1 张凭证借贷不平衡\n")));
    // Exactly one problem line.
    std::size_t problems = 0;
    // Each search restarts one character past the last hit, so every occurrence of the prefix is
    // counted.
    for (std::size_t p = r.out.find(test::T("凭证不平衡：")); p != std::string::npos;
         p = r.out.find(test::T("凭证不平衡："), p + 1))
        ++problems;
    EXPECT_EQ(problems, 1u);
}

TEST_F(CheckCli, DryRunWritesNothing) {
    // A dry run checks the balanced table and the unbalanced one alike, exits 0 for both and
    // creates no output folder.
    for (const std::string& table : {sample_, unbalanced_}) {
        const auto r = Cli("convert", table, {"--dry-run"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(test::T("检查完毕：")));
        EXPECT_THAT(r.out, HasSubstr(test::T("数据转换完毕，未写入文件!")));
        EXPECT_THAT(r.out, Not(HasSubstr("Import file written")));
        EXPECT_FALSE(test::Exists(out_)) << "a dry run makes no output folder either";
    }
    // Several sources: each is converted and checked, no subfolder is made.
    const auto r = test::RunCli(
        {"convert", sample_, unbalanced_, out_, "--dry-run", "--settings", settings_, "--plugin", plugin_});
    // With two sources and one folder, each source prints its own check summary.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(test::T("检查完毕：12 张凭证借贷全部平衡")));
    EXPECT_THAT(r.out, HasSubstr(test::T("检查完毕：1 张凭证借贷不平衡")));
    EXPECT_FALSE(test::Exists(out_));
}

TEST_F(CheckCli, RequireBalancedRefusesAnUnbalancedTable) {
    auto r = Cli("convert", unbalanced_, {"--require-balanced"});
    // --require-balanced turns the single imbalance into exit 9 and no import file.
    EXPECT_EQ(r.exitCode, 9) << r.out << r.err;
    EXPECT_FALSE(ImportFileWritten());
    EXPECT_THAT(r.out, HasSubstr(test::T("，差额 0.01\n")));
    EXPECT_THAT(r.err, HasSubstr(test::T("凭证借贷不平衡，未写入文件!")));

    // Together with --dry-run the answer is the same, and a balanced table passes.
    r = Cli("convert", unbalanced_, {"--require-balanced", "--dry-run"});
    EXPECT_EQ(r.exitCode, 9) << r.out << r.err;
    EXPECT_FALSE(ImportFileWritten());
    // The balanced sample passes with the same flag and writes the file, so the refusal comes only
    // from the imbalance.
    r = Cli("convert", sample_, {"--require-balanced"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(ImportFileWritten());
}

TEST_F(CheckCli, PlainConvertWritesAndWarnsInOneLine) {
    auto r = Cli("convert", unbalanced_);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(ImportFileWritten());
    // A plain convert prints one summary warning line, without the per-voucher lines or the check
    // summary.
    EXPECT_THAT(r.out, HasSubstr(test::T("\n警告：有 1 张凭证借贷不平衡\n")));
    EXPECT_THAT(r.out, Not(HasSubstr(test::T("凭证不平衡："))));
    EXPECT_THAT(r.out, Not(HasSubstr(test::T("检查完毕"))));

    r = Cli("convert", sample_);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr(test::T("警告"))));
}

TEST_F(CheckCli, PluginWithoutTheColumnsIsCheckedByNoOneAndFailsNothing) {
    test::PluginBuilder builder;
    // The plug-in maps none of the date, number, debit, credit or account columns, so the check
    // cannot run: it names them, exits 0, and --require-balanced does not block the write.
    builder.Source("金蝶K3,10.3,jckx.dbf").Target("金算盘,8.0,pzdr.dat");
    builder.Row("凭证字,x,0,FGROUP").Row("摘要,x,0,FEXP").Row("序号,x,1,FSERIALNO");
    builder.AuxNames("FCLSNAME1").AuxCodes("FOBJID1");
    plugin_ = builder.WriteEnciphered(dir_, "bare.pls");
    auto r = Cli("check", unbalanced_);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(test::T("\n未检查凭证：插件中找不到列 日期、凭证号、借方金额、贷方金额、科目代码\n")));
    r = Cli("convert", unbalanced_, {"--require-balanced"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(ImportFileWritten());
}

TEST_F(CheckCli, FailuresKeepTheCodesOfConvert) {
    // A missing table ends check with 7.
    auto r = Cli("check", dir_.File("missing.dbf"));
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;

    test::PluginBuilder builder;
    // A plug-in for source version 10.4 ends check with 5, before any check summary is printed.
    builder.Source("金蝶K3,10.4,jckx.dbf").Target("金算盘,8.0,pzdr.dat");
    builder.Row("日期,x,0,FDATE").Row("序号,x,1,FSERIALNO").AuxNames("FCLSNAME1").AuxCodes("FOBJID1");
    plugin_ = builder.WriteEnciphered(dir_, "v104.pls");
    r = Cli("check", sample_);
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr(test::T("检查完毕"))));

    // check without a table exits with 2.
    r = test::RunCli({"check"});
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace korvat
