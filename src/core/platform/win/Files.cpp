// File services on Windows: program path, whole-file reads, atomic replacement, copies, temp folders.
// Paths are bytes in the ANSI code page and go to the ANSI ("A") functions as they are.
#include "core/platform/Files.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/platform/Instance.h"
#include "core/platform/win/ErrorText.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"

namespace korvat::platform {
namespace {

using win::ErrorText;
using win::ScopedHandle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What stands at a path, links followed.
struct Found {
    bool exists = false;
    bool directory = false;
    bool readOnly = false;
    bool regular = false;   // a file on a disk (not a device, pipe or console)
    std::string finalPath;  // the file a link at the path names, or the path itself
};

// "\\?\C:\x" and "\\?\UNC\server\x" as GetFinalPathNameByHandleA gives them, back to "C:\x" and
// "\\server\x".
std::string WithoutLongPrefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
        // Drop "\\?\UN" and turn the "C" into the second backslash of "\\server\x".
        path.erase(0, 6);
        path[0] = '\\';
        return path;
    }
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

Found Examine(const std::string& path) {
    Found found;
    found.finalPath = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A device name ("NUL", "COM1") has no attributes but opens: it is there, and no file.
        ScopedHandle device(CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        if (device.Valid() && GetFileType(device.Get()) != FILE_TYPE_DISK) found.exists = true;
        return found;
    }
    found.exists = true;
    // Open what the path names (links followed, folders too) to learn its kind and its final name.
    ScopedHandle file(
        CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) {
        found.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        found.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        found.regular = !found.directory;
        return found;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file.Get(), &info)) {
        found.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        found.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
    found.regular = !found.directory && GetFileType(file.Get()) == FILE_TYPE_DISK;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        char buffer[MAX_PATH * 4];
        const DWORD n = GetFinalPathNameByHandleA(file.Get(), buffer, sizeof buffer, FILE_NAME_NORMALIZED);
        if (n > 0 && n < sizeof buffer) found.finalPath = WithoutLongPrefix(std::string(buffer, n));
    }
    return found;
}

// A new empty temporary file beside target (GetTempFileNameA makes it), opened for writing.
struct TempFile {
    std::string path;
    ScopedHandle handle;
};

bool CreateTempBeside(const std::string& target, TempFile& temp, DWORD& error) {
    const std::string folder = SplitPath(target, PathSyntax::Windows).folder;
    char name[MAX_PATH + 16];
    if (GetTempFileNameA(folder.c_str(), "kvt", 0, name) == 0) {
        error = GetLastError();
        return false;
    }
    temp.path = name;
    HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        DeleteFileA(name);
        return false;
    }
    temp.handle.Reset(h);
    return true;
}

void Discard(TempFile& temp) {
    temp.handle.Close();
    if (!temp.path.empty()) DeleteFileA(temp.path.c_str());
}

bool WriteAll(HANDLE h, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool MoveOver(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace

bool BackslashSeparatesFolders() { return true; }

std::string ProgramPath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string ReadWholeFile(const std::string& path) {
    ScopedHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) throw EFOpenError("Cannot open file " + path);
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileType(file.Get()) == FILE_TYPE_DISK && GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &n, nullptr)) {
            // A pipe whose writer is gone ends like a file.
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            throw EFOpenError("Cannot open file " + path);
        }
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    return bytes;
}

std::string ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    // A file that cannot be opened or read gives the plain message, as ReadWholeFile does; the
    // refusals name their reason after it.
    const std::string failure = "Cannot open file " + path;
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is refused as no regular file.
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) throw EFOpenError(failure);
    BY_HANDLE_FILE_INFORMATION info{};
    // A pipe, console or device (NUL, COM1) is no file on a disk and is never read.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw EFOpenError(failure + ": not a regular file");
    const std::string tooLarge = failure + ": larger than " + std::to_string(maxBytes) + " bytes";
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) throw EFOpenError(failure);
    if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) throw EFOpenError(tooLarge);
    // The size may change while the file is read: at most maxBytes + 1 bytes are ever taken.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[65536];
    for (;;) {
        const std::uint64_t room = maxBytes + 1 - bytes.size();
        const DWORD want = room < sizeof chunk ? static_cast<DWORD>(room) : static_cast<DWORD>(sizeof chunk);
        DWORD n = 0;
        if (!ReadFile(file.Get(), chunk, want, &n, nullptr)) throw EFOpenError(failure);
        if (n == 0) break;
        bytes.append(chunk, n);
        if (bytes.size() > maxBytes) throw EFOpenError(tooLarge);
    }
    return bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    const Found found = Examine(path);
    // Only a regular file is replaced: a folder, a device or a file its owner made read-only stays.
    if (found.exists && (!found.regular || found.readOnly)) throw EFCreateError("Cannot create file " + path);
    const std::string& target = found.finalPath;

    TempFile temp;
    DWORD error = 0;
    if (!CreateTempBeside(target, temp, error)) throw EFCreateError("Cannot create file " + path);
    if (!WriteAll(temp.handle.Get(), bytes.data(), bytes.size()) || !FlushFileBuffers(temp.handle.Get())) {
        Discard(temp);
        throw EWriteError("Stream write error");
    }
    if (!temp.handle.Close()) {
        Discard(temp);
        throw EWriteError("Stream write error");
    }
    if (!MoveOver(temp.path, target)) {
        Discard(temp);
        throw EFCreateError("Cannot create file " + path);
    }
}

