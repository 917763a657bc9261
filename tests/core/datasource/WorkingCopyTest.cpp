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
    std::string copy = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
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

TEST_F(WorkingCopyOpenTest, FolderEndingInASeparator) {
    EXPECT_EQ(OpenWorkingCopy(source, user.File("mine.dbf"), folder + "/", "jckx.dbf"), folder + "/jckx.dbf");
}

TEST_F(WorkingCopyOpenTest, OpeningAgainReplacesTheCopy) {
    std::string copy = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    Statement update(source);
    update.SetText("update jckx.dbf set fprepare = 'X'");
    update.Run();
    OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    EXPECT_EQ(test::ReadFile(copy), test::ReadFile(user.File("mine.dbf")));
}

TEST_F(WorkingCopyOpenTest, ChoosingTheWorkingCopyItselfIsRefused) {
    std::string copy = OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    std::string before = test::ReadFile(copy);
    EXPECT_THAT([&] { OpenWorkingCopy(source, copy, folder, "jckx.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("is the working copy itself")));
    EXPECT_FALSE(source.IsConnected());
    EXPECT_EQ(test::ReadFile(copy), before);

    // Also through another name for the same file.
    std::filesystem::create_hard_link(copy, user.File("link.dbf"));
    EXPECT_THROW(OpenWorkingCopy(source, user.File("link.dbf"), folder, "jckx.dbf"), EDataSourceError);
    EXPECT_EQ(test::ReadFile(copy), before);
}

TEST_F(WorkingCopyOpenTest, UnsafeTableNameIsRefusedAndNothingIsWritten) {
    for (const char* name : {"../mine.dbf", "", "sub/jckx.dbf", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { OpenWorkingCopy(source, user.File("mine.dbf"), folder, name); },
                    testing::ThrowsMessage<EDataSourceError>(HasSubstr("does not name a file inside")));
        EXPECT_FALSE(source.IsConnected());
    }
    EXPECT_TRUE(test::ListDir(folder).empty());
    EXPECT_EQ(test::ListDir(program.Path()), std::vector<std::string>{"prog"});
}

TEST_F(WorkingCopyOpenTest, CopyThatFailsIsAnErrorNotAnOpenOverAStaleCopy) {
    OpenWorkingCopy(source, user.File("mine.dbf"), folder, "jckx.dbf");
    EXPECT_THAT([&] { OpenWorkingCopy(source, user.File("gone.dbf"), folder, "jckx.dbf"); },
                testing::ThrowsMessage<EDataSourceError>(HasSubstr("gone.dbf")));
    EXPECT_FALSE(source.IsConnected());
}

TEST_F(WorkingCopyOpenTest, FolderThatDoesNotExistIsAnError) {
    EXPECT_THROW(OpenWorkingCopy(source, user.File("mine.dbf"), program.File("missing"), "jckx.dbf"), EDataSourceError);
    EXPECT_FALSE(source.IsConnected());
}

}  // namespace
}  // namespace korvat
