// Saving a list of lines as a CR LF text file.
#pragma once

#include <string>

#include "core/text/StringList.h"

namespace korvat {

// Every item followed by CR LF, bytes as they stand. Raises EFCreateError "Cannot create file %s"
// when the file cannot be created, EWriteError "Stream write error" when the write falls short.
// The file is written to a temporary file beside the target and renamed over it, so a failure
// never leaves a partial file and an older file of that name stays as it was.
void SaveLinesToFile(const TStringList& lines, const std::string& path);

}  // namespace korvat
