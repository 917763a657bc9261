// Comma lists: reading (SplitCommaText) and writing (JoinCommaText) one line of items.
#pragma once

#include <string>
#include <string_view>

#include "core/text/StringList.h"

namespace korvat {

// Clears the list and refills it with the items of text: separators are commas and runs of
// blanks (bytes 0x01..0x20), double quotes quote an item. Never fails.
void SplitCommaText(TStringList& list, std::string_view text);

// One text of the list's items joined by commas, quoting items that hold a byte 0x00..0x20,
// a double quote or a comma. A list of one empty item gives "\"\"". Never fails.
std::string JoinCommaText(const TStringList& list);

}  // namespace korvat
