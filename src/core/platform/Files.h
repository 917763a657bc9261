// Operating-system file services used by the core. One implementation per OS (platform/posix, platform/win).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvat::platform {

// True where '\\' separates folders as '/' does (Windows); the rules of paths are in text/PathText.h.
bool BackslashSeparatesFolders();

// Full path of the running program file.
std::string ProgramPath();

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Size in bytes; -1 when the file cannot be examined.
std::int64_t FileSize(const std::string& path);

// The whole file; raises EFOpenError "Cannot open file %s" when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// The whole file when it is a regular file (links followed) of at most maxBytes bytes, checked
// before anything is read and again while reading (a file that grows is cut off at maxBytes + 1).
// A FIFO, device, socket or folder is never read and never waited for. Raises EFOpenError "Cannot
// open file %s" when the file cannot be opened or read, and the same followed by ": not a regular
// file" or ": larger than N bytes" for the refusals.
std::string ReadRegularFile(const std::string& path, std::uint64_t maxBytes);

// Every save (WriteFileAtomic, CopyFileReplacing) replaces only a regular file: symbolic links at
// the target are followed, and when the name then stands for a folder, device, FIFO or socket the
// save fails and nothing is changed (the node stays what it was). Through a link to a regular file
// the complete new content reaches the file the link names, with that file's permission bits kept,
// and the link stays; never a partial file. Both OS implementations keep this promise.

// Writes bytes to a new temporary file in the target's folder, flushes it to disk and renames it
// over path. On any failure the temporary file is removed, an existing file at path stays as it
// was, and EFCreateError "Cannot create file %s" (no temporary file, path is not a regular file or
// a file we may not write, or the rename failed) or EWriteError "Stream write error" (write or flush failed) is raised.
// The new file keeps the permission bits of the file it replaces.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// How far a copy is pushed to the disk before CopyFileReplacing returns.
enum class CopyDurability {
    Flushed,  // the file's data and its folder entry are on the disk (fsync)
    Scratch,  // left to the OS's own write-back: for a scratch file rebuilt whenever it is needed
};

// Copies source to target (replacing target) through a temporary file and a rename. Returns an
// empty text on success, otherwise the reason (with the OS's error text); a target that is not a
// regular file is left alone (see above). The copy gets the
// permission bits of a new file (writable by its owner), whatever the source's were. The bytes are
// shared with the source where the file system can (a clone), copied inside the OS where it can,
// and read and written otherwise; the result is the same every way.
std::string CopyFileReplacing(const std::string& source, const std::string& target,
                              CopyDurability durability = CopyDurability::Flushed);

// True when both paths name the same existing file (same device and inode), links followed.
bool SameFile(const std::string& a, const std::string& b);

// One entry of a folder: its name as the file functions take it, and whether it is a regular file
// (links followed).
struct FolderEntry {
    std::string name;
    bool regularFile = false;
};
// The entries of a folder without "." and "..", in no particular order; empty when it cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& path);

// Makes the folder and the folders above it that are missing. True when the folder exists
// afterwards; otherwise false with the OS's reason in error.
bool MakeFolders(const std::string& path, std::string& error);

// Removes a file; false when it did not exist or could not be removed.
bool RemoveFile(const std::string& path);

// A new private folder (mode 0700) under the system's temporary folder; raises EFCreateError.
std::string MakeTempFolder(std::string_view prefix);
// Removes a folder and everything in it; errors are ignored.
void RemoveTree(const std::string& path);

// Milliseconds from a steady clock, for elapsed-time figures.
std::uint64_t TickCountMs();

}  // namespace korvat::platform
