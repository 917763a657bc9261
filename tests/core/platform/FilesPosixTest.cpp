// File services where POSIX has more to say: permission bits, symbolic links, /proc, private folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/Files.h"
#include "core/text/Errors.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

fs::perms PermsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST(WriteFileAtomic, KeepsTheModeOfTheReplacedFile) {
    test::TempDir dir;
    const std::string path = dir.File("settings.ini");
    test::WriteFile(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    platform::WriteFileAtomic(path, "new");
    EXPECT_EQ(PermsOf(path), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WriteFileAtomic, ReplacesTheFileBehindASymbolicLink) {
    test::TempDir dir;
    const std::string real = dir.File("real.ini");
    const std::string link = dir.File("link.ini");
    test::WriteFile(real, "old");
    fs::create_symlink(real, link);
    platform::WriteFileAtomic(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFile(real), "new");
}

TEST(WriteFileAtomic, LeavesAReadOnlyFileAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    test::TempDir dir;
    const std::string path = dir.File("locked.dat");
    test::WriteFile(path, "old");
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_THROW(platform::WriteFileAtomic(path, "new"), EFCreateError);
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"locked.dat"});
}

TEST(CopyFileReplacing, CopiesFilesWhoseSizeTellsNothing) {
    // Files of pseudo file systems say they have 0 bytes; the kernel's own copy gives nothing for
    // them on some systems, so the copy must still read them the ordinary way.
    const std::string source = "/proc/self/cmdline";
    if (!platform::FileExists(source) || platform::FileSize(source) != 0) GTEST_SKIP() << "no /proc here";
    test::TempDir dir;
    const std::string target = dir.File("cmdline.copy");
    for (auto durability : {platform::CopyDurability::Flushed, platform::CopyDurability::Scratch}) {
        ASSERT_EQ(platform::CopyFileReplacing(source, target, durability), "");
        const std::string copied = test::ReadFile(target);
        EXPECT_FALSE(copied.empty());
        EXPECT_EQ(copied, platform::ReadWholeFile(source));
    }
}

TEST(SameFile, FollowsSymbolicLinks) {
    test::TempDir dir;
    const std::string a = dir.File("a");
    test::WriteFile(a, "x");
    fs::create_symlink(a, dir.File("soft"));
    EXPECT_TRUE(platform::SameFile(a, dir.File("soft")));
}

TEST(TempFolders, AreMadePrivate) {
    const std::string folder = platform::MakeTempFolder("korvat-test-");
    EXPECT_NE(folder.find("/korvat-test-"), std::string::npos);
    EXPECT_EQ(PermsOf(folder), fs::perms::owner_all);
    platform::RemoveTree(folder);
}

TEST(Files, ProgramPathIsTheProcessExecutable) {
    const std::string path = platform::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_TRUE(platform::SameFile(path, "/proc/self/exe"));
}

}  // namespace
}  // namespace korvat
