// The command line's encoding boundary: GBK bytes from the core shown in the terminal's encoding.
#pragma once

#include <string>
#include <string_view>

#include "core/text/Message.h"

namespace korvat::cli {

// GBK to the terminal's encoding (the locale's codeset; UTF-8 where the locale says ASCII only).
// Bytes that do not convert are shown as '?'.
std::string ToTerminal(std::string_view gbk);
// The terminal's encoding (arguments typed by the user) to GBK.
std::string FromTerminal(std::string_view text);

// A message from the core in the terminal's encoding: its texts (GBK) converted, its file names
// as they are (the file system's bytes are the terminal's: the locale's on POSIX, the ANSI code
// page on Windows). An unsplit part is shown as it is when it is valid UTF-8, else taken as GBK.
std::string MessageToTerminal(const Message& message);

// Text (already in the terminal's encoding) on stdout, as it is: no line break is added.
void PrintOut(std::string_view text);
// One line on stderr: "korvat-cli: " + message (already in the terminal's encoding).
void PrintError(std::string_view message);
// True when stderr (or else stdout) is an interactive terminal.
bool IsTerminal(bool standardError);

}  // namespace korvat::cli
