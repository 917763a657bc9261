// Saving a list of lines as a CR LF text file, replaced in one step.
#include "core/text/SaveLines.h"

#include <string>

#include "core/platform/Files.h"

namespace korvat {

void SaveLinesToFile(const TStringList& lines, const std::string& path) {
    // Size the whole content first, then build it and hand it over in one piece.
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    std::string content;
    content.reserve(size);
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    // Raises EFCreateError "Cannot create file %s" or EWriteError "Stream write error"; on failure an
    // existing file at path is left as it was.
    platform::WriteFileAtomic(path, content);
}

}  // namespace korvat
