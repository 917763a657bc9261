// Paths held as bytes (GBK on Windows): the one split and join of folder and name, and the one check
// of a plain file name, for the whole core.
#pragma once

#include <string>
#include <string_view>

namespace korvat {

// Which characters separate folders: '/' everywhere; '\\' too on Windows. A separator is always a
// whole character: the trail byte 0x5C of a GBK character (乗 is 0x81 0x5C) never is one.
enum class PathSyntax { Posix, Windows };

// The syntax of the system the program runs on.
PathSyntax NativePathSyntax();

// True when the character at pos of path (a character start) separates folders in syntax.
bool IsPathSeparator(std::string_view path, std::size_t pos, PathSyntax syntax = NativePathSyntax());

// Position of the last separator of path (found by character), npos when there is none.
std::size_t LastPathSeparator(std::string_view path, PathSyntax syntax = NativePathSyntax());

// folder + separator + name, with no second separator when the folder already ends in one; an
// empty folder gives name alone. The separator added is '\\' on Windows and '/' elsewhere.
std::string JoinPath(std::string_view folder, std::string_view name, PathSyntax syntax = NativePathSyntax());

// The folder part of path (without its last separator; "/" or "C:\\" for a name at the root) and
// the name after it. A path without a separator has the folder "." on POSIX, and on Windows the
// drive ("C:") when it starts with one, else ".".
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts SplitPath(std::string_view path, PathSyntax syntax = NativePathSyntax());

// True when name can be a file inside a folder chosen elsewhere, on every system: not empty, not
// exactly "." or "..", and holding no '/', no '\\' as a whole character, no ':' and no control byte
// (0x00..0x1F). Dots elsewhere are ordinary ("pzdr..dat" is plain).
bool IsPlainFileName(std::string_view name);

}  // namespace korvat
