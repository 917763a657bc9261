// File services on every system: whole-file reads, atomic replacement, copies, removal, the program path.
#include <gtest/gtest.h>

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

// fs::status follows links, and the mask drops everything outside the permission bits, so results
// compare directly with fs::perms values.
fs::perms PermsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST(Files, ProgramPathNamesThisProgram) {
    const std::string path = platform::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform::FileExists(path));
    // The test binary's own name must appear in the path, so the result names this program and not
    // whatever started it.
    EXPECT_NE(path.find("test-core-platform"), std::string::npos) << path;
}

TEST(TempFolders, AreNewAndRemovedWhole) {
    const std::string folder = platform::MakeTempFolder("korvat-test-");
    ASSERT_TRUE(platform::IsDirectory(folder));
    EXPECT_NE(folder.find("korvat-test-"), std::string::npos);
    const std::string second = platform::MakeTempFolder("korvat-test-");
    // Two calls with the same prefix must give distinct folders.
    EXPECT_NE(second, folder);
    platform::RemoveTree(second);

    fs::create_directories(folder + "/a/b");
    test::WriteFile(folder + "/a/b/f", "x");
    platform::RemoveTree(folder);
    EXPECT_FALSE(fs::exists(folder));
    platform::RemoveTree(folder);  // a missing folder is no error
}

TEST(SameFile, ComparesTheFilesNotThePaths) {
    test::TempDir dir;
    const std::string a = dir.File("a");
    test::WriteFile(a, "x");
    test::WriteFile(dir.File("b"), "x");
    fs::create_hard_link(a, dir.File("hard"));
    EXPECT_TRUE(platform::SameFile(a, a));
    // "/./a" spells the same path differently and "hard" is a second name for the file; both
    // compare equal, while b, with identical bytes, does not.
    EXPECT_TRUE(platform::SameFile(a, dir.Path() + "/./a"));
    EXPECT_TRUE(platform::SameFile(a, dir.File("hard")));
    EXPECT_FALSE(platform::SameFile(a, dir.File("b")));
    EXPECT_FALSE(platform::SameFile(a, dir.File("missing")));
    // A missing path is not the same file even as itself, so SameFile needs both paths to exist.
    EXPECT_FALSE(platform::SameFile(dir.File("missing"), dir.File("missing")));
}

TEST(Files, ExistenceKindAndSize) {
    test::TempDir dir;
    const std::string file = dir.File("f.dbf");
    test::WriteFile(file, "12345");
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_FALSE(platform::IsDirectory(file));
    EXPECT_EQ(platform::FileSize(file), 5);
    // FileExists is false for a folder: it answers for files only.
    EXPECT_FALSE(platform::FileExists(dir.Path()));
    EXPECT_TRUE(platform::IsDirectory(dir.Path()));
    EXPECT_FALSE(platform::FileExists(dir.File("missing")));
    EXPECT_FALSE(platform::IsDirectory(dir.File("missing")));
    EXPECT_EQ(platform::FileSize(dir.File("missing")), -1);
}

TEST(Files, ReadWholeFileGivesEveryByteOrRaises) {
    test::TempDir dir;
    std::string bytes;
    // i * 7 cast to char steps through all 256 byte values, zero included, since 7 is odd.
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
    test::WriteFile(dir.File("big"), bytes);
    EXPECT_EQ(platform::ReadWholeFile(dir.File("big")), bytes);
    test::WriteFile(dir.File("empty"), "");
    EXPECT_EQ(platform::ReadWholeFile(dir.File("empty")), "");

    // A missing path and a folder both raise EFOpenError whose message is just the prefix and the
    // path.
    for (const std::string& bad : {dir.File("missing"), dir.Path()}) {
        try {
            platform::ReadWholeFile(bad);
            ADD_FAILURE() << "read: " << bad;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + bad);
        }
    }
}

TEST(WriteFileAtomic, CreatesAndReplacesWholeFiles) {
    test::TempDir dir;
    const std::string path = dir.File("out.dat");
    // The explicit length of 6 keeps the trailing NUL in the content, so the write must not stop
    // at the first zero byte.
    platform::WriteFileAtomic(path, std::string("first\0", 6));
    EXPECT_EQ(test::ReadFile(path), std::string("first\0", 6));
    EXPECT_EQ(PermsOf(path) & fs::perms::owner_write, fs::perms::owner_write);

    // The 5000-byte file is then replaced by 6 bytes and then by none, so each replacement must
    // truncate rather than write over the start.
    test::WriteFile(path, std::string(5000, 'x'));
    platform::WriteFileAtomic(path, "second");
    EXPECT_EQ(test::ReadFile(path), "second");
    platform::WriteFileAtomic(path, "");
    EXPECT_EQ(test::ReadFile(path), "");
    // Only the target remains: none of the three saves left a temporary file.
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"out.dat"});
}

