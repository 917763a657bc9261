// File services: whole-file reads, atomic replacement, copies, identity, temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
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

TEST(Files, ProgramPathNamesThisProgram) {
    const std::string path = platform::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_TRUE(platform::SameFile(path, "/proc/self/exe"));
}

TEST(Files, ExistenceKindAndSize) {
    test::TempDir dir;
    const std::string file = dir.File("f.dbf");
    test::WriteFile(file, "12345");
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_FALSE(platform::IsDirectory(file));
    EXPECT_EQ(platform::FileSize(file), 5);
    EXPECT_FALSE(platform::FileExists(dir.Path()));
    EXPECT_TRUE(platform::IsDirectory(dir.Path()));
    EXPECT_FALSE(platform::FileExists(dir.File("missing")));
    EXPECT_FALSE(platform::IsDirectory(dir.File("missing")));
    EXPECT_EQ(platform::FileSize(dir.File("missing")), -1);
}

TEST(Files, ReadWholeFileGivesEveryByteOrRaises) {
    test::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
    test::WriteFile(dir.File("big"), bytes);
    EXPECT_EQ(platform::ReadWholeFile(dir.File("big")), bytes);
    test::WriteFile(dir.File("empty"), "");
    EXPECT_EQ(platform::ReadWholeFile(dir.File("empty")), "");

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
    platform::WriteFileAtomic(path, std::string("first\0", 6));
    EXPECT_EQ(test::ReadFile(path), std::string("first\0", 6));
    EXPECT_EQ(PermsOf(path) & fs::perms::owner_write, fs::perms::owner_write);

    test::WriteFile(path, std::string(5000, 'x'));
    platform::WriteFileAtomic(path, "second");
    EXPECT_EQ(test::ReadFile(path), "second");
    platform::WriteFileAtomic(path, "");
    EXPECT_EQ(test::ReadFile(path), "");
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"out.dat"});
}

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
    EXPECT_THROW(platform::WriteFileAtomic(folder, "x"), EFCreateError);
    EXPECT_EQ(test::ReadFile(folder + "/inside"), "kept");
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"out.dat"});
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

constexpr test::NodeKind kNodeKinds[] = {test::NodeKind::Folder, test::NodeKind::Fifo, test::NodeKind::Socket,
                                         test::NodeKind::CharDevice};

// Every save replaces only a regular file: a folder, FIFO, socket or device node at the name, or
// behind a link (a chain of two) at the name, stays what it was, and nothing else appears.
TEST(Saves, NeverReplaceANodeThatIsNotARegularFile) {
    for (test::NodeKind kind : kNodeKinds) {
        for (int links : {0, 1, 2}) {
            SCOPED_TRACE(std::string(test::NodeKindName(kind)) + " behind " + std::to_string(links) + " link(s)");
            test::TempDir dir;
            const std::string node = dir.File("node");
            std::string why;
            if (!test::MakeNode(node, kind, &why)) {
                std::cout << "skipped: " << why << "\n";
                continue;
            }
            test::WriteFile(dir.File("source.dbf"), "data");
            std::string name = node;
            if (links >= 1) fs::create_symlink("node", dir.File("link1"));
            if (links >= 2) fs::create_symlink(dir.File("link1"), dir.File("link2"));
            if (links >= 1) name = dir.File("link" + std::to_string(links));
            const Names before = test::ListDir(dir.Path());

            try {
                platform::WriteFileAtomic(name, "new");
                ADD_FAILURE() << "WriteFileAtomic replaced it";
            } catch (const EFCreateError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot create file " + name);
            }
            EXPECT_TRUE(test::IsNode(node, kind));
            const std::string reason = platform::CopyFileReplacing(dir.File("source.dbf"), name);
            EXPECT_NE(reason, "");
            EXPECT_NE(reason.find(name), std::string::npos) << reason;
            EXPECT_TRUE(test::IsNode(node, kind));
            EXPECT_EQ(test::ListDir(dir.Path()), before);
        }
    }
}

TEST(Saves, ThroughALinkReachTheRegularFileWithItsMode) {
    test::TempDir dir;
    fs::create_directory(dir.File("real"));
    const std::string real = dir.File("real/korvat.ini");
    test::WriteFile(real, std::string(10000, 'o'));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/korvat.ini", dir.File("relative"));
    fs::create_symlink(dir.File("relative"), dir.File("chain"));
    // A link to a file that does not exist yet: the save makes that file.
    fs::create_symlink("real/new.dat", dir.File("dangling"));

    platform::WriteFileAtomic(dir.File("chain"), "written");
    EXPECT_EQ(test::ReadFile(real), "written");
    EXPECT_EQ(PermsOf(real), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    test::WriteFile(dir.File("source.dbf"), "copied");
    EXPECT_EQ(platform::CopyFileReplacing(dir.File("source.dbf"), dir.File("relative")), "");
    EXPECT_EQ(test::ReadFile(real), "copied");
    platform::WriteFileAtomic(dir.File("dangling"), "made");
    EXPECT_EQ(test::ReadFile(dir.File("real/new.dat")), "made");

    for (const char* link : {"relative", "chain", "dangling"}) EXPECT_TRUE(fs::is_symlink(dir.File(link))) << link;
    EXPECT_EQ(test::ListDir(dir.File("real")), (Names{"korvat.ini", "new.dat"}));
}

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheBound) {
    test::TempDir dir;
    test::WriteFile(dir.File("plugin.pls"), std::string(1000, 'p'));
    EXPECT_EQ(platform::ReadRegularFile(dir.File("plugin.pls"), 1000), std::string(1000, 'p'));
    test::WriteFile(dir.File("empty"), "");
    EXPECT_EQ(platform::ReadRegularFile(dir.File("empty"), 0), "");
    fs::create_symlink("plugin.pls", dir.File("link"));
    EXPECT_EQ(platform::ReadRegularFile(dir.File("link"), 1000).size(), 1000u);

    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {dir.File("plugin.pls"), ": larger than 999 bytes"},
        {dir.File("missing"), ""},
    };
    for (test::NodeKind kind : kNodeKinds) {
        const std::string node = dir.File(std::string("node-") + test::NodeKindName(kind));
        std::string why;
        if (test::MakeNode(node, kind, &why))
            cases.push_back({node, ": not a regular file"});
        else
            std::cout << "skipped: " << why << "\n";
    }
    // A FIFO is refused at once, not waited on for a writer; a device node is not read at all.
    for (const Case& c : cases) {
        try {
            platform::ReadRegularFile(c.path, 999);
            ADD_FAILURE() << "read: " << c.path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + c.path + c.reason);
        }
    }
}

