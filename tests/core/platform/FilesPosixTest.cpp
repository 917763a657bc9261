// File services where POSIX has more to say: permission bits, symbolic links, /proc, private folders.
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

// fs::status follows symbolic links, so for a link this reports the mode of the file it reaches;
// the mask keeps only the permission bits.
fs::perms PermsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST(WriteFileAtomic, KeepsTheModeOfTheReplacedFile) {
    test::TempDir dir;
    const std::string path = dir.File("settings.ini");
    test::WriteFile(path, "old");
    // Mode 0640 is set on the old file so that the check after the save shows the old mode was
    // carried over to the new content.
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
    // The link must still be a link afterwards: putting a regular file at its name would leave
    // real.ini holding "old".
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFile(real), "new");
}

TEST(WriteFileAtomic, LeavesAReadOnlyFileAlone) {
    // Root is not stopped by an owner-read-only mode, so the write could succeed and the test
    // would have nothing to check.
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    test::TempDir dir;
    const std::string path = dir.File("locked.dat");
    test::WriteFile(path, "old");
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_THROW(platform::WriteFileAtomic(path, "new"), EFCreateError);
    EXPECT_EQ(test::ReadFile(path), "old");
    // Besides the unchanged content, the listing shows the failed attempt left no temporary file
    // beside the original.
    EXPECT_EQ(test::ListDir(dir.Path()), Names{"locked.dat"});
}

TEST(CopyFileReplacing, CopiesFilesWhoseSizeTellsNothing) {
    // Files of pseudo file systems say they have 0 bytes; the kernel's own copy gives nothing for
    // them on some systems, so the copy must still read them the ordinary way.
    const std::string source = "/proc/self/cmdline";
    // The test needs a file that reports 0 bytes yet has content; without /proc, or where that
    // file reports a real size, there is nothing to check.
    if (!platform::FileExists(source) || platform::FileSize(source) != 0) GTEST_SKIP() << "no /proc here";
    test::TempDir dir;
    const std::string target = dir.File("cmdline.copy");
    // Both durability modes copy onto the same target, so the second pass also replaces the file
    // the first pass made.
    for (auto durability : {platform::CopyDurability::Flushed, platform::CopyDurability::Scratch}) {
        ASSERT_EQ(platform::CopyFileReplacing(source, target, durability), "");
        const std::string copied = test::ReadFile(target);
        // Comparing only with ReadWholeFile would pass if both sides came back empty; this line
        // makes sure bytes actually arrived.
        EXPECT_FALSE(copied.empty());
        EXPECT_EQ(copied, platform::ReadWholeFile(source));
    }
}

TEST(SameFile, FollowsSymbolicLinks) {
    test::TempDir dir;
    const std::string a = dir.File("a");
    test::WriteFile(a, "x");
    fs::create_symlink(a, dir.File("soft"));
    // A path and a link to it count as the same file, so SameFile compares what the link reaches,
    // not the link itself.
    EXPECT_TRUE(platform::SameFile(a, dir.File("soft")));
}

TEST(TempFolders, AreMadePrivate) {
    const std::string folder = platform::MakeTempFolder("korvat-test-");
    EXPECT_NE(folder.find("/korvat-test-"), std::string::npos);
    // owner_all is 0700: the folder gets no group or other bits at all.
    EXPECT_EQ(PermsOf(folder), fs::perms::owner_all);
    platform::RemoveTree(folder);
}

TEST(Files, ProgramPathIsTheProcessExecutable) {
    const std::string path = platform::ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(platform::FileExists(path));
    // /proc/self/exe is the kernel's link to the running executable, so this shows ProgramPath
    // names this binary and not merely some existing file.
    EXPECT_TRUE(platform::SameFile(path, "/proc/self/exe"));
}

// The kinds of non-regular node the save and read tests try; any kind MakeNode cannot create is
// printed as skipped.
constexpr test::NodeKind kNodeKinds[] = {test::NodeKind::Folder, test::NodeKind::Fifo, test::NodeKind::Socket,
                                         test::NodeKind::CharDevice};

