// Files seen as memory (read-only mappings for fast table scans) and files written at offsets
// (in-place updates). One implementation per OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace korvat::platform {

// Size and modification time of a file, to notice that it changed behind our back.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::uint64_t fileId = 0;  // inode (or the OS's file index)
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// False (stamp untouched) when the file cannot be examined.
bool ReadFileStamp(const std::string& path, FileStamp& stamp);

// A whole file mapped read-only. The bytes stay valid until the object is destroyed. A file of
// zero bytes maps to Data() == nullptr and Size() == 0.
class MappedFile {
  public:
    // Maps path; nullptr with the OS's reason in error when it cannot be opened or mapped.
    static std::unique_ptr<MappedFile> Open(const std::string& path, std::string& error);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* Data() const { return data_; }
    std::uint64_t Size() const { return size_; }
    const FileStamp& Stamp() const { return stamp_; }

    // Tells the OS that the bytes will be read from the start to the end.
    void AdviseSequential() const;
    // Lets the OS drop the pages of [offset, offset + length) from this process's memory; they
    // are read again from the file if touched later. Keeps a long scan's memory flat.
    void ReleasePages(std::uint64_t offset, std::uint64_t length) const;

  private:
    MappedFile() = default;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    FileStamp stamp_;
};

// An existing file opened for reading and writing at offsets. Every call reports failure with
// false and the OS's reason in error.
class RandomAccessFile {
  public:
    static std::unique_ptr<RandomAccessFile> OpenForUpdate(const std::string& path, std::string& error);
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    // Reads exactly length bytes (a short read is a failure).
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length, std::string& error);
    // Writes exactly length bytes.
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length, std::string& error);
    // Flushes the file's data to the disk.
    bool Sync(std::string& error);

  private:
    RandomAccessFile() = default;
    std::intptr_t handle_ = -1;  // the file descriptor (POSIX) or the file's HANDLE (Windows)
};

}  // namespace korvat::platform
