// File services on POSIX systems: program path, whole-file reads, atomic replacement, copies, temp folders.
#include "core/platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/Instance.h"
#include "core/text/Errors.h"

namespace korvat::platform {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// The folder part of a path as mkstemp needs it ("." for a bare file name).
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Permission bits a file newly created with mode 0666 would get under the process umask. The umask
// is read from /proc so that it never has to be changed, not even for a moment.
mode_t NewFileMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes the folder entry of a rename; best effort.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Symbolic links at path are followed, so that the file they name is replaced and the links stay.
// A link whose target does not exist yet gives that target (the save creates it). Gives path
// itself when it is no link, or when the links go round in a loop (the save then fails).
std::string ResolveTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return current;
        std::string next(buffer.data(), static_cast<std::size_t>(n));
        if (next.empty()) return current;
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    return current;
}

// Why target cannot be replaced by a save (0 when it can): it must be missing or a regular file.
// Folders, devices, FIFOs and sockets keep their place whatever their permissions say.
int NotReplaceable(const std::string& target) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISLNK(st.st_mode)) return ELOOP;  // links that go round in a loop
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

std::string NotReplaceableText(int error) { return error == EINVAL ? "not a regular file" : ErrnoText(error); }

// A new temporary file beside target; fd < 0 and errno set on failure.
struct TempFile {
    std::string path;
    int fd = -1;
};

TempFile CreateTempBeside(const std::string& target) {
    TempFile temp;
    std::string pattern = FolderOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    temp.fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (temp.fd >= 0) temp.path.assign(buffer.data());
    return temp;
}

void Discard(TempFile& temp) {
    if (temp.fd >= 0) ::close(temp.fd);
    temp.fd = -1;
    ::unlink(temp.path.c_str());
}

// Why a copy of the contents failed: errno, and whether reading the source (or else writing) failed.
struct CopyFailure {
    int error = 0;
    bool reading = false;
};

// The read/write loop from the current positions of both files to the source's end.
CopyFailure CopyByReading(int in, int out) {
    std::vector<char> chunk(1 << 20);
    for (;;) {
        ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return {errno, true};
        }
        if (n == 0) return {};
        if (!WriteAll(out, chunk.data(), static_cast<std::size_t>(n))) return {errno, false};
    }
}

// Copies every byte of in (open at its start) to the empty file out. A clone first (the file
// system shares the blocks until either file changes), then a copy inside the kernel, then the
// read/write loop: each later way is taken only when the earlier one is not supported here and
// nothing was copied yet, so a real read or write error is always reported.
CopyFailure CopyContents(int in, int out) {
#ifdef __linux__
    if (::ioctl(out, FICLONE, in) == 0) return {};
    std::uint64_t copied = 0;
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
        // Nothing at all from a file that has bytes (some kernels do that for files of
        // pseudo file systems): read it the ordinary way.
        if (n == 0) {
            if (copied == 0) break;
            return {};
        }
        if (errno == EINTR) continue;
        const bool unsupported = errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL ||
                                 errno == EPERM || errno == ETXTBSY;
        if (copied == 0 && unsupported) break;
        // Which side failed is not told; a source that can no longer be read is the likelier.
        return {errno, errno != ENOSPC && errno != EFBIG && errno != EDQUOT};
    }
#endif
    return CopyByReading(in, out);
}
}  // namespace

