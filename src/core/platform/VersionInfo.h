// The version record of a program file, read through the operating system's version API where it
// has one (Windows version resources). Elsewhere there is none and every call says so.
#pragma once

#include <optional>
#include <string>

namespace korvat::platform {

// True where program files carry version resources that ReadVersionInfo can read.
bool VersionResourcesSupported();

// The whole version-information block of the file (GetFileVersionInfo); nothing when the file has
// none, cannot be read, or the platform has no version resources.
std::optional<std::string> ReadVersionInfo(const std::string& filePath);

// The value at a query path in a block read by ReadVersionInfo (VerQueryValue), e.g.
// "\VarFileInfo\Translation" (two little-endian 16-bit words per translation) or
// "\StringFileInfo\080403A8\FileVersion" (a text in the ANSI code page, up to its terminating
// zero). Nothing when the path is not in the block.
std::optional<std::string> QueryVersionValue(const std::string& block, const std::string& queryPath);

}  // namespace korvat::platform
