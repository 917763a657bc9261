// ConvertRecords: one SELECT over the working copy, one TAB-separated line per record by the
// plug-in's field rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/conversion/ConversionView.h"
#include "core/plugin/PluginDefinition.h"
#include "core/settings/Settings.h"
#include "core/text/StringList.h"

namespace korvat {

class DataSource;
class Reader;

// An auxiliary item that a record names (its category name field is not blank) but whose code no
// column of its line took: the category is spelled in none of the settings' category names that the
// plug-in's auxiliary rows use, another item of the line took that column first, or its code is blank.
struct AuxiliaryMiss {
    std::int64_t line = 0;  // 1-based line of the import file (index in outputLines + 1)
    std::string category;   // the record's category name (GBK)
    std::string code;       // the item's code as the record holds it (may be empty)
};

struct ConversionStats {
    std::int64_t records = 0;  // lines made
    std::uint64_t elapsedMs = 0;
    std::int64_t sanitizedValues = 0;            // values in which TAB, CR or LF became a blank
    std::string errorMessage;                    // on failure: what the error said (for logs and the command line)
    bool cancelled = false;                      // the view asked to stop; the lines made so far are dropped
    std::vector<AuxiliaryMiss> auxiliaryMisses;  // only with noteAuxiliaryMisses, and only when the
                                                 // plug-in has an auxiliary row with a category
};

// Empties outputLines and fills it, one line per record (only when versionAccepted; otherwise
// nothing is touched). Writes its stage and outcome texts to view. True when every record was
// converted; then the reader is closed and the source disconnected.
//
// Each value is made by its field row (the first FieldCount - 1 rows; FieldCount is unsigned, so 0
// gives no valid count and the first record fails). A TAB, CR or LF inside a value would split
// the import line and shift the target's columns: each such byte becomes one blank, and stats->sanitizedValues counts
// the values changed. With noteAuxiliaryMisses (and stats), stats->auxiliaryMisses lists every
// auxiliary item whose code entered no column; the lines are the same either way. When view.CancelRequested() answers
// true between two records, the run stops: outputLines is emptied, the reader closed, stats->cancelled set, and the
// result is false.
bool ConvertRecords(bool versionAccepted, DataSource& source, Reader& reader, const PluginDefinition& plugin,
                    const Settings& settings, TStringList& outputLines, ConversionView& view,
                    ConversionStats* stats = nullptr, bool noteAuxiliaryMisses = false);

}  // namespace korvat
