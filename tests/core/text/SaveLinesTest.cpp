// Lists and saving them: checked item access and CR LF files replaced in one step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/Errors.h"
#include "core/text/SaveLines.h"
#include "core/text/StringList.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;

// Indexes 0 to Count-1 are accepted. -1, 2 and 100 each raise EStringListError with the index in
// the message, and after Clear even index 0 does.
TEST(TStringList, GetChecksTheIndex) {
    TStringList list{"a", "b"};
    EXPECT_EQ(list.Get(0), "a");
    EXPECT_EQ(list.Get(1), "b");
    for (int index : {-1, 2, 100}) {
        try {
            list.Get(index);
            ADD_FAILURE() << "index " << index << " accepted";
        } catch (const EStringListError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    list.Clear();
    EXPECT_THROW(list.Get(0), EStringListError);
}

// Every item, the last one included, is followed by CR LF.
TEST(SaveLinesToFile, WritesEveryLineWithCrLf) {
    test::TempDir dir;
    const std::string path = dir.File("out.dat");
    SaveLinesToFile(TStringList{G("凭证\t1"), "b"}, path);
    EXPECT_EQ(test::ReadFile(path), G("凭证\t1") + "\r\nb\r\n");
}

// Items go out byte for byte: an inner LF stays bare, an empty item gives just CR LF, and an inner
// zero is kept. That makes 3+2, 2, and 2+2, for 11 bytes in all.
TEST(SaveLinesToFile, KeepsItemBytesAsTheyStand) {
    test::TempDir dir;
    const std::string path = dir.File("out.dat");
    SaveLinesToFile(TStringList{"a\nb", "", std::string("z\0", 2)}, path);
    EXPECT_EQ(test::ReadFile(path), std::string("a\nb\r\n\r\nz\0\r\n", 11));
}

// An empty list still leaves a zero-length file at the path.
TEST(SaveLinesToFile, EmptyListGivesAnEmptyFile) {
    test::TempDir dir;
    const std::string path = dir.File("out.dat");
    SaveLinesToFile(TStringList{}, path);
    EXPECT_TRUE(test::Exists(path));
    EXPECT_EQ(test::ReadFile(path), "");
}

// A shorter save leaves no tail of the 10000 old bytes.
TEST(SaveLinesToFile, ReplacesALongerFileWhole) {
    test::TempDir dir;
    const std::string path = dir.File("out.dat");
    test::WriteFile(path, std::string(10000, 'x'));
    SaveLinesToFile(TStringList{"short"}, path);
    EXPECT_EQ(test::ReadFile(path), "short\r\n");
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"out.dat"});  // no temporary left
}

// A save that cannot create its file raises EFCreateError, whose message is "Cannot create file "
// followed by the path.
TEST(SaveLinesToFile, FailureRaisesAndKeepsWhatWasThere) {
    test::TempDir dir;
    const std::string missingFolder = dir.File("no-such-folder/out.dat");
    try {
        SaveLinesToFile(TStringList{"a"}, missingFolder);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + missingFolder);
    }

    // A folder where the file should be: nothing is written and the folder stays.
    const std::string folder = dir.File("taken");
    test::WriteFile(dir.File("keep.txt"), "old");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // A folder at the target makes the save raise, and both the folder and the unrelated keep.txt
    // stay as they were.
    EXPECT_THROW(SaveLinesToFile(TStringList{"a"}, folder), EFCreateError);
    EXPECT_EQ(test::ListDir(dir.Path()), (std::vector<std::string>{"keep.txt", "taken"}));
    EXPECT_EQ(test::ReadFile(dir.File("keep.txt")), "old");
}

}  // namespace
}  // namespace korvat