// Every save replaces only a regular file: a folder, FIFO, socket or device node at the name, or
// behind a link (a chain of two) at the name, stays what it was, and nothing else appears.
TEST(Saves, NeverReplaceANodeThatIsNotARegularFile) {
    // Four kinds times three link depths give twelve cases, each in its own TempDir so leftovers
    // from one case cannot hide a fault in another.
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
            // link1 holds the relative target "node", resolved against the link's own folder,
            // while link2 holds link1's absolute path, so the chain mixes both forms.
            if (links >= 1) fs::create_symlink("node", dir.File("link1"));
            if (links >= 2) fs::create_symlink(dir.File("link1"), dir.File("link2"));
            // With 0 links the node itself is the name; with 1 or 2 it is link1 or link2, the
            // start of the chain.
            if (links >= 1) name = dir.File("link" + std::to_string(links));
            // The snapshot is taken after all setup, so the final comparison catches any temporary
            // file a refused save left behind.
            const Names before = test::ListDir(dir.Path());

            try {
                platform::WriteFileAtomic(name, "new");
                ADD_FAILURE() << "WriteFileAtomic replaced it";
            } catch (const EFCreateError& e) {
                // The message carries the name as given, here the link, not the node it resolves
                // to.
                EXPECT_EQ(std::string(e.what()), "Cannot create file " + name);
            }
            EXPECT_TRUE(test::IsNode(node, kind));
            const std::string reason = platform::CopyFileReplacing(dir.File("source.dbf"), name);
            EXPECT_NE(reason, "");
            // CopyFileReplacing reports failure by returning a non-empty reason rather than
            // throwing, and that reason must mention the name.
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
    // The old content is 10000 bytes, far longer than what is written later, so a save that wrote
    // over the start without truncating would leave trailing 'o's and fail the content check.
    test::WriteFile(real, std::string(10000, 'o'));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // "relative" holds a relative target and "chain" the absolute path of "relative", so the saves
    // below go through both forms and through a chain of two.
    fs::create_symlink("real/korvat.ini", dir.File("relative"));
    fs::create_symlink(dir.File("relative"), dir.File("chain"));
    // A link to a file that does not exist yet: the save makes that file.
    fs::create_symlink("real/new.dat", dir.File("dangling"));

    platform::WriteFileAtomic(dir.File("chain"), "written");
    EXPECT_EQ(test::ReadFile(real), "written");
    EXPECT_EQ(PermsOf(real), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    test::WriteFile(dir.File("source.dbf"), "copied");
    // A copy through a single relative link also lands in the real file.
    EXPECT_EQ(platform::CopyFileReplacing(dir.File("source.dbf"), dir.File("relative")), "");
    EXPECT_EQ(test::ReadFile(real), "copied");
    platform::WriteFileAtomic(dir.File("dangling"), "made");
    EXPECT_EQ(test::ReadFile(dir.File("real/new.dat")), "made");

    // None of the saves replaced a link with a regular file.
    for (const char* link : {"relative", "chain", "dangling"}) EXPECT_TRUE(fs::is_symlink(dir.File(link))) << link;
    // real/ holds exactly the old file and the one the dangling link asked for: no temporary file
    // stayed behind.
    EXPECT_EQ(test::ListDir(dir.File("real")), (Names{"korvat.ini", "new.dat"}));
}

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheBound) {
    test::TempDir dir;
    test::WriteFile(dir.File("plugin.pls"), std::string(1000, 'p'));
    // The bound is inclusive: a 1000-byte file read with a bound of 1000 comes back whole.
    EXPECT_EQ(platform::ReadRegularFile(dir.File("plugin.pls"), 1000), std::string(1000, 'p'));
    test::WriteFile(dir.File("empty"), "");
    // A bound of 0 still allows an empty file.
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
            // Every case uses a bound of 999, one byte under the size of plugin.pls.
            platform::ReadRegularFile(c.path, 999);
            ADD_FAILURE() << "read: " << c.path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + c.path + c.reason);
        }
    }
}

}  // namespace
}  // namespace korvat
