// The parts of the test helpers that differ per operating system, one implementation each in
// support/posix and support/win.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace korvat::test::os {

enum class Encoding { Gbk, Utf8 };
// UTF-8 to GBK (Encoding::Gbk) or GBK to UTF-8 (Encoding::Utf8); throws when the text does not convert.
std::string ConvertText(std::string_view text, Encoding to);

// UTF-8 text in the encoding korvat-cli uses at a pipe (see test::T).
std::string TerminalText(std::string_view utf8);

// See test::SetTempFolderForPrograms.
std::string SetTempFolderForPrograms(const std::string& folder);

// A new private folder under the system's temporary folder.
std::string MakeTempDir();
// Removes the folder and everything in it, read-only entries included; errors are ignored.
void RemoveTempDir(const std::string& path);

bool Exists(const std::string& path);
bool OpenFilesCanBeRewritten();
// Names in a folder (no "." or ".."), as bytes the file functions take (ANSI on Windows), unsorted.
std::vector<std::string> ListDir(const std::string& path);

// POSIX: argv[0] run with execv, LC_ALL=C.UTF-8, stdin from /dev/null. Windows: the program run with
// its arguments as a user would type them (UTF-8 texts as their characters, other bytes as ANSI),
// stdin from NUL; its output read back as a UTF-8 terminal shows it (ANSI to UTF-8, CR LF to LF).
CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir);

}  // namespace korvat::test::os
