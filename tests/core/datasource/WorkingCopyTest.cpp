// The working copy: the copy in the folder, and the cases that must be refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/datasource/DataSource.h"
#include "core/datasource/WorkingCopy.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::TempDir;
using ::testing::HasSubstr;

class WorkingCopyOpenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The copy folder is a subfolder of program, so the test on refused names can check that
        // nothing lands in its parent either.
        folder = program.File("prog");
        std::filesystem::create_directory(folder);
        test::WriteDbf(user.File("mine.dbf"), {{"FPREPARE", 'C', 8}}, {{{G("张三")}}});
    }
    TempDir program;
    TempDir user;
    std::string folder;
    DataSource source;
};

TEST_F(WorkingCopyOpenTest, CopiesUnderTheTableNameAndConnects) {
    std::string original = test::ReadFile(user.File("mine.dbf"));
    // The user's file is copied into the folder under the table name, and the source is connected
    // to that folder.
    const WorkingCopy working = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    const std::string& copy = working.Path();
    EXPECT_EQ(copy, JoinPath(folder, "jckx.dbf"));
    EXPECT_EQ(test::ReadFile(copy), original);
    EXPECT_TRUE(source.IsConnected());
    EXPECT_FALSE(source.DurableWrites());  // the copy is scratch: its changes need not reach the disk

    Statement update(source);
    update.SetText("update jckx.dbf set fprepare = 'X'");
    EXPECT_EQ(update.Run(), 1);
    EXPECT_EQ(test::ReadFile(user.File("mine.dbf")), original);  // the user's file is never written
    EXPECT_NE(test::ReadFile(copy), original);
}

TEST_F(WorkingCopyOpenTest, RecordCountLeavesDeletedRecordsOut) {
    test::WriteDbf(user.File("three.dbf"), {{"FPREPARE", 'C', 8}}, {{{"a"}}, {{"b"}, true}, {{"c"}}});
    const WorkingCopy working = OpenWorkingCopy(source, user.File("three.dbf"), folder, "jckx.dbf");
    // Three records were written and one is deleted, so 2. An unknown table throws instead of
    // giving zero.
    EXPECT_EQ(CountTableRecords(source, "jckx.dbf"), 2);
    EXPECT_THROW(CountTableRecords(source, "missing.dbf"), EDataSourceError);
}

TEST_F(WorkingCopyOpenTest, FolderEndingInASeparator) {
    // A trailing separator is not doubled in the copy's path.
    EXPECT_EQ(OpenWorkingCopy(source, user.File("mine.dbf"), folder + "/", "jckx.dbf").Path(), folder + "/jckx.dbf");
}

TEST_F(WorkingCopyOpenTest, OpeningAgainReplacesTheCopy) {
    WorkingCopy working = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    const std::string copy = working.Path();
    Statement update(source);
    update.SetText("update jckx.dbf set fprepare = 'X'");
    update.Run();
    // The copy made anew under the same name takes the place of the old one, which must not take
    // the new file with it.
    working = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    EXPECT_EQ(working.Path(), copy);
    // The new copy holds the user's original bytes, not the ones the update wrote to the old copy.
    EXPECT_EQ(test::ReadFile(copy), test::ReadFile(user.File("mine.dbf")));
}

TEST_F(WorkingCopyOpenTest, TheCopyGoesWithItsObject) {
    std::string copy;
    {
        const WorkingCopy working = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
        copy = working.Path();
        EXPECT_TRUE(test::Exists(copy));
        // Disconnecting first lets the object's destructor delete a file that nothing holds.
        source.Disconnect();
    }
    EXPECT_FALSE(test::Exists(copy));
    EXPECT_TRUE(test::Exists(user.File("mine.dbf")));

    // One moved on owns the file alone; a copy under another table name replaces the one held.
    WorkingCopy first = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    WorkingCopy moved(std::move(first));
    EXPECT_TRUE(first.Empty());
    // The moved-from object is empty, and Remove on it leaves the file the other object now owns.
    first.Remove();
    EXPECT_TRUE(test::Exists(moved.Path()));
    // Assigning a copy under another table name deletes the file held before, so only other.dbf
    // remains.
    moved = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "other.dbf");
    EXPECT_EQ(test::ListDir(folder), std::vector<std::string>{"other.dbf"});
    moved.Remove();
    EXPECT_TRUE(test::ListDir(folder).empty());
}

TEST_F(WorkingCopyOpenTest, ChoosingTheWorkingCopyItselfIsRefused) {
    const WorkingCopy working = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    const std::string& copy = working.Path();
    std::string before = test::ReadFile(copy);
    EXPECT_THAT([&] { (void)OpenWorkingCopy(source, copy, folder, "jckx.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("is the working copy itself")));
    // A refused open also leaves the source disconnected, and the copy keeps its bytes.
    EXPECT_FALSE(source.IsConnected());
    EXPECT_EQ(test::ReadFile(copy), before);

    // Also through another name for the same file.
    std::filesystem::create_hard_link(copy, user.File("link.dbf"));
    // The hard link has a different path but is the same file, so the check compares files, not
    // path text.
    EXPECT_THROW((void)OpenWorkingCopy(source, user.File("link.dbf"), folder, "jckx.dbf"), EDataSourceError);
    EXPECT_EQ(test::ReadFile(copy), before);
}

TEST_F(WorkingCopyOpenTest, UnsafeTableNameIsRefusedAndNothingIsWritten) {
    // Parent references, an empty name and a subfolder are all refused before anything is copied.
    for (const char* name : {"../mine.dbf", "", "sub/jckx.dbf", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { (void)OpenWorkingCopy(source, user.File("mine.dbf"), folder, name); },
                    testing::ThrowsMessage<EDataSourceError>(HasSubstr("does not name a file inside")));
        EXPECT_FALSE(source.IsConnected());
    }
    EXPECT_TRUE(test::ListDir(folder).empty());
    // Nothing was created either in the folder or beside it in the program folder.
    EXPECT_EQ(test::ListDir(program.Path()), std::vector<std::string>{"prog"});
}

TEST_F(WorkingCopyOpenTest, CopyThatFailsIsAnErrorNotAnOpenOverAStaleCopy) {
    const WorkingCopy working = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    EXPECT_THAT([&] { (void)OpenWorkingCopy(source, user.File("gone.dbf"), folder, "jckx.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("gone.dbf")));
    // The source is left disconnected rather than connected to the copy made earlier.
    EXPECT_FALSE(source.IsConnected());
}

TEST_F(WorkingCopyOpenTest, FolderThatDoesNotExistIsAnError) {
    // Opening fails when the folder is missing, and the source is left disconnected.
    EXPECT_THROW((void)OpenWorkingCopy(source, user.File("mine.dbf"), program.File("missing"), "jckx.dbf"),
                 EDataSourceError);
    EXPECT_FALSE(source.IsConnected());
}

}  // namespace
}  // namespace korvat
