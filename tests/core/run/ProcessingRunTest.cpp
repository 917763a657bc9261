// The processing run: stage and outcome texts, the import file's exact bytes, and what a failed run
// leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/conversion/ConversionTexts.h"
#include "core/datasource/DataSource.h"
#include "core/run/ProcessingRun.h"
#include "core/run/RunTexts.h"
#include "core/settings/Settings.h"
#include "core/text/CommaText.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::U;

struct RunLog : ConversionView {
    std::vector<std::string> processTexts;
    std::vector<std::string> statusTexts;
    void SetProcessText(std::string_view t) override { processTexts.emplace_back(t); }
    void SetStatusText(std::string_view t) override { statusTexts.emplace_back(t); }
};

std::vector<test::DbfField> Fields() {
    return {{"FGROUP", 'C', 10}, {"FNUM", 'N', 10}, {"FACCTID", 'C', 20}, {"FDEBIT", 'N', 14, 2}, {"FPREPARE", 'C', 8}};
}

std::vector<test::DbfRecord> Records() {
    return {{{G("记"), "1", "1001.01", "12.50", G("张三")}}, {{G("记"), "1", "2171.01", "", G("王五")}}};
}

class Run : public testing::Test {
  protected:
    void SetUp() override {
        out_ = dir_.File("out");
        ASSERT_EQ(::mkdir(out_.c_str(), 0700), 0);
        work_ = dir_.File("work");
        ASSERT_EQ(::mkdir(work_.c_str(), 0700), 0);
        state_.plugin.SourceVersion = "10.3";
        state_.plugin.SourceTable = "jckx.dbf";
        state_.plugin.TargetFileName = "pzdr.dat";
        for (const char* row :
             {"凭证字,x,0,FGROUP", "科目代码,x,0,FACCTID", "金额,x,1,FDEBIT", "制单,x,0,FPREPARE", "x,x,0,FNUM"})
            state_.plugin.FieldRows.Add(G(row));
        state_.plugin.FieldCount = 5;
        state_.plugin.SelectList = "FGROUP,FACCTID,FDEBIT,FPREPARE,FNUM";
        state_.plugin.AuxNameFields = {"FGROUP"};
        state_.plugin.AuxCodeFields = {"FNUM"};
    }
    void Table(const std::vector<test::DbfField>& fields, const std::vector<test::DbfRecord>& records) {
        test::WriteDbf(work_ + "/jckx.dbf", fields, records);
        source_.Connect(work_);
    }
    RunResult Go() {
        log_ = RunLog{};
        Reader reader(source_);
        return ProcessRun(state_, source_, reader, out_, lines_, log_);
    }
    std::string Output() const { return test::ReadFile(out_ + "/pzdr.dat"); }
    // After every run the status panel ends with the progress panel's last text.
    void ExpectStatusMatchesOutcome(const RunResult& r, std::string_view text) {
        EXPECT_EQ(r.outcomeText, text) << U(r.outcomeText);
        ASSERT_FALSE(log_.processTexts.empty());
        EXPECT_EQ(log_.processTexts.back(), text) << U(log_.processTexts.back());
        ASSERT_FALSE(log_.statusTexts.empty());
        EXPECT_EQ(log_.statusTexts.back(), text) << U(log_.statusTexts.back());
    }

    test::TempDir dir_;
    std::string out_;
    std::string work_;
    ProgramState state_{"/nonexistent/korvat.ini"};
    DataSource source_;
    TStringList lines_;
    RunLog log_;
};

TEST_F(Run, WritesTheImportFileWithCrLfAfterEveryLine) {
    Table(Fields(), Records());
    state_.operators.OldNames = {G("张三")};
    state_.operators.NewNames = {G("李四")};
    const RunResult r = Go();
    ASSERT_EQ(r.outcome, RunOutcome::Written) << r.detail;
    EXPECT_EQ(r.outputPath, out_ + "/pzdr.dat");
    EXPECT_EQ(Output(), G("记\t1001-01\t12.5\t李四\r\n记\t2171-01\t0\t王五\r\n"));
    EXPECT_EQ(log_.processTexts,
              (std::vector<std::string>{std::string(kTextRenaming), std::string(kTextConverting),
                                        std::string(kTextConvertSucceeded), std::string(kTextConverted),
                                        std::string(kTextSaving), std::string(kTextProcessed)}));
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

TEST_F(Run, TableWithoutRecordsGivesAnEmptyFile) {
    Table(Fields(), {});
    test::WriteFile(out_ + "/pzdr.dat", "older content\r\n");
    const RunResult r = Go();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_EQ(Output(), "");
    ExpectStatusMatchesOutcome(r, kTextProcessed);
}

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
    state_.plugin.FieldRows = {G("凭证字,x,0,FGROUP"), G("x,x,0,FNUM")};
    state_.plugin.FieldCount = 2;
    state_.plugin.SelectList = "FGROUP,FNUM";
    state_.operators.OldNames = {G("张三")};
    state_.operators.NewNames = {G("李四")};
    RunResult r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::RenameFailed);
    ExpectStatusMatchesOutcome(r, kTextRenameFailed);
    EXPECT_EQ(log_.processTexts,
              (std::vector<std::string>{std::string(kTextRenaming), std::string(kTextRenameFailed)}));
    EXPECT_TRUE(test::ListDir(out_).empty());

    // The same table passes this stage with an empty map.
    state_.operators = OperatorMap{};
    r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::Written) << r.detail;
    EXPECT_EQ(Output(), G("记\r\n"));
}

