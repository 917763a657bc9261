// Memory-mapped files and offset reads/writes on Windows (CreateFileMapping/MapViewOfFile,
// overlapped-offset ReadFile/WriteFile).
#include "core/platform/MappedFile.h"

#include <windows.h>

#include "core/platform/win/ErrorText.h"

namespace korvat::platform {
namespace {

using win::ScopedHandle;

// Every open here lets other handles read, write, delete or rename the file meanwhile, so neither
// a mapping nor an update blocks other users of it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Each 64-bit value joins a high and a low half: nFileSizeHigh 1 and nFileSizeLow 16 give
// 4294967312 bytes, and the file index halves form fileId the same way.
FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp stamp;
    stamp.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // FILETIME counts 100 ns steps.
    const std::int64_t ticks =
        (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    stamp.modifiedNs = ticks * 100;
    stamp.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return stamp;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Sets an OVERLAPPED's offset fields for a positioned read or write of a synchronous handle.
OVERLAPPED AtOffset(std::uint64_t offset) {
    // Offset 0x100000010 gives Offset 0x10 and OffsetHigh 1; the rest, hEvent included, stays
    // zero.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

bool ReadFileStamp(const std::string& path, FileStamp& stamp) {
    // Access 0 asks only for attributes, and FILE_FLAG_BACKUP_SEMANTICS lets folders open too, so
    // directories and unreadable files still get a stamp; on failure, stamp is left as it was.
    ScopedHandle file(
        CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) return false;
    stamp = StampOf(info);
    return true;
}

std::unique_ptr<MappedFile> MappedFile::Open(const std::string& path, std::string& error) {
    ScopedHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) {
        error = win::LastErrorText();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "not a regular file";
        return nullptr;
    }
    std::unique_ptr<MappedFile> mapped(new MappedFile());
    mapped->stamp_ = StampOf(info);
    mapped->size_ = static_cast<std::uint64_t>(mapped->stamp_.size);
    // An empty file gets no view, as Windows refuses to map zero bytes; data_ is not set, and the
    // destructor and ReleasePages test it for null.
    if (mapped->size_ > 0) {
        ScopedHandle mapping(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (!mapping.Valid()) {
            error = win::LastErrorText();
            return nullptr;
        }
        void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
        if (view == nullptr) {
            error = win::LastErrorText();
            return nullptr;
        }
        mapped->data_ = static_cast<const std::uint8_t*>(view);
    }
    return mapped;  // the view keeps the file and the mapping object
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
}

void MappedFile::AdviseSequential() const {
    // The file was opened with FILE_FLAG_SEQUENTIAL_SCAN; views have no further hint.
}

// The range is clamped to the file: size_ 100, offset 90 and length 50 release bytes 90 to 99
// only; an offset at or past the end does nothing.
void MappedFile::ReleasePages(std::uint64_t offset, std::uint64_t length) const {
    if (data_ == nullptr || offset >= size_) return;
    if (length > size_ - offset) length = size_ - offset;
    // Unlocking pages that are not locked removes them from the working set; the file still has them.
    VirtualUnlock(const_cast<std::uint8_t*>(data_) + offset, static_cast<SIZE_T>(length));
}

std::unique_ptr<RandomAccessFile> RandomAccessFile::OpenForUpdate(const std::string& path, std::string& error) {
    // Opened with full sharing, so a MappedFile or reader of the same file may stay open while
    // this handle writes.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = win::LastErrorText();
        return nullptr;
    }
    std::unique_ptr<RandomAccessFile> file(new RandomAccessFile());
    file->handle_ = reinterpret_cast<std::intptr_t>(h);
    return file;
}

RandomAccessFile::~RandomAccessFile() {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

bool RandomAccessFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length, std::string& error) {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
        // At most 1 << 30 bytes go to each call so the count fits a DWORD: a 3 GiB read takes at
        // least three calls, each at the offset moved on by what the last one read.
        const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
        OVERLAPPED at = AtOffset(offset);
        DWORD n = 0;
        if (!ReadFile(AsHandle(handle_), p, chunk, &n, &at)) {
            // A positioned read at or past the end fails with ERROR_HANDLE_EOF, and a read of zero
            // bytes means the same; both are reported as a short file.
            if (GetLastError() == ERROR_HANDLE_EOF) {
                error = "unexpected end of file";
            } else {
                error = win::LastErrorText();
            }
            return false;
        }
        if (n == 0) {
            error = "unexpected end of file";
            return false;
        }
        p += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool RandomAccessFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length, std::string& error) {
    const auto* p = static_cast<const char*>(buffer);
    while (length > 0) {
        const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
        OVERLAPPED at = AtOffset(offset);
        DWORD n = 0;
        // A zero-byte write counts as failure so the loop cannot spin; when Windows set no error
        // for it, the fixed text stands in for the system's.
        if (!WriteFile(AsHandle(handle_), p, chunk, &n, &at) || n == 0) {
            error = n == 0 && GetLastError() == ERROR_SUCCESS ? "nothing was written" : win::LastErrorText();
            return false;
        }
        p += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool RandomAccessFile::Sync(std::string& error) {
    // Pushes what earlier WriteAt calls left in the system cache out to the disk.
    if (!FlushFileBuffers(AsHandle(handle_))) {
        error = win::LastErrorText();
        return false;
    }
    return true;
}

}  // namespace korvat::platform
