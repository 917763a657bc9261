// TStringList: checked item access.
#include "core/text/StringList.h"

#include <string>

#include "core/text/Errors.h"

namespace korvat {

const std::string& TStringList::Get(int index) const {
    // Checking against Count() before the size_t cast stops a negative index from wrapping to a
    // huge one; the message keeps the index as passed.
    if (index < 0 || index >= Count()) {
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return items_[static_cast<std::size_t>(index)];
}

}  // namespace korvat