bool BackslashSeparatesFolders() { return false; }

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t FileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::string ReadWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Cannot open file " + path);
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw EFOpenError("Cannot open file " + path);
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::string ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    // A file that cannot be opened or read gives the plain message, as ReadWholeFile does; the
    // refusals of this function name their reason after it.
    const std::string failure = "Cannot open file " + path;
    // O_NONBLOCK: opening a FIFO without a writer must not wait; it is refused right after.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0) {
        // A socket cannot even be opened; it is no regular file either.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw EFOpenError(failure + ": not a regular file");
        throw EFOpenError(failure);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFOpenError(failure + ": not a regular file");
    }
    const std::string tooLarge = failure + ": larger than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        throw EFOpenError(tooLarge);
    }
    // The size may change while the file is read: at most maxBytes + 1 bytes are ever taken.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const std::uint64_t room = maxBytes + 1 - bytes.size();
        ssize_t n = ::read(fd, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room)));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw EFOpenError(failure);
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {
            ::close(fd);
            throw EFOpenError(tooLarge);
        }
    }
    ::close(fd);
    return bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    const std::string target = ResolveTarget(path);
    if (NotReplaceable(target) != 0) throw EFCreateError("Cannot create file " + path);
    // A file its owner made read-only is not replaced behind their back (the rename would allow it).
    if (FileExists(target) && ::access(target.c_str(), W_OK) != 0) throw EFCreateError("Cannot create file " + path);

    TempFile temp = CreateTempBeside(target);
    if (temp.fd < 0) throw EFCreateError("Cannot create file " + path);

    // The new file keeps the permission bits of the file it replaces, or gets those of a new file.
    struct stat st;
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    ::fchmod(temp.fd, mode);

    if (!WriteAll(temp.fd, bytes.data(), bytes.size()) || ::fsync(temp.fd) != 0) {
        Discard(temp);
        throw EWriteError("Stream write error");
    }
    if (::close(temp.fd) != 0) {
        temp.fd = -1;
        Discard(temp);
        throw EWriteError("Stream write error");
    }
    temp.fd = -1;
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
        Discard(temp);
        throw EFCreateError("Cannot create file " + path);
    }
    SyncFolder(FolderOf(target));
}

std::string CopyFileReplacing(const std::string& source, const std::string& target, CopyDurability durability) {
    // Only a regular file is copied: a FIFO would make the open wait, a device never end.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return "Cannot open file " + source + ": " + ErrnoText(errno);
    struct stat st;
    int statError = ::fstat(in, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : (S_ISREG(st.st_mode) ? 0 : EINVAL));
    if (statError != 0) {
        ::close(in);
        return "Cannot open file " + source + ": " + NotReplaceableText(statError);
    }
    const std::string resolved = ResolveTarget(target);
    if (int error = NotReplaceable(resolved); error != 0) {
        ::close(in);
        return "Cannot create file " + target + ": " + NotReplaceableText(error);
    }
    TempFile temp = CreateTempBeside(resolved);
    if (temp.fd < 0) {
        int error = errno;
        ::close(in);
        return "Cannot create file " + target + ": " + ErrnoText(error);
    }
    // The copy is an ordinary new file of the user: writable, whatever the source's bits were.
    ::fchmod(temp.fd, NewFileMode());

    const CopyFailure failure = CopyContents(in, temp.fd);
    if (failure.error != 0) {
        ::close(in);
        Discard(temp);
        return (failure.reading ? "Cannot read file " + source : "Cannot write file " + target) + ": " +
               ErrnoText(failure.error);
    }
    ::close(in);
    const bool flush = durability == CopyDurability::Flushed;
    if ((flush && ::fsync(temp.fd) != 0) || ::close(temp.fd) != 0) {
        int error = errno;
        temp.fd = -1;
        Discard(temp);
        return "Cannot write file " + target + ": " + ErrnoText(error);
    }
    temp.fd = -1;
    if (::rename(temp.path.c_str(), resolved.c_str()) != 0) {
        int error = errno;
        Discard(temp);
        return "Cannot create file " + target + ": " + ErrnoText(error);
    }
    if (flush) SyncFolder(FolderOf(resolved));
    return std::string();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::vector<FolderEntry> ListFolder(const std::string& path) {
    // opendir and readdir, not std::filesystem: libstdc++'s directory_iterator allocates inside a
    // noexcept function, so running out of memory there would end the program instead of raising
    // std::bad_alloc. A folder that cannot be read lists as empty.
    std::vector<FolderEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
    if (!folder) return entries;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const bool regular = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        entries.push_back({name, regular});
    }
    return entries;
}

bool MakeFolders(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (IsDirectory(path)) return true;
    error = ec ? ec.message() : ErrnoText(ENOTDIR);
    return false;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string MakeTempFolder(std::string_view prefix) { return MakeFolderIn(TempRoot(), prefix); }

void RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

std::uint64_t TickCountMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace korvat::platform
