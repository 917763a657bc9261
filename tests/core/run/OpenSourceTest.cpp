// Opening a source: the texts the open shows, and which working copy each outcome leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/datasource/DataSource.h"
#include "core/run/OpenSource.h"
#include "core/run/RunTexts.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::TempDir;

// Records every process and status text in the order shown, and answers every cancel question with
// the same fixed value.
struct OpenLog : ConversionView {
    std::vector<std::string> processTexts;
    std::vector<std::string> statusTexts;
    bool cancel = false;
    void SetProcessText(std::string_view t) override { processTexts.emplace_back(t); }
    void SetStatusText(std::string_view t) override { statusTexts.emplace_back(t); }
    bool CancelRequested() override { return cancel; }
};

class OpenSourceTest : public testing::Test {
  protected:
    // The working folder must exist, because OpenSource only receives its path from the lambda.
    // The table has three records, the second carrying the true flag, and an open counts two of
    // them.
    void SetUp() override {
        work_ = dir_.File("work");
        std::filesystem::create_directory(work_);
        // The working copy is named after this table name, not after the file chosen.
        state_.plugin.SourceTable = "jckx.dbf";
        test::WriteDbf(dir_.File("mine.dbf"), {{"FPREPARE", 'C', 8}}, {{{G("张三")}}, {{"b"}, true}, {{"c"}}});
    }
    // Clears the texts of any earlier open but keeps the cancel flag, so a test can set cancel
    // before calling.
    OpenResult Open(const std::string& chosen, bool count = true) {
        const bool cancel = log_.cancel;
        log_ = OpenLog{};
        log_.cancel = cancel;
        return OpenSource(
            state_, source_, chosen, [this] { return work_; }, log_, count);
    }

    TempDir dir_;
    std::string work_;
    ProgramState state_{""};
    DataSource source_;
    OpenLog log_;
};

TEST_F(OpenSourceTest, OpenedCountsTheRecordsAndHoldsTheCopy) {
    OpenResult opened = Open(dir_.File("mine.dbf"));
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
    EXPECT_EQ(opened.outcomeText, kTextOpened);
    EXPECT_EQ(opened.records, 2);
    EXPECT_TRUE(opened.detail.Empty());
    // The copy sits in the working folder under the plug-in's table name, whatever the chosen file
    // was called.
    EXPECT_EQ(opened.copy.Path(), JoinPath(work_, "jckx.dbf"));
    EXPECT_TRUE(source_.IsConnected());
    const std::vector<std::string> texts = {std::string(kTextOpening), std::string(kTextOpened)};
    EXPECT_EQ(log_.processTexts, texts);
    EXPECT_EQ(log_.statusTexts, texts);

    // Not counted when not asked.
    opened = Open(dir_.File("mine.dbf"), false);
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
    // -1 marks "not counted", and the copy is still made and held.
    EXPECT_EQ(opened.records, -1);
    EXPECT_TRUE(test::Exists(opened.copy.Path()));
}

// Each failure leaves the source disconnected and no copy. Where a file is to blame, the detail
// names it as a file name part.
TEST_F(OpenSourceTest, FailuresSayWhyAndKeepNoCopy) {
    test::WriteFile(dir_.File("damaged.dbf"), "not a table");
    struct Case {
        const char* name;
        std::string chosen;
        std::string table;
        bool damaged;
        std::string named;  // the file the reason names
    };
    const Case cases[] = {
        {"missing table", dir_.File("gone.dbf"), "jckx.dbf", false, dir_.File("gone.dbf")},
        {"damaged table", dir_.File("damaged.dbf"), "jckx.dbf", true, dir_.File("damaged.dbf")},
        {"table name leaving the folder", dir_.File("mine.dbf"), "../jckx.dbf", false, ""},
        {"the working copy itself", work_ + "/jckx.dbf", "jckx.dbf", false, work_ + "/jckx.dbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A table name that climbs out of the folder with ".." must fail, even though the chosen
        // file exists.
        state_.plugin.SourceTable = c.table;
        // The last case chooses the copy an earlier open made; it stays, and stays the earlier one's.
        OpenResult earlier;
        // The earlier open makes the working copy that this case then chooses as its source.
        if (c.chosen == work_ + "/jckx.dbf") earlier = Open(dir_.File("mine.dbf"));
        const OpenResult failed = Open(c.chosen);
        EXPECT_EQ(failed.outcome, OpenOutcome::Failed);
        EXPECT_EQ(failed.outcomeText, kTextOpenFailed);
        EXPECT_EQ(failed.damaged, c.damaged);
        EXPECT_TRUE(failed.copy.Empty());
        EXPECT_EQ(failed.records, -1);
        EXPECT_FALSE(source_.IsConnected());
        EXPECT_EQ(log_.statusTexts.back(), kTextOpenFailed);
        ASSERT_FALSE(failed.detail.Empty());
        if (!c.named.empty()) {
            // The chosen file is named as a file name part, never inside a text part.
            bool named = false;
            // Only parts that are not plain text count, so a name that appears only inside a
            // sentence does not pass.
            for (const MessagePart& part : failed.detail.Parts())
                named =
                    named || (part.kind != MessagePart::Kind::Text && part.bytes.find(c.named) != std::string::npos);
            EXPECT_TRUE(named) << failed.detail.Bytes();
        }
        // Without an earlier open the working folder must be empty. With one, the earlier copy is
        // left in place.
        if (earlier.copy.Empty())
            EXPECT_TRUE(test::ListDir(work_).empty());
        else
            EXPECT_TRUE(test::Exists(earlier.copy.Path()));
    }
}

TEST_F(OpenSourceTest, AFolderThatCannotBeMadeFailsTheOpen) {
    // The folder lambda throws, so the open fails with the error's own message as its detail.
    const OpenResult failed = OpenSource(
        state_, source_, dir_.File("mine.dbf"), []() -> std::string { throw EFCreateError("Cannot create file x"); },
        log_, true);
    EXPECT_EQ(failed.outcome, OpenOutcome::Failed);
    EXPECT_EQ(failed.detail.Bytes(), "Cannot create file x");
    EXPECT_EQ(log_.processTexts.front(), kTextOpening);  // the open was shown before the folder was asked for
}

// The cancel is set before Open, which keeps it across the log reset, so the open cancels at its
// first question.
TEST_F(OpenSourceTest, CancelledKeepsNoCopyAndLeavesTheSourceClosed) {
    log_.cancel = true;
    const OpenResult cancelled = Open(dir_.File("mine.dbf"));
    EXPECT_EQ(cancelled.outcome, OpenOutcome::Cancelled);
    EXPECT_EQ(cancelled.outcomeText, kTextOpenCancelled);
    EXPECT_EQ(log_.statusTexts.back(), kTextOpenCancelled);
    EXPECT_TRUE(cancelled.copy.Empty());
    EXPECT_FALSE(source_.IsConnected());
    EXPECT_TRUE(test::ListDir(work_).empty());
    // The chosen file itself is untouched; only the copy is dropped.
    EXPECT_TRUE(test::Exists(dir_.File("mine.dbf")));
}

}  // namespace
}  // namespace korvat