TEST(WriteFileAtomic, FailureLeavesNoTraceAndKeepsTheOldFile) {
    test::TempDir dir;
    const std::string inMissingFolder = dir.File("missing/out.dat");
    try {
        platform::WriteFileAtomic(inMissingFolder, "x");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + inMissingFolder);
    }

    // A folder stands where the file should go; the folder and what is in it stay.
    const std::string folder = dir.File("out.dat");
    fs::create_directory(folder);
    test::WriteFile(folder + "/inside", "kept");
    // A folder at the name makes the save throw instead of replacing the folder.
    EXPECT_THROW(platform::WriteFileAtomic(folder, "x"), EFCreateError);
    EXPECT_EQ(test::ReadFile(folder + "/inside"), "kept");
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"out.dat"});
}

TEST(CopyFileReplacing, CopiesThroughATemporaryFile) {
    for (auto durability : {platform::CopyDurability::Flushed, platform::CopyDurability::Scratch}) {
        SCOPED_TRACE(durability == platform::CopyDurability::Flushed ? "flushed" : "scratch");
        test::TempDir dir;
        const std::string source = dir.File("source.dbf");
        const std::string target = dir.File("PZ.DBF");
        // 3 << 20 is 3 MiB; since 251 is prime, the pattern never repeats at a power-of-two
        // period, so a chunk copied to the wrong offset changes the comparison.
        std::string bytes(3 << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
        test::WriteFile(source, bytes);
        test::WriteFile(target, "an older, much longer copy that the new one must replace whole, not overwrite");
        // The source is read-only, so the target's owner-write bit below cannot have come from the
        // source's mode.
        fs::permissions(source, fs::perms::owner_read);

        EXPECT_EQ(platform::CopyFileReplacing(source, target, durability), "");
        EXPECT_EQ(test::ReadFile(target), bytes);
        // The copy is writable even when the source is not: it is the program's own working file.
        EXPECT_EQ(PermsOf(target) & fs::perms::owner_write, fs::perms::owner_write);
        // The listing shows no temporary file was left by the copy.
        EXPECT_EQ(test::ListDir(dir.Path()), (Names{"PZ.DBF", "source.dbf"}));

        // An empty source gives an empty copy.
        test::WriteFile(source + ".empty", "");
        // The target now holds 3 MiB, so an empty result shows the copy truncated it.
        EXPECT_EQ(platform::CopyFileReplacing(source + ".empty", target, durability), "");
        EXPECT_EQ(test::ReadFile(target), "");
    }
}

TEST(CopyFileReplacing, GivesTheReasonAndLeavesTheTargetAlone) {
    test::TempDir dir;
    const std::string target = dir.File("PZ.DBF");
    test::WriteFile(target, "old");

    // With a missing source, the reason names that source and the target keeps "old".
    const std::string reason = platform::CopyFileReplacing(dir.File("missing.dbf"), target);
    EXPECT_NE(reason.find("missing.dbf"), std::string::npos) << reason;
    EXPECT_EQ(test::ReadFile(target), "old");

    // A folder given as the source also fails and leaves the target as it was.
    EXPECT_NE(platform::CopyFileReplacing(dir.Path(), target), "");
    EXPECT_EQ(test::ReadFile(target), "old");

    test::WriteFile(dir.File("source.dbf"), "data");
    const std::string inMissingFolder = dir.File("missing/PZ.DBF");
    EXPECT_NE(platform::CopyFileReplacing(dir.File("source.dbf"), inMissingFolder), "");
    // A target in a missing folder fails, and nothing new appears in dir.
    EXPECT_EQ(test::ListDir(dir.Path()), (Names{"PZ.DBF", "source.dbf"}));
}

TEST(RemoveFile, ReportsWhetherAFileWasRemoved) {
    test::TempDir dir;
    test::WriteFile(dir.File("a"), "x");
    EXPECT_TRUE(platform::RemoveFile(dir.File("a")));
    EXPECT_FALSE(platform::FileExists(dir.File("a")));
    // Removing a file that is already gone returns false instead of throwing.
    EXPECT_FALSE(platform::RemoveFile(dir.File("a")));
}

TEST(TickCountMs, NeverGoesBack) {
    std::uint64_t previous = platform::TickCountMs();
    for (int i = 0; i < 1000; ++i) {
        std::uint64_t now = platform::TickCountMs();
        // Equal readings are allowed, since many calls can fall within one millisecond.
        EXPECT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
}  // namespace korvat
