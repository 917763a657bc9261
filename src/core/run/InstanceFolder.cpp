// InstanceFolder: a private working folder per running instance, and the removal of folders whose
// instance ended without removing them (a crash, a kill).
#include "core/run/InstanceFolder.h"

#include "core/platform/Files.h"
#include "core/platform/Instance.h"

namespace korvat {
namespace {

std::string ParentOrTemp(const std::string& parent) { return parent.empty() ? platform::TempRoot() : parent; }

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace

InstanceFolder::InstanceFolder(const std::string& parent) {
    const std::string base = ParentOrTemp(parent);
    RemoveAbandonedInstanceFolders(base);
    const std::string folder = platform::MakeFolderIn(base, kInstanceFolderPrefix);
    try {
        lock_ = platform::HoldLockFile(Join(folder, kInstanceLockName));
    } catch (...) {
        platform::RemoveTree(folder);
        throw;
    }
    path_ = Join(folder, "");
}

InstanceFolder::~InstanceFolder() {
    lock_.reset();
    platform::RemoveTree(path_);
}

int RemoveAbandonedInstanceFolders(const std::string& parent) {
    const std::string base = ParentOrTemp(parent);
    int removed = 0;
    for (const std::string& name : platform::FolderEntries(base)) {
        if (name.compare(0, kInstanceFolderPrefix.size(), kInstanceFolderPrefix) != 0) continue;
        const std::string folder = Join(base, name);
        const std::string lockFile = Join(folder, kInstanceLockName);
        if (!platform::IsDirectory(folder) || !platform::FileExists(lockFile)) continue;
        if (platform::LockFileHeld(lockFile)) continue;
        platform::RemoveTree(folder);
        ++removed;
    }
    return removed;
}

}  // namespace korvat