TEST(CopyFileReplacing, CopiesThroughATemporaryFile) {
    for (auto durability : {platform::CopyDurability::Flushed, platform::CopyDurability::Scratch}) {
        SCOPED_TRACE(durability == platform::CopyDurability::Flushed ? "flushed" : "scratch");
        test::TempDir dir;
        const std::string source = dir.File("source.dbf");
        const std::string target = dir.File("PZ.DBF");
        std::string bytes(3 << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
        test::WriteFile(source, bytes);
        test::WriteFile(target, "an older, much longer copy that the new one must replace whole, not overwrite");
        fs::permissions(source, fs::perms::owner_read);

        EXPECT_EQ(platform::CopyFileReplacing(source, target, durability), "");
        EXPECT_EQ(test::ReadFile(target), bytes);
        // The copy is writable even when the source is not: it is the program's own working file.
        EXPECT_EQ(PermsOf(target) & fs::perms::owner_write, fs::perms::owner_write);
        EXPECT_EQ(test::ListDir(dir.Path()), (Names{"PZ.DBF", "source.dbf"}));

        // An empty source gives an empty copy.
        test::WriteFile(source + ".empty", "");
        EXPECT_EQ(platform::CopyFileReplacing(source + ".empty", target, durability), "");
        EXPECT_EQ(test::ReadFile(target), "");
    }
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

TEST(CopyFileReplacing, GivesTheReasonAndLeavesTheTargetAlone) {
    test::TempDir dir;
    const std::string target = dir.File("PZ.DBF");
    test::WriteFile(target, "old");

    const std::string reason = platform::CopyFileReplacing(dir.File("missing.dbf"), target);
    EXPECT_NE(reason.find("missing.dbf"), std::string::npos) << reason;
    EXPECT_EQ(test::ReadFile(target), "old");

    EXPECT_NE(platform::CopyFileReplacing(dir.Path(), target), "");
    EXPECT_EQ(test::ReadFile(target), "old");

    test::WriteFile(dir.File("source.dbf"), "data");
    const std::string inMissingFolder = dir.File("missing/PZ.DBF");
    EXPECT_NE(platform::CopyFileReplacing(dir.File("source.dbf"), inMissingFolder), "");
    EXPECT_EQ(test::ListDir(dir.Path()), (Names{"PZ.DBF", "source.dbf"}));
}

TEST(SameFile, ComparesTheFilesNotThePaths) {
    test::TempDir dir;
    const std::string a = dir.File("a");
    test::WriteFile(a, "x");
    test::WriteFile(dir.File("b"), "x");
    fs::create_hard_link(a, dir.File("hard"));
    fs::create_symlink(a, dir.File("soft"));
    EXPECT_TRUE(platform::SameFile(a, a));
    EXPECT_TRUE(platform::SameFile(a, dir.Path() + "/./a"));
    EXPECT_TRUE(platform::SameFile(a, dir.File("hard")));
    EXPECT_TRUE(platform::SameFile(a, dir.File("soft")));
    EXPECT_FALSE(platform::SameFile(a, dir.File("b")));
    EXPECT_FALSE(platform::SameFile(a, dir.File("missing")));
    EXPECT_FALSE(platform::SameFile(dir.File("missing"), dir.File("missing")));
}

TEST(RemoveFile, ReportsWhetherAFileWasRemoved) {
    test::TempDir dir;
    test::WriteFile(dir.File("a"), "x");
    EXPECT_TRUE(platform::RemoveFile(dir.File("a")));
    EXPECT_FALSE(platform::FileExists(dir.File("a")));
    EXPECT_FALSE(platform::RemoveFile(dir.File("a")));
}

TEST(TempFolders, AreMadePrivateAndRemovedWhole) {
    const std::string folder = platform::MakeTempFolder("korvat-test-");
    ASSERT_TRUE(platform::IsDirectory(folder));
    EXPECT_NE(folder.find("/korvat-test-"), std::string::npos);
    EXPECT_EQ(PermsOf(folder), fs::perms::owner_all);
    const std::string second = platform::MakeTempFolder("korvat-test-");
    EXPECT_NE(second, folder);
    platform::RemoveTree(second);

    fs::create_directories(folder + "/a/b");
    test::WriteFile(folder + "/a/b/f", "x");
    platform::RemoveTree(folder);
    EXPECT_FALSE(fs::exists(folder));
    platform::RemoveTree(folder);  // a missing folder is no error
}

TEST(TickCountMs, NeverGoesBack) {
    std::uint64_t previous = platform::TickCountMs();
    for (int i = 0; i < 1000; ++i) {
        std::uint64_t now = platform::TickCountMs();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
}  // namespace korvat