std::string CopyFileReplacing(const std::string& source, const std::string& target, CopyDurability durability) {
    ScopedHandle in(CreateFileA(source.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Valid()) return "Cannot open file " + source + ": " + win::LastErrorText();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(in.Get(), &info)) return "Cannot open file " + source + ": " + win::LastErrorText();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "Cannot open file " + source + ": " + ErrorText(ERROR_DIRECTORY);
    const Found found = Examine(target);
    if (found.exists && found.directory) return "Cannot create file " + target + ": " + ErrorText(ERROR_DIRECTORY);
    if (found.exists && !found.regular) return "Cannot create file " + target + ": " + ErrorText(ERROR_INVALID_NAME);

    TempFile temp;
    DWORD error = 0;
    if (!CreateTempBeside(found.finalPath, temp, error))
        return "Cannot create file " + target + ": " + ErrorText(error);
    std::vector<char> chunk(1 << 20);
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(in.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr)) {
            error = GetLastError();
            Discard(temp);
            return "Cannot read file " + source + ": " + ErrorText(error);
        }
        if (n == 0) break;
        if (!WriteAll(temp.handle.Get(), chunk.data(), n)) {
            error = GetLastError();
            Discard(temp);
            return "Cannot write file " + target + ": " + ErrorText(error);
        }
    }
    in.Close();
    const bool flush = durability == CopyDurability::Flushed;
    if ((flush && !FlushFileBuffers(temp.handle.Get())) || !temp.handle.Close()) {
        error = GetLastError();
        Discard(temp);
        return "Cannot write file " + target + ": " + ErrorText(error);
    }
    // A read-only working copy left by an earlier run would block the replacement.
    if (found.exists && found.readOnly) SetFileAttributesA(found.finalPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveOver(temp.path, found.finalPath)) {
        error = GetLastError();
        Discard(temp);
        return "Cannot create file " + target + ": " + ErrorText(error);
    }
    return std::string();
}

bool SameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        ScopedHandle h(
            CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return h.Valid() && GetFileInformationByHandle(h.Get(), &info) != FALSE;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!identity(a, ia) || !identity(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

std::vector<FolderEntry> ListFolder(const std::string& path) {
    // The ANSI functions: std::filesystem's narrow names do not go through the ANSI code page.
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(JoinPath(path, "*", PathSyntax::Windows).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        // A link is followed to learn what it names.
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool regular = link ? Examine(JoinPath(path, name, PathSyntax::Windows)).regular
                                  : (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        entries.push_back({name, regular});
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return entries;
}

bool MakeFolders(const std::string& path, std::string& error) {
    if (IsDirectory(path)) return true;
    // The folder above first (split by whole characters), then this one.
    const PathParts parts = SplitPath(path, PathSyntax::Windows);
    if (!parts.name.empty() && parts.folder != "." && parts.folder != path && !MakeFolders(parts.folder, error))
        return false;
    if (CreateDirectoryA(path.c_str(), nullptr) || IsDirectory(path)) return true;
    error = win::LastErrorText();
    return false;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

std::string MakeTempFolder(std::string_view prefix) { return MakeFolderIn(TempRoot(), prefix); }

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = path + "\\" + name;
            // A link to a folder is removed as a link, never followed.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                RemoveTree(child);
            } else {
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
                    SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    RemoveDirectoryA(child.c_str());
                else
                    DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

std::uint64_t TickCountMs() { return GetTickCount64(); }

}  // namespace korvat::platform
