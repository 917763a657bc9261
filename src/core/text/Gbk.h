// GBK character stepping: a lead byte 0x81..0xFE and its trail byte form one character.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvat {

inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Position of the character after the one starting at pos. A lead byte at the very end of the
// text counts as a character of one byte.
inline std::size_t NextCharPos(std::string_view text, std::size_t pos) {
    if (IsGbkLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) return pos + 2;
    return pos + 1;
}

}  // namespace korvat
