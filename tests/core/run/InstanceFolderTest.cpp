// Per-instance working folders: each instance its own, removed at its end; folders of instances
// that ended without removing them are removed by the next instance, those of live ones are not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/platform/Files.h"
#include "core/platform/Instance.h"
#include "core/run/InstanceFolder.h"
#include "core/text/Errors.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

TEST(InstanceFolder, EachInstanceHasItsOwnFolderRemovedAtItsEnd) {
    test::TempDir root;
    std::string first;
    {
        InstanceFolder a(root.Path());
        first = a.Path();
        ASSERT_EQ(first.back(), '/');
        ASSERT_TRUE(platform::IsDirectory(first));
        test::WriteFile(first + "voucher.dbf", "x");
        {
            // A second instance starting meanwhile leaves the first one's folder alone.
            InstanceFolder b(root.Path());
            EXPECT_NE(b.Path(), first);
            EXPECT_TRUE(platform::IsDirectory(b.Path()));
            EXPECT_TRUE(test::Exists(first + "voucher.dbf"));
        }
        EXPECT_EQ(test::ListDir(root.Path()).size(), 1u);
        EXPECT_TRUE(test::Exists(first + "voucher.dbf"));
    }
    EXPECT_TRUE(test::ListDir(root.Path()).empty());
}

TEST(InstanceFolder, FoldersOfEndedInstancesAreRemovedOthersStay) {
    test::TempDir root;
    const std::string prefix(kInstanceFolderPrefix);
    const std::string lockName(kInstanceLockName);
    // A crashed instance: its folder and lock file, held by no one.
    ASSERT_EQ(::mkdir((root.Path() + "/" + prefix + "crashed").c_str(), 0700), 0);
    test::WriteFile(root.Path() + "/" + prefix + "crashed/" + lockName, "");
    test::WriteFile(root.Path() + "/" + prefix + "crashed/voucher.dbf", "x");
    // An instance between making its folder and taking its lock; a folder of someone else.
    ASSERT_EQ(::mkdir((root.Path() + "/" + prefix + "starting").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root.Path() + "/other").c_str(), 0700), 0);
    test::WriteFile(root.Path() + "/other/" + lockName, "");

    // A live instance in another process: holds its lock until killed.
    const std::string live = platform::MakeFolderIn(root.Path(), prefix);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = platform::HoldLockFile(live + "/" + lockName);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(platform::LockFileHeld(live + "/" + lockName));

    EXPECT_EQ(RemoveAbandonedInstanceFolders(root.Path()), 1);
    EXPECT_FALSE(test::Exists(root.Path() + "/" + prefix + "crashed"));
    EXPECT_TRUE(platform::IsDirectory(root.Path() + "/" + prefix + "starting"));
    EXPECT_TRUE(platform::IsDirectory(root.Path() + "/other"));
    EXPECT_TRUE(platform::IsDirectory(live));

    // Killed, it removes nothing itself; the next instance's start removes its folder.
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(platform::LockFileHeld(live + "/" + lockName));
    {
        InstanceFolder next(root.Path());
        EXPECT_FALSE(test::Exists(live));
    }
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceFolder, ALockIsHeldOnceEvenInsideOneProcess) {
    test::TempDir root;
    const std::string path = root.File("a.lock");
    EXPECT_FALSE(platform::LockFileHeld(path));
    {
        auto lock = platform::HoldLockFile(path);
        EXPECT_TRUE(platform::LockFileHeld(path));
        EXPECT_THROW(platform::HoldLockFile(path), EFCreateError);
    }
    EXPECT_FALSE(platform::LockFileHeld(path));
    EXPECT_THROW(InstanceFolder(root.File("missing/parent")), EFCreateError);
}

TEST(CheckFolderWritable, AFolderIsTriedWithoutWritingIntoItOneThatCannotGivesTheReason) {
    test::TempDir root;
    EXPECT_EQ(platform::CheckFolderWritable(root.Path()), "");
    EXPECT_EQ(platform::CheckFolderWritable(root.Path() + "/"), "");
    EXPECT_TRUE(test::ListDir(root.Path()).empty());
    EXPECT_NE(platform::CheckFolderWritable(root.File("missing")), "");
    test::WriteFile(root.File("file"), "x");
    EXPECT_NE(platform::CheckFolderWritable(root.File("file")), "");
}

}  // namespace
}  // namespace korvat
