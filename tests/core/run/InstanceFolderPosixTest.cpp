// InstanceFolder on POSIX: the lock of an instance killed in another process is released by the
// system, and the next instance's start removes its folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/platform/Files.h"
#include "core/platform/Instance.h"
#include "core/run/InstanceFolder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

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

}  // namespace
}  // namespace korvat
