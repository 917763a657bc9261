// File services where Windows has more to say: read-only attributes, device names, GBK names whose
// trail byte is 0x5C, and the system's reason texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/Files.h"
#include "core/platform/MappedFile.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using Names = std::vector<std::string>;
using test::G;

// 乗 (0x81 0x5C) ends in a backslash byte; 表 (0xB1 0xED) does not.
const std::string kTrail5C = "\x81\x5C";

TEST(FilesWin, AReadOnlyFileIsNotReplaced) {
    test::TempDir dir;
    const std::string path = JoinPath(dir.Path(), "locked.dat");
    test::WriteFile(path, "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(platform::WriteFileAtomic(path, "new"), EFCreateError);
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"locked.dat"});
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FilesWin, ADeviceNameIsNeverReplaced) {
    for (const char* device : {"NUL", "CON"}) {
        SCOPED_TRACE(device);
        EXPECT_THROW(platform::WriteFileAtomic(device, "x"), EFCreateError);
    }
    test::TempDir dir;
    test::WriteFile(JoinPath(dir.Path(), "source.dbf"), "data");
    EXPECT_NE(platform::CopyFileReplacing(JoinPath(dir.Path(), "source.dbf"), "NUL"), "");
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"source.dbf"});
}

// Chinese names and names whose GBK trail byte is 0x5C, as folders and as files, through every
// file service: the byte 0x5C inside a character must never split the path.
TEST(FilesWin, ChineseAndTrail5CNamesWork) {
    test::TempDir dir;
    for (const std::string& folderName : {G("账套"), kTrail5C, G("凭证") + kTrail5C}) {
        SCOPED_TRACE(test::U(folderName));
        const std::string folder = JoinPath(dir.Path(), folderName);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        const std::string table = JoinPath(folder, kTrail5C + G("表.dbf"));
        const std::string copy = JoinPath(folder, G("副本") + kTrail5C);
        platform::WriteFileAtomic(table, "bytes of a table");
        EXPECT_TRUE(platform::FileExists(table));
        EXPECT_EQ(platform::FileSize(table), 16);
        EXPECT_EQ(platform::ReadWholeFile(table), "bytes of a table");
        EXPECT_EQ(platform::CopyFileReplacing(table, copy), "");
        EXPECT_EQ(platform::ReadWholeFile(copy), "bytes of a table");
        EXPECT_TRUE(platform::SameFile(table, table));
        EXPECT_FALSE(platform::SameFile(table, copy));
        std::string error;
        auto mapped = platform::MappedFile::Open(table, error);
        ASSERT_NE(mapped, nullptr) << error;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->Data()), mapped->Size()), "bytes of a table");
        mapped.reset();
        // Nothing but the two files: no temporary file was left, none went to a cut-off folder.
        EXPECT_EQ(test::ListDir(folder), (Names{kTrail5C + G("表.dbf"), G("副本") + kTrail5C}));  // by bytes
    }
    EXPECT_EQ(test::ListDir(dir.Path()).size(), 3u);
}

TEST(FilesWin, ReasonsAreTheSystemsTexts) {
    test::TempDir dir;
    const std::string missing = JoinPath(dir.Path(), "missing.dbf");
    const std::string reason = platform::CopyFileReplacing(missing, JoinPath(dir.Path(), "PZ.DBF"));
    // "Cannot open file <path>: " and then FormatMessage's text for ERROR_FILE_NOT_FOUND.
    char system[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0, system,
                   sizeof system, nullptr);
    std::string expected(system);
    while (!expected.empty() &&
           (expected.back() == '\n' || expected.back() == '\r' || expected.back() == '.' || expected.back() == ' '))
        expected.pop_back();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(reason, "Cannot open file " + missing + ": " + expected) << test::U(reason);

    std::string error;
    EXPECT_EQ(platform::MappedFile::Open(missing, error), nullptr);
    EXPECT_EQ(error, expected) << test::U(error);
}

TEST(FilesWin, ProgramPathIsTheModulesPath) {
    const std::string path = platform::ProgramPath();
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path[1], ':');
    EXPECT_NE(path.find("test-core-platform.exe"), std::string::npos) << path;
}

}  // namespace
}  // namespace korvat
