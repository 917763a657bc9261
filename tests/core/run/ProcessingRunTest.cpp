// The processing run: stage and outcome texts, the import file's exact bytes, and what a failed run
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/check/CheckTexts.h"
#include "core/text/PathText.h"

namespace korvat {
namespace {

using test::Fields;
using test::G;
using test::Records;
using test::Run;
using test::U;

// A full run renames operators in the working copy, converts and then writes tab-separated lines.
// Each line ends in CR LF, including the last.
TEST_F(Run, WritesTheImportFileWithCrLfAfterEveryLine) {
    Table(Fields(), Records());
    // The rename maps 张三 to 李四 in the copy before conversion. The second record's 王五 is not in the
    // map and is kept.
    state_.operators.OldNames = {G("张三")};
    state_.operators.NewNames = {G("李四")};
    const RunResult r = Go();
    ASSERT_EQ(r.outcome, RunOutcome::Written) << r.detail.Bytes();
    EXPECT_EQ(r.outputPath, JoinPath(out_, "pzdr.dat"));
    EXPECT_EQ(Output(), G("记\t1001-01\t12.5\t李四\r\n记\t2171-01\t0\t王五\r\n"));
    EXPECT_EQ(log_.processTexts,
              (std::vector<std::string>{std::string(kTextRenaming), std::string(kTextConverting),
                                        std::string(kTextConvertSucceeded), std::string(kTextConverted),
                                        std::string(kTextSaving), std::string(kTextProcessed)}));
    // The status shows fewer stages than the process texts: the renaming, saving and succeeded
    // texts appear only in the process list.
    EXPECT_EQ(log_.statusTexts, (std::vector<std::string>{std::string(kTextConverting), std::string(kTextProcessed),
                                                          std::string(kTextProcessed)}));
    EXPECT_EQ(r.stats.records, 2);
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr.dat"});

    // A second run over the same copy renames again (nothing left to rename), converts and replaces the file.
    state_.operators.OldNames = {G("王五")};
    state_.operators.NewNames = {G("赵六")};
    ASSERT_EQ(Go().outcome, RunOutcome::Written);
    EXPECT_EQ(Output(), G("记\t1001-01\t12.5\t李四\r\n记\t2171-01\t0\t赵六\r\n"));
}

// An older file is replaced even when there are no lines, leaving zero bytes.
TEST_F(Run, TableWithoutRecordsGivesAnEmptyFile) {
    Table(Fields(), {});
    test::WriteFile(out_ + "/pzdr.dat", "older content\r\n");
    const RunResult r = Go();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_EQ(Output(), "");
    ExpectStatusMatchesOutcome(r, kTextProcessed);
}

// The source version must equal "10.3" exactly: no trimming, no padding and no prefix. A refused
// version leaves the older file as it was.
TEST_F(Run, OnlyVersionTenPointThreeIsAccepted) {
    Table(Fields(), Records());
    test::WriteFile(out_ + "/pzdr.dat", "older");
    for (const char* version : {"10.30", "10.3 ", "V10.3", "", " 10.3"}) {
        SCOPED_TRACE(version);
        state_.plugin.SourceVersion = version;
        const RunResult r = Go();
        EXPECT_EQ(r.outcome, RunOutcome::VersionRejected);
        ExpectStatusMatchesOutcome(r, kTextVersionRejected);
        EXPECT_EQ(Output(), "older");
    }
}

TEST_F(Run, RenameFailureStopsBeforeTheConversion) {
    // No FPREPARE column: the UPDATE is refused.
    std::vector<test::DbfField> fields = {{"FGROUP", 'C', 10}, {"FNUM", 'N', 10}};
    Table(fields, {{{G("记"), "1"}}});
    // Two rows and a matching SELECT list make the conversion possible once the rename stage
    // passes.
    state_.plugin.FieldRows = {G("凭证字,x,0,FGROUP"), G("x,x,0,FNUM")};
    state_.plugin.FieldCount = 2;
    state_.plugin.SelectList = "FGROUP,FNUM";
    state_.operators.OldNames = {G("张三")};
    state_.operators.NewNames = {G("李四")};
    RunResult r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::RenameFailed);
    ExpectStatusMatchesOutcome(r, kTextRenameFailed);
    // No conversion or save stage follows a failed rename.
    EXPECT_EQ(log_.processTexts,
              (std::vector<std::string>{std::string(kTextRenaming), std::string(kTextRenameFailed)}));
    EXPECT_TRUE(test::ListDir(out_).empty());

