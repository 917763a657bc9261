// InstanceFolder: a private working folder per running instance, and the removal of folders whose
// instance ended without removing them (a crash, a kill).
#include "core/run/InstanceFolder.h"

#include "core/platform/Files.h"
#include "core/platform/Instance.h"
#include "core/text/PathText.h"

namespace korvat {
namespace {

std::string ParentOrTemp(const std::string& parent) { return parent.empty() ? platform::TempRoot() : parent; }

}  // namespace

InstanceFolder::InstanceFolder(const std::string& parent) {
    const std::string base = ParentOrTemp(parent);
    // Cleanup runs before this instance's own folder exists, so it can only remove folders of
    // other, ended instances.
    RemoveAbandonedInstanceFolders(base);
    const std::string folder = platform::MakeFolderIn(base, kInstanceFolderPrefix);
    try {
        lock_ = platform::HoldLockFile(JoinPath(folder, kInstanceLockName));
    } catch (...) {
        platform::RemoveTree(folder);
        throw;
    }
    path_ = JoinPath(folder, "");
}

InstanceFolder::~InstanceFolder() {
    // On Windows the lock file is held open without sharing; releasing it first lets RemoveTree
    // delete it and then its folder.
    lock_.reset();
    platform::RemoveTree(path_);
}

int RemoveAbandonedInstanceFolders(const std::string& parent) {
    const std::string base = ParentOrTemp(parent);
    int removed = 0;
    for (const platform::FolderEntry& entry : platform::ListFolder(base)) {
        const std::string& name = entry.name;
        if (name.compare(0, kInstanceFolderPrefix.size(), kInstanceFolderPrefix) != 0) continue;
        const std::string folder = JoinPath(base, name);
        const std::string lockFile = JoinPath(folder, kInstanceLockName);
        if (!platform::IsDirectory(folder) || !platform::FileExists(lockFile)) continue;
        // A held lock means a live instance owns the folder; only folders whose lock file exists
        // and opens freely are removed.
        if (platform::LockFileHeld(lockFile)) continue;
        platform::RemoveTree(folder);
        ++removed;
    }
    return removed;
}

}  // namespace korvat