TEST_F(Run, ConversionFailureWritesNoFile) {
    Table(Fields(), Records());
    test::WriteFile(out_ + "/pzdr.dat", "older");
    state_.plugin.FieldRows = {G("凭证字,x,bad,FGROUP"), G("x,x,0,FNUM")};
    state_.plugin.FieldCount = 2;
    const RunResult r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::ConversionFailed);
    ExpectStatusMatchesOutcome(r, kTextConvertFailed);
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(Output(), "older");
}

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
        EXPECT_NE(r.detail.find(folder), std::string::npos) << r.detail;
        EXPECT_EQ(lines_.Count(), 0);
    }
    EXPECT_FALSE(test::Exists(dir_.File("no-such-folder")));
    // The working copy was not renamed: a run into a writable folder still finds 张三 to rename.
    out_ = writable;
    ASSERT_EQ(Go().outcome, RunOutcome::Written);
    EXPECT_EQ(Output(), G("记\t1001-01\t12.5\t李四\r\n记\t2171-01\t0\t王五\r\n"));
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr.dat"});  // the folder test left nothing
}

// Answers "stop" once the run has asked a given number of times.
struct CancellingLog : RunLog {
    int answerYesAfter = 0;
    int asked = 0;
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
        Reader reader(source_);
        const RunResult r = ProcessRun(state_, source_, reader, out_, lines_, log);
        EXPECT_EQ(r.outcome, RunOutcome::Cancelled);
        EXPECT_EQ(r.outcomeText, kTextRunCancelled) << U(r.outcomeText);
        EXPECT_EQ(log.statusTexts.back(), kTextRunCancelled);
        EXPECT_EQ(lines_.Count(), 0);
        EXPECT_TRUE(test::ListDir(out_).empty());
    }
    ASSERT_EQ(Go().outcome, RunOutcome::Written);
    EXPECT_EQ(lines_.Count(), 50);
}

TEST_F(Run, TargetFileNameThatLeavesTheFolderIsRefused) {
    Table(Fields(), Records());
    for (const char* name : {"", "../escape.dat", "sub/x.dat", "..", ".", "a..b.dat", "C:x.dat", "sub\\x.dat"}) {
        SCOPED_TRACE(name);
        state_.plugin.TargetFileName = name;
        const RunResult r = Go();
        EXPECT_EQ(r.outcome, RunOutcome::SaveFailed);
        ExpectStatusMatchesOutcome(r, kTextSaveFailed);
        EXPECT_TRUE(test::ListDir(out_).empty());
        EXPECT_FALSE(test::Exists(dir_.File("escape.dat")));
    }
}

TEST(TargetFileName, GbkTrailBackslashIsNoSeparator) {
    // 0x95 0x5C is one GBK character whose trail byte is a backslash.
    EXPECT_TRUE(IsSafeTargetFileName("\x95\x5C.dat"));
    EXPECT_TRUE(IsSafeTargetFileName(G("凭证导入.dat")));
    EXPECT_FALSE(IsSafeTargetFileName("a\\b.dat"));
    EXPECT_FALSE(IsSafeTargetFileName(std::string("pzdr.dat\0x", 10)));
}

TEST(ImportFilePath, JoinsFolderAndName) {
    EXPECT_EQ(ImportFilePath("/out", "pzdr.dat"), "/out/pzdr.dat");
    EXPECT_EQ(ImportFilePath("/out/", "pzdr.dat"), "/out/pzdr.dat");
    EXPECT_EQ(ImportFilePath("C:\\out\\", "pzdr.dat"), "C:\\out\\pzdr.dat");
    EXPECT_EQ(ImportFilePath("", "pzdr.dat"), "pzdr.dat");
}

// A write that fails half-way (the file-size limit cuts it short) leaves the older file exactly as it
// was and no temporary file beside it. Runs in a child process, which alone gets the limit.
TEST_F(Run, FailedWriteKeepsTheOlderFileAndLeavesNoTemporaryFile) {
    std::vector<test::DbfRecord> many;
    for (int i = 0; i < 2000; ++i) many.push_back({{G("记"), std::to_string(i), "1001.01", "1.5", G("张三")}});
    Table(Fields(), many);
    const std::string older = "older import file\r\n";
    test::WriteFile(out_ + "/pzdr.dat", older);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const RunResult r = Go();
        const bool ok = r.outcome == RunOutcome::SaveFailed && r.outcomeText == kTextSaveFailed &&
                        log_.statusTexts.back() == kTextSaveFailed;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Output(), older);
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr.dat"});

    // Without the limit the same run replaces the file.
    ASSERT_EQ(Go().outcome, RunOutcome::Written);
    EXPECT_GT(Output().size(), 4096u);
}

}  // namespace
}  // namespace korvat