    // The same table passes this stage with an empty map.
    state_.operators = OperatorMap{};
    r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::Written) << r.detail.Bytes();
    EXPECT_EQ(Output(), G("记\r\n"));
}

TEST_F(Run, ConversionFailureWritesNoFile) {
    Table(Fields(), Records());
    test::WriteFile(out_ + "/pzdr.dat", "older");
    // The third item "bad" in the first row is what fails the conversion.
    state_.plugin.FieldRows = {G("凭证字,x,bad,FGROUP"), G("x,x,0,FNUM")};
    state_.plugin.FieldCount = 2;
    const RunResult r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::ConversionFailed);
    ExpectStatusMatchesOutcome(r, kTextConvertFailed);
    EXPECT_FALSE(r.detail.Empty());
    EXPECT_EQ(Output(), "older");
}

// The output folder is checked before any stage. Both a missing folder and a path that is a file
// fail, the detail names the path, and the copy stays unrenamed.
TEST_F(Run, AFolderThatCannotTakeTheFileFailsBeforeAnythingIsRenamedOrConverted) {
    Table(Fields(), Records());
    state_.operators.OldNames = {G("张三")};
    state_.operators.NewNames = {G("李四")};
    const std::string writable = out_;
    for (const std::string& folder : {dir_.File("no-such-folder"), work_ + "/jckx.dbf"}) {
        SCOPED_TRACE(folder);
        out_ = folder;
        const RunResult r = Go();
        EXPECT_EQ(r.outcome, RunOutcome::SaveFailed);
        ExpectStatusMatchesOutcome(r, kTextSaveFailed);
        EXPECT_EQ(log_.processTexts.size(), 1u);  // neither the renaming nor the conversion started
        EXPECT_NE(r.detail.Bytes().find(folder), std::string::npos) << r.detail.Bytes();
        EXPECT_EQ(lines_.Count(), 0);
    }
    // The check leaves no folder behind.
    EXPECT_FALSE(test::Exists(dir_.File("no-such-folder")));
    // The working copy was not renamed: a run into a writable folder still finds 张三 to rename.
    out_ = writable;
    ASSERT_EQ(Go().outcome, RunOutcome::Written);
    EXPECT_EQ(Output(), G("记\t1001-01\t12.5\t李四\r\n记\t2171-01\t0\t王五\r\n"));
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr.dat"});  // the folder test left nothing
}

// Answers "stop" once the run has asked a given number of times.
struct CancellingLog : test::RunLog {
    // The number of questions answered "go on" before every later one answers "stop". With 0, the
    // first question cancels.
    int answerYesAfter = 0;
    int asked = 0;
    // The post-increment compares the count before this question, so the call numbered
    // answerYesAfter, counted from zero, is the first to cancel.
    bool CancelRequested() override { return asked++ >= answerYesAfter; }
};

