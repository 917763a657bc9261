// Memory-mapped files and offset reads/writes on POSIX systems (mmap, pread, pwrite).
#include "core/platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvat::platform {
namespace {

std::string ErrnoText() { return std::strerror(errno); }

// The modification time becomes one nanosecond count, so 5 s and 250 ns give 5000000250; together
// with the size and the inode number it tells whether a file has changed since an earlier stamp.
FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.fileId = static_cast<std::uint64_t>(st.st_ino);
    return stamp;
}

std::uint64_t PageSize() {
    // The page size is read from sysconf once, on the first call, and reused after that.
    static const std::uint64_t size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

bool ReadFileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    // When stat fails, false is returned and the caller's stamp is left as it was.
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = StampOf(st);
    return true;
}

// Each failure sets error (errno text, or "not a regular file") and returns null. The descriptor
// is closed on every path, and the stamp is taken from the same fstat that is used for the size.
std::unique_ptr<MappedFile> MappedFile::Open(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText();
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = ErrnoText();
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<MappedFile> file(new MappedFile());
    file->stamp_ = StampOf(st);
    file->size_ = static_cast<std::uint64_t>(st.st_size);
    // mmap refuses a zero length, so an empty file gets no mapping and keeps a size of 0.
    if (file->size_ > 0) {
        void* p = ::mmap(nullptr, file->size_, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            error = ErrnoText();
            ::close(fd);
            return nullptr;
        }
        file->data_ = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd);  // the mapping keeps the file
    return file;
}

MappedFile::~MappedFile() {
    // The whole mapping is unmapped with the same length it was mapped with.
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

void MappedFile::AdviseSequential() const {
    if (data_ != nullptr) ::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_SEQUENTIAL);
}

void MappedFile::ReleasePages(std::uint64_t offset, std::uint64_t length) const {
    if (data_ == nullptr || offset >= size_) return;
    // The length is clamped to the end of the file, which also keeps offset + length from
    // overflowing.
    if (length > size_ - offset) length = size_ - offset;
    // Only whole pages inside the range: round the start up and the end down.
    std::uint64_t page = PageSize();
    // With 4096-byte pages, offset 100 and length 10000, the range ends at 10100. The start rounds
    // up to 4096 and the end rounds down to 8192, so one page is released. With length 3000
    // instead, the end becomes 0 and nothing is released.
    std::uint64_t begin = (offset + page - 1) / page * page;
    std::uint64_t end = (offset + length) / page * page;
    if (end <= begin) return;
    // A read-only shared file mapping: dropping the pages loses nothing, the file still has them.
    ::madvise(const_cast<std::uint8_t*>(data_) + begin, end - begin, MADV_DONTNEED);
}

std::unique_ptr<RandomAccessFile> RandomAccessFile::OpenForUpdate(const std::string& path, std::string& error) {
    // The file must already exist, because there is no O_CREAT; it is opened for both reading and
    // writing.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText();
        return nullptr;
    }
    std::unique_ptr<RandomAccessFile> file(new RandomAccessFile());
    file->handle_ = fd;
    return file;
}

RandomAccessFile::~RandomAccessFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool RandomAccessFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length, std::string& error) {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
        // pread may return fewer bytes than asked for, so the loop goes on from the advanced
        // offset, and a call interrupted by a signal is retried.
        ssize_t n = ::pread(static_cast<int>(handle_), p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = ErrnoText();
            return false;
        }
        // A zero return means the file ended before length bytes were read.
        if (n == 0) {
            error = "unexpected end of file";
            return false;
        }
        p += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool RandomAccessFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length, std::string& error) {
    const auto* p = static_cast<const char*>(buffer);
    while (length > 0) {
        ssize_t n = ::pwrite(static_cast<int>(handle_), p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A zero return for a nonzero length is treated as failure, so the loop cannot spin
        // without making progress.
        if (n <= 0) {
            error = n < 0 ? ErrnoText() : "nothing was written";
            return false;
        }
        p += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool RandomAccessFile::Sync(std::string& error) {
    // fsync pushes the file's written data and metadata to the storage device before returning.
    if (::fsync(static_cast<int>(handle_)) != 0) {
        error = ErrnoText();
        return false;
    }
    return true;
}

}  // namespace korvat::platform
