// Instance services on POSIX: the lock is a flock() on the lock file. A flock belongs to the open
// file description, so a second open of the same file conflicts even inside the same process
// (two windows of one test program behave as two programs), and the kernel drops it when the
// holder's process ends, however it ends.
#include "core/platform/Instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text/Errors.h"

namespace korvat::platform {
namespace {

class FlockHold : public InstanceLock {
  public:
    explicit FlockHold(int fd) : fd_(fd) {}
    ~FlockHold() override { ::close(fd_); }  // closing the last descriptor releases the flock

  private:
    int fd_;
};

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::unique_ptr<InstanceLock> HoldLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw EFCreateError("Cannot create file " + path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw EFCreateError("Cannot create file " + path);
    }
    return std::make_unique<FlockHold>(fd);
}

bool LockFileHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // releases the probe's own hold, if it got one
    return held;
}

std::string TempRoot() {
    const char* tmp = ::getenv("TMPDIR");
    return WithoutTrailingSeparators((tmp != nullptr && *tmp != '\0') ? tmp : "/tmp");
}

std::string MakeFolderIn(const std::string& parent, std::string_view prefix) {
    std::string pattern = WithoutTrailingSeparators(parent) + "/" + std::string(prefix) + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw EFCreateError("Cannot create file " + pattern);
    return std::string(buffer.data());
}

std::string CheckFolderWritable(const std::string& folder) {
    // Judged without creating anything there: the folder must exist and this process must be
    // allowed to add entries to it (access() also answers EROFS for a read-only mount).
    const std::string path = folder.empty() ? std::string(".") : folder;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
    if (::access(path.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

}  // namespace korvat::platform
