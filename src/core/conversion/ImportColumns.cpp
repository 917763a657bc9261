// Column names and values of import lines, for the preview of a conversion.
#include "core/conversion/ImportColumns.h"

#include <algorithm>

#include "core/text/CommaText.h"

namespace korvat {

std::vector<std::string> ImportColumnNames(const PluginDefinition& plugin) {
    std::vector<std::string> names;
    // FieldCount is unsigned, so 0 would wrap FieldCount - 1 to a huge count; it yields no columns
    // instead.
    if (plugin.FieldCount == 0) return names;
    // For example, FieldCount 5 with three field rows gives min(4, 3) = 3 columns.
    const int columns = static_cast<int>(std::min<std::uint32_t>(plugin.FieldCount - 1, plugin.FieldRows.Count()));
    for (int i = 0; i < columns; ++i) {
        TStringList items;
        SplitCommaText(items, plugin.FieldRows[i]);
        // A row whose comma text splits into no items still gets an empty name, so the names stay
        // in step with the columns.
        names.push_back(items.Count() > 0 ? items[0] : std::string());
    }
    return names;
}

std::vector<std::vector<std::string>> ImportLineValues(const TStringList& lines, int maxLines) {
    std::vector<std::vector<std::string>> rows;
    // A negative maxLines is treated as 0 and gives no rows.
    const int count = std::min(lines.Count(), std::max(maxLines, 0));
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> values;
        const std::string& line = lines[i];
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            // Every TAB ends one value, so a line with n TABs gives n + 1 values, and an empty
            // line gives one empty value.
            values.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

}  // namespace korvat
