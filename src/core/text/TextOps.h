// Small text operations over GBK byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvat {

// ASCII a..z to A..Z; every other byte, and both bytes of a double-byte character, unchanged.
std::string UpperText(std::string_view text);
// Removes bytes 0x00..0x20 from both ends.
std::string TrimBlanks(std::string_view text);
// 'text' with every single quote doubled.
std::string QuoteSqlText(std::string_view text);
// Byte-wise position of the first occurrence of needle, npos when not found (also for an empty needle).
std::size_t FindBytes(std::string_view haystack, std::string_view needle);
// Everything after the first '|' (found by character), or the whole hint.
std::string LongHintPart(std::string_view hint);
// The path up to and including its last separator ('\\', ':' or '/', found by character), or "".
std::string FileDirPart(std::string_view path);
// The path with its extension replaced by (or extended with) ext, which includes its period.
std::string ReplaceFileExt(std::string_view path, std::string_view ext);
// Replaces every byte `from` by `to`, in place, over the whole text.
void ReplaceChar(std::string& text, char from, char to);

}  // namespace korvat
