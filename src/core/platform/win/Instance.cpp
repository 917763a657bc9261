// Instance services on Windows: the lock is the lock file held open without sharing. Any other
// open of it, in this process or another, fails with a sharing violation while the holder lives;
// Windows closes the handle when the holder's process ends, crash included.
#include "core/platform/Instance.h"

#include <windows.h>

#include <atomic>

#include "core/platform/win/ErrorText.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"

namespace korvat::platform {
namespace {

class HandleHold : public InstanceLock {
  public:
    explicit HandleHold(HANDLE handle) : handle_(handle) {}

  private:
    win::ScopedHandle handle_;
};

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1) {
        const std::size_t last = LastPathSeparator(path);
        // Only a separator that ends the path, and never the one after a drive ("C:\").
        if (last != path.size() - 1 || (path.size() == 3 && path[1] == ':')) break;
        path.pop_back();
    }
    return path;
}

}  // namespace

std::unique_ptr<InstanceLock> HoldLockFile(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw EFCreateError("Cannot create file " + path);
    return std::make_unique<HandleHold>(handle);
}

bool LockFileHeld(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string TempRoot() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length > MAX_PATH) return ".";
    return WithoutTrailingSeparator(std::string(buffer, length));
}

std::string MakeFolderIn(const std::string& parent, std::string_view prefix) {
    // A name from the process id, the tick count and a counter, tried until one is new.
    static std::atomic<unsigned> counter{0};
    const std::string stem = JoinPath(parent, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = stem + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(GetTickCount64() % 1000000) + "-" + std::to_string(++counter);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) return candidate;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw EFCreateError("Cannot create file " + stem);
}

std::string CheckFolderWritable(const std::string& folder) {
    // Judged without creating anything there: the folder exists, and it opens with the right to
    // add a file to it.
    const std::string path = folder.empty() ? std::string(".") : folder;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return win::LastErrorText();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return win::ErrorText(ERROR_DIRECTORY);
    HANDLE handle = CreateFileA(path.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return win::LastErrorText();
    CloseHandle(handle);
    return {};
}

}  // namespace korvat::platform
