// Operating-system services for one running instance of a program: a lock that lasts exactly as
// long as its holder lives (released by the OS when the process ends, crash included), the
// system's temporary folder, a new folder under a given parent, and a test that a folder takes new
// files.
// One implementation per OS (platform/posix, platform/win).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvat::platform {

// An exclusive hold on one lock file. Released when destroyed or when the holding process ends.
class InstanceLock {
  public:
    virtual ~InstanceLock() = default;
};

// Creates the lock file at path when missing and holds it exclusively. Raises EFCreateError
// "Cannot create file %s" when it cannot be created or another holder (in any process, this one
// included) already holds it.
std::unique_ptr<InstanceLock> HoldLockFile(const std::string& path);

// True when a live holder (any process, this one included) holds the lock file at path; false
// when the file is missing or nobody holds it.
bool LockFileHeld(const std::string& path);

// The system's folder for temporary files, without a trailing separator.
std::string TempRoot();

// A new private folder (owner only) inside parent, named prefix followed by a unique suffix.
// Raises EFCreateError "Cannot create file %s".
std::string MakeFolderIn(const std::string& parent, std::string_view prefix);

// Whether a new file can be created in folder, judged without creating anything there (the folder
// exists and the process may add entries to it). Returns an empty text when it can, otherwise the
// reason (the OS's error text).
std::string CheckFolderWritable(const std::string& folder);

}  // namespace korvat::platform
