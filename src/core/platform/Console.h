// The program's console: its arguments as the file system's bytes, and texts to its standard
// streams in the terminal's encoding. One implementation per OS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvat::platform {

enum class StdStream { Out, Err };

// The program's arguments (argv[0] included) as bytes the file functions take. POSIX: argv as it
// is. Windows: the UTF-16 command line converted to the ANSI code page; an argument that code page
// cannot represent gives false and a message naming it in error (never another, changed path).
bool ProgramArguments(int argc, char** argv, std::vector<std::string>& arguments, std::string& error);

// True when the stream is an interactive terminal (a console on Windows).
bool IsTerminal(StdStream stream);

// GBK bytes to the terminal's encoding and back; bytes that do not convert become '?'. POSIX: the
// locale's codeset (UTF-8 where the locale says ASCII only). Windows: the ANSI code page, which is
// GBK itself on Chinese systems.
std::string GbkToTerminal(std::string_view gbk);
std::string TerminalToGbk(std::string_view text);

// Writes text in the terminal's encoding to the stream: to a Windows console as UTF-16
// (WriteConsoleW), otherwise its bytes through the C stream (stdout or stderr).
void WriteText(StdStream stream, std::string_view text);

}  // namespace korvat::platform
