// InstanceFolder: the private working folder of one running program instance. The working copy
// lives there, so two windows never read, rename or delete each other's copy.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvat {

namespace platform {
class InstanceLock;
}

// Folders are named kInstanceFolderPrefix + a unique suffix and hold the lock file
// kInstanceLockName, held for as long as the instance runs.
inline constexpr std::string_view kInstanceFolderPrefix = "korvat-work-";
inline constexpr std::string_view kInstanceLockName = ".instance.lock";

class InstanceFolder {
  public:
    // First removes what crashed instances left under parent (RemoveAbandonedInstanceFolders),
    // then makes a new folder there and holds its lock. parent empty: the system's temporary
    // folder. Raises EFCreateError when the folder or its lock cannot be made.
    explicit InstanceFolder(const std::string& parent = {});
    // Releases the lock and removes the folder with everything in it.
    ~InstanceFolder();
    InstanceFolder(const InstanceFolder&) = delete;
    InstanceFolder& operator=(const InstanceFolder&) = delete;

    // The folder's path, ending in a separator.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::unique_ptr<platform::InstanceLock> lock_;
};

// Removes every folder under parent named with kInstanceFolderPrefix whose lock file exists and is
// held by no running instance. A folder without a lock file is left alone: its instance may be
// between making the folder and taking the lock. Returns how many folders were removed.
int RemoveAbandonedInstanceFolders(const std::string& parent);

}  // namespace korvat
