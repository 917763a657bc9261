// The processing run: stage and outcome texts, the import file's exact bytes, and what a failed run
// leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/text/PathText.h"

namespace korvat {
namespace {

using test::Fields;
using test::G;
using test::Records;
using test::Run;
using test::U;

TEST_F(Run, WritesTheImportFileWithCrLfAfterEveryLine) {
    Table(Fields(), Records());
    state_.operators.OldNames = {G("张三")};
    state_.operators.NewNames = {G("李四")};
    const RunResult r = Go();
    ASSERT_EQ(r.outcome, RunOutcome::Written) << r.detail;
    EXPECT_EQ(r.outputPath, JoinPath(out_, "pzdr.dat"));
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

TEST_F(Run, SaveIntoAMissingFolderFails) {
    Table(Fields(), Records());
    out_ = dir_.File("no-such-folder");
    const RunResult r = Go();
    EXPECT_EQ(r.outcome, RunOutcome::SaveFailed);
    ExpectStatusMatchesOutcome(r, kTextSaveFailed);
    EXPECT_FALSE(test::Exists(out_));
    EXPECT_EQ(lines_.Count(), 2);  // the converted lines stay
}

TEST_F(Run, TargetFileNameThatLeavesTheFolderIsRefused) {
    Table(Fields(), Records());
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

}  // namespace
}  // namespace korvat
