// Linux program files carry no version resources: the desktop program uses its compiled-in record.
#include "core/platform/VersionInfo.h"

namespace korvat::platform {

bool VersionResourcesSupported() { return false; }

std::optional<std::string> ReadVersionInfo(const std::string&) { return std::nullopt; }

std::optional<std::string> QueryVersionValue(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace korvat::platform