TEST_F(Run, ACancelledRunWritesNoFileAndLeavesTheSourceUsable) {
    std::vector<test::DbfRecord> many;
    for (int i = 0; i < 50; ++i) many.push_back({{G("记"), std::to_string(i), "1001.01", "1.5", G("张三")}});
    Table(Fields(), many);
    // 0: before the renaming; 1: after it; 2 and more: between records of the conversion.
    for (int after : {0, 1, 2, 30}) {
        SCOPED_TRACE(after);
        CancellingLog log;
        log.answerYesAfter = after;
        // A fresh Reader for each run, so a cancelled run leaves nothing behind for the next one.
        Reader reader(source_);
        const RunResult r = ProcessRun(state_, source_, reader, out_, lines_, log);
        EXPECT_EQ(r.outcome, RunOutcome::Cancelled);
        EXPECT_EQ(r.outcomeText, kTextRunCancelled) << U(r.outcomeText);
        EXPECT_EQ(log.statusTexts.back(), kTextRunCancelled);
        EXPECT_EQ(lines_.Count(), 0);
        EXPECT_TRUE(test::ListDir(out_).empty());
    }
    // After four cancelled runs an ordinary run still reads all 50 records, so cancelling left the
    // source connected and usable.
    ASSERT_EQ(Go().outcome, RunOutcome::Written);
    EXPECT_EQ(lines_.Count(), 50);
}

TEST_F(Run, TargetFileNameThatLeavesTheFolderIsRefused) {
    Table(Fields(), Records());
    // The names cover empty, parent, subfolder, the two dot names, a drive prefix and a backslash
    // separator. Each one must fail before any write.
    for (const char* name : {"", "../escape.dat", "sub/x.dat", "..", ".", "C:x.dat", "sub\\x.dat"}) {
        SCOPED_TRACE(name);
        state_.plugin.TargetFileName = name;
        const RunResult r = Go();
        EXPECT_EQ(r.outcome, RunOutcome::SaveFailed);
        ExpectStatusMatchesOutcome(r, kTextSaveFailed);
        EXPECT_TRUE(test::ListDir(out_).empty());
        EXPECT_FALSE(test::Exists(dir_.File("escape.dat")));
    }
}

// Dots inside a name are ordinary: only "." and ".." themselves would leave the folder.
TEST_F(Run, TargetFileNameWithTwoDotsInsideIsWritten) {
    Table(Fields(), Records());
    state_.plugin.TargetFileName = "pzdr..dat";
    const RunResult r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr..dat"});
}

// With the check: the run checks after converting, and writes, asks, or only converts as told.
class CheckedRun : public Run {
  protected:
    // Seven rows map the seven table columns in order, with the SELECT list to match.
    void SetUp() override {
        Run::SetUp();
        state_.plugin.FieldRows.Clear();
        for (const char* row : {"日期,x,0,FDATE", "凭证字,x,0,FGROUP", "凭证号,x,1,FNUM", "科目代码,x,0,FACCTID",
                                "借方金额,x,1,FDEBIT", "贷方金额,x,1,FCREDIT", "x,x,0,FPREPARE"})
            state_.plugin.FieldRows.Add(G(row));
        state_.plugin.FieldCount = 7;
        state_.plugin.SelectList = "FDATE,FGROUP,FNUM,FACCTID,FDEBIT,FCREDIT,FPREPARE";
        state_.plugin.AuxNameFields = {"FGROUP"};
        state_.plugin.AuxCodeFields = {"FNUM"};
    }
    // Voucher 记-1 balances; 记-2 is 0.01 short on the credit side unless balanced is true.
    void Table(bool balanced) {
        Run::Table({{"FDATE", 'D', 8},
                    {"FGROUP", 'C', 10},
                    {"FNUM", 'N', 10},
                    {"FACCTID", 'C', 20},
                    {"FDEBIT", 'N', 14, 2},
                    {"FCREDIT", 'N', 14, 2},
                    {"FPREPARE", 'C', 8}},
                   {{{"20070131", G("记"), "1", "1001.01", "0.10", "", G("张三")}},
                    {{"20070131", G("记"), "1", "1002", "0.20", "", G("张三")}},
                    {{"20070131", G("记"), "1", "6602", "", "0.30", G("张三")}},
                    {{"20070131", G("记"), "2", "1001", "100.00", "", G("张三")}},
                    {{"20070131", G("记"), "2", "2202", "", balanced ? "100.00" : "99.99", G("张三")}}});
    }
    // Resets the log and builds a fresh Reader, so each run's texts and reads start clean. The
    // options are passed through.
    RunResult Go(const RunOptions& options) {
        log_ = test::RunLog{};
        Reader reader(source_);
        return ProcessRun(state_, source_, reader, out_, lines_, log_, options);
    }
};

