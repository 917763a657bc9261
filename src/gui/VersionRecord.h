// The program's version record and the version-resource service that TMyVer reads it through.
// Windows carries the record as a version resource; elsewhere it is compiled into the program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvat::gui {

// One value of a version record, addressed by its query path, e.g.
// "\StringFileInfo\080403A8\FileVersion" or "\VarFileInfo\Translation". String values are GBK
// texts; the translation value is two little-endian 16-bit words (language, code page).
struct VersionValue {
    std::string path;
    std::string value;
};

// The whole version record of one file, as the version-resource service hands it over.
struct VersionBlock {
    std::vector<VersionValue> values;
    // The operating system's own block, where it was read through the platform's version API.
    std::string platformBytes;
};

// What TMyVer asks of the platform: the record of a file, and look-ups in it by query path.
class VersionResource {
  public:
    virtual ~VersionResource() = default;
    // The version record of the file; nothing when the file has none or it cannot be read.
    virtual std::optional<VersionBlock> ReadRecord(const std::string& filePath) const = 0;
    // The value at a query path; nothing when the path is not in the record.
    virtual std::optional<std::string> Query(const VersionBlock& block, const char* queryPath) const;
};

// The service over the record compiled into this program: every file path reads that record.
class CompiledVersionResource : public VersionResource {
  public:
    std::optional<VersionBlock> ReadRecord(const std::string& filePath) const override;
};

// The service over the operating system's version API: the version resource of the file itself
// (Windows). Where program files carry none, every file reads as having no record.
class PlatformVersionResource : public VersionResource {
  public:
    std::optional<VersionBlock> ReadRecord(const std::string& filePath) const override;
    std::optional<std::string> Query(const VersionBlock& block, const char* queryPath) const override;
};

// The service TMyVer reads through unless told otherwise: the platform's where program files carry
// version resources, the compiled-in record elsewhere.
const VersionResource& DefaultVersionResource();

// The record of this program: translation 0804/03A8 and the string table "080403A8".
VersionBlock ProgramVersionBlock();

// The build date, "Mmm dd yyyy" (the date the program was built).
std::string BuildDateText();

// The maker's texts that the About box shows (GBK).
std::string MakerWebAddress();
std::string MakerContactText();

}  // namespace korvat::gui
