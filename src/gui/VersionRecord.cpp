// The version record compiled into the program, with the entries its About box reads.
#include "gui/VersionRecord.h"

#include <cstring>

#include "core/platform/VersionInfo.h"

namespace korvat::gui {
namespace {

constexpr const char* kStringTable = "\\StringFileInfo\\080403A8\\";

// Language 0x0804 (Chinese, PRC), code page 0x03A8 (936), as two little-endian words.
const std::string kTranslation("\x04\x08\xA8\x03", 4);

}  // namespace

// A linear search for an exact match of the whole path; the first entry with that path wins.
std::optional<std::string> VersionResource::Query(const VersionBlock& block, const char* queryPath) const {
    for (const VersionValue& entry : block.values) {
        if (entry.path == queryPath) return entry.value;
    }
    return std::nullopt;
}

// The file path is ignored: every file reads the same compiled record, built anew on each call.
std::optional<VersionBlock> CompiledVersionResource::ReadRecord(const std::string&) const {
    return ProgramVersionBlock();
}

// Only the platform's raw bytes are kept; values stays empty, and look-ups go through the
// overriding Query below.
std::optional<VersionBlock> PlatformVersionResource::ReadRecord(const std::string& filePath) const {
    std::optional<std::string> bytes = platform::ReadVersionInfo(filePath);
    if (!bytes) return std::nullopt;
    VersionBlock block;
    block.platformBytes = std::move(*bytes);
    return block;
}

std::optional<std::string> PlatformVersionResource::Query(const VersionBlock& block, const char* queryPath) const {
    return platform::QueryVersionValue(block.platformBytes, queryPath);
}

// Both services are built once, on the first call; which one is returned is decided on every call
// by the platform check.
const VersionResource& DefaultVersionResource() {
    static const PlatformVersionResource platformResource;
    static const CompiledVersionResource compiledResource;
    if (platform::VersionResourcesSupported()) return platformResource;
    return compiledResource;
}

VersionBlock ProgramVersionBlock() {
    // entry prefixes each key with the string-table path, so "FileVersion" becomes kStringTable
    // followed by FileVersion; the translation value is given with its full path instead.
    auto entry = [](const char* key, std::string value) {
        return VersionValue{std::string(kStringTable) + key, std::move(value)};
    };
    VersionBlock block;
    block.values = {
        {"\\VarFileInfo\\Translation", kTranslation},
        // KORVAT 开发组 (the maker's company name)
        entry("CompanyName", "KORVAT \xBF\xAA\xB7\xA2\xD7\xE9"),
        entry("FileDescription", "KORVAT"),
        entry("FileVersion", "10.6.2007.531"),
        entry("InternalName", "KORVAT.EXE"),
        // KORVAT 团队 (the maker's short name)
        entry("LegalCopyright", "KORVAT \xCD\xC5\xB6\xD3"),
        entry("LegalTrademarks", "KORVAT \xCD\xC5\xB6\xD3"),
        entry("OriginalFilename", "KORVAT.EXE"),
        entry("ProductName", "KORVAT"),
        entry("ProductVersion", "10.6.2007.531"),
        entry("Comments", "KORVAT"),
        // No "Author": its look-up ends the reading.
    };
    return block;
}

std::string BuildDateText() {
#ifdef KORVAT_BUILD_DATE
    return KORVAT_BUILD_DATE;
#else
    return __DATE__;
#endif
}

std::string MakerWebAddress() { return "https://korvat.example.org/"; }

// 联系: korvat-feedback@example.org
std::string MakerContactText() { return "\xC1\xAA\xCF\xB5: korvat-feedback@example.org"; }

}  // namespace korvat::gui