TEST_F(CheckedRun, WritesOrRefusesAsTheQuestionAnswers) {
    Table(false);
    int asked = 0;
    RunOptions options;
    options.check = true;
    // Refuses the write. The counter shows the question was asked once per unbalanced run.
    options.writeUnbalanced = [&asked](const CheckReport& report) {
        ++asked;
        EXPECT_EQ(report.unbalanced.size(), 1u);
        return false;
    };
    RunResult r = Go(options);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.outcome, RunOutcome::Unbalanced);
    ExpectStatusMatchesOutcome(r, kTextUnbalancedNotWritten);
    EXPECT_TRUE(test::ListDir(out_).empty());
    ASSERT_TRUE(r.check.checked);
    EXPECT_EQ(r.check.vouchers, 2);
    ASSERT_EQ(r.check.unbalanced.size(), 1u);
    // 100.00 minus 99.99 gives 0.01 on voucher 2.
    EXPECT_EQ(r.check.unbalanced[0].Difference().ToExactText('.'), "0.01");
    EXPECT_EQ(lines_.Count(), 5);  // the converted lines stay for a later look

    // Returns true and raises the counter to 2, so the same unbalanced table is now written.
    options.writeUnbalanced = [&asked](const CheckReport&) { return ++asked > 0; };
    r = Go(options);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r.outcome, RunOutcome::Written);
    ExpectStatusMatchesOutcome(r, kTextProcessed);
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr.dat"});
    // The checking stage sits between the conversion and the saving.
    EXPECT_EQ(log_.processTexts, (std::vector<std::string>{std::string(kTextRenaming), std::string(kTextConverting),
                                                           std::string(kTextConvertSucceeded),
                                                           std::string(kTextConverted), std::string(kTextChecking),
                                                           std::string(kTextSaving), std::string(kTextProcessed)}));
}

TEST_F(CheckedRun, BalancedTableIsWrittenWithoutAQuestion) {
    Table(true);
    RunOptions options;
    options.check = true;
    // A balanced table must never reach the question, so any call fails the test.
    options.writeUnbalanced = [](const CheckReport&) -> bool {
        ADD_FAILURE() << "asked about a balanced table";
        return false;
    };
    const RunResult r = Go(options);
    EXPECT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_TRUE(r.check.checked);
    EXPECT_TRUE(r.check.Balanced());
    // Debit total: 0.10 + 0.20 + 100.00 = 100.30.
    EXPECT_EQ(r.check.debitTotal.ToText(2, '.'), "100.30");
}

TEST_F(CheckedRun, DryRunConvertsAndChecksButWritesNothing) {
    Table(false);
    test::WriteFile(out_ + "/pzdr.dat", "older");
    RunOptions options;
    options.check = true;
    // With write off, the run converts and checks but leaves the older file in place.
    options.write = false;
    const RunResult r = Go(options);
    EXPECT_EQ(r.outcome, RunOutcome::NotWritten);
    ExpectStatusMatchesOutcome(r, kTextNotWritten);
    EXPECT_EQ(Output(), "older");
    EXPECT_EQ(r.check.unbalanced.size(), 1u);

    // Without the check the run is the design's own: written, whatever the sums.
    const RunResult plain = Go(RunOptions{});
    EXPECT_EQ(plain.outcome, RunOutcome::Written);
    EXPECT_FALSE(plain.check.checked);
    // Without the check option, no checking text is shown at all.
    EXPECT_EQ(std::count(log_.processTexts.begin(), log_.processTexts.end(), std::string(kTextChecking)), 0);
}

}  // namespace
}  // namespace korvat
