// Fuzz target: comma lists. Reading any text never fails, and writing a list then reading it gives
// back the same items (for items without zero bytes).
#include <string>

#include "FuzzSupport.h"
#include "core/text/CommaText.h"

using namespace korvat;
using namespace korvat::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = AsText(data, size);

    // Any text as a comma list; what it gives, written and read again, stays the same.
    TStringList items;
    SplitCommaText(items, text);
    bool hasZero = false;
    for (const std::string& item : items) hasZero = hasZero || item.find('\0') != std::string::npos;
    TStringList again;
    SplitCommaText(again, JoinCommaText(items));
    if (!hasZero) KORVAT_FUZZ_CHECK(again == items);

    // Any list (the input's zero bytes separate its items) survives writing and reading.
    TStringList list;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            list.Add(std::string(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    const std::string joined = JoinCommaText(list);
    TStringList read;
    SplitCommaText(read, joined);
    KORVAT_FUZZ_CHECK(read == list);
    return 0;
}
