// What the desktop program remembers between sessions in the settings file: the tables opened
// last and the folders its open and save dialogs were last in. All keys are our own, in section
// "KORVAT"; the paths are in the file system's encoding.
#pragma once

#include <string>
#include <vector>

#include "core/settings/Settings.h"
#include "core/text/PathText.h"

namespace korvat {

inline constexpr int kRecentFilesMax = 8;
inline constexpr const char* kRecentFileKeyPrefix = "RecentFile";  // RecentFile1 .. RecentFile8, newest first
inline constexpr const char* kLastOpenFolderKey = "LastOpenFolder";
inline constexpr const char* kLastSaveFolderKey = "LastSaveFolder";

struct DesktopHistory {
    std::vector<std::string> recentFiles;  // newest first, at most kRecentFilesMax, no empty entries
    std::string openFolder;                // "" when never set
    std::string saveFolder;
};

// Reads the history from the settings file; a missing file or key reads as empty.
DesktopHistory ReadDesktopHistory(const std::string& settingsPath);

// Puts file first in the recent list (an equal entry further down goes), keeps the newest
// kRecentFilesMax, remembers file's folder as the open dialog's folder, and writes both through
// the settings file's writer. Returns the new history. Raises EIniFileException when the file
// cannot be written.
DesktopHistory RememberOpenedFile(const std::string& settingsPath, const std::string& file);

// Remembers folder as the save dialog's folder. Raises EIniFileException.
void RememberSaveFolder(const std::string& settingsPath, const std::string& folder);

// The folder part of path by the system's path rule (SplitPath: "/" or "C:\\" for a name at the
// root); "" when path has no separator, as a bare name says nothing about a folder.
std::string FolderOfPath(const std::string& path, PathSyntax syntax = NativePathSyntax());

// The pairs of operators as they are stored: both names without blanks at either end, no pair
// without an old name (a new name missing at a position reads as empty).
OperatorMap OperatorPairs(const OperatorMap& operators);

// Writes the operator map into section "OPERATOR" through the settings file's writer: each pair's
// old name as key and new name as value, in order; keys of the section that map no longer holds
// are removed. Names are taken without blanks at either end; a pair with an empty old name is
// skipped. Nothing is written (EIniFileException "Unable to write to %s") when an old name could
// not be read back as a key: holding '=', or starting with ';' or '['.
void SaveOperatorMap(const std::string& settingsPath, const OperatorMap& operators);

}  // namespace korvat
