// Version resources through the Windows version API (version.dll), in the ANSI code page.
#include "core/platform/VersionInfo.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace korvat::platform {

bool VersionResourcesSupported() { return true; }

std::optional<std::string> ReadVersionInfo(const std::string& filePath) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(filePath.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::string block(size, '\0');
    if (!GetFileVersionInfoA(filePath.c_str(), 0, size, block.data())) return std::nullopt;
    return block;
}

std::optional<std::string> QueryVersionValue(const std::string& block, const std::string& queryPath) {
    if (block.empty()) return std::nullopt;
    // VerQueryValueA may write into the block (it converts texts to ANSI there): work on a copy.
    std::vector<char> copy(block.begin(), block.end());
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(copy.data(), queryPath.c_str(), &value, &length) || value == nullptr) return std::nullopt;
    const char* bytes = static_cast<const char*>(value);
    // Binary values (the translation table) come with their length in bytes. A text's length counts
    // characters, which is fewer than its bytes when it holds double-byte characters: take the text
    // up to its terminating zero, never past the end of the block.
    if (queryPath.rfind("\\VarFileInfo", 0) == 0 || queryPath == "\\") return std::string(bytes, length);
    const char* end = copy.data() + copy.size();
    if (bytes < copy.data() || bytes >= end) return std::nullopt;
    return std::string(bytes, strnlen(bytes, static_cast<std::size_t>(end - bytes)));
}

}  // namespace korvat::platform
