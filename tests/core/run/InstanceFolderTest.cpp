// Per-instance working folders: each instance its own, removed at its end; folders of instances
// that ended without removing them are removed by the next instance, those of live ones are not.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/platform/Files.h"
#include "core/platform/Instance.h"
#include "core/run/InstanceFolder.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

TEST(InstanceFolder, EachInstanceHasItsOwnFolderRemovedAtItsEnd) {
    test::TempDir root;
    std::string first;
    {
        InstanceFolder a(root.Path());
        first = a.Path();
        ASSERT_TRUE(IsPathSeparator(first, first.size() - 1));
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
    std::string error;
    const auto folder = [&](const std::string& name) {
        const std::string path = root.File(name);
        EXPECT_TRUE(platform::MakeFolders(path, error)) << error;
        return path;
    };
    // An instance that ended without removing its folder: the lock file, held by no one.
    const std::string crashed = folder(prefix + "crashed");
    test::WriteFile(JoinPath(crashed, lockName), "");
    test::WriteFile(JoinPath(crashed, "voucher.dbf"), "x");
    // An instance between making its folder and taking its lock; a folder of someone else.
    const std::string starting = folder(prefix + "starting");
    const std::string other = folder("other");
    test::WriteFile(JoinPath(other, lockName), "");
    // A live instance: holds its lock.
    const std::string live = platform::MakeFolderIn(root.Path(), prefix);
    auto lock = platform::HoldLockFile(JoinPath(live, lockName));

    EXPECT_EQ(RemoveAbandonedInstanceFolders(root.Path()), 1);
    EXPECT_FALSE(test::Exists(crashed));
    EXPECT_TRUE(platform::IsDirectory(starting));
    EXPECT_TRUE(platform::IsDirectory(other));
    EXPECT_TRUE(platform::IsDirectory(live));

    // Once its holder is gone, the next instance's start removes it.
    lock.reset();
    {
        InstanceFolder next(root.Path());
        EXPECT_FALSE(test::Exists(live));
    }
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
    EXPECT_EQ(platform::CheckFolderWritable(JoinPath(root.Path(), "")), "");
    EXPECT_TRUE(test::ListDir(root.Path()).empty());
    EXPECT_NE(platform::CheckFolderWritable(root.File("missing")), "");
    test::WriteFile(root.File("file"), "x");
    EXPECT_NE(platform::CheckFolderWritable(root.File("file")), "");
}

}  // namespace
}  // namespace korvat
