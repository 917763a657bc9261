// ConvertRecords: one SELECT over the working copy, one TAB-separated line per record by the
// plug-in's field rows.
#pragma once

#include <cstdint>
#include <string>

#include "core/conversion/ConversionView.h"
#include "core/plugin/PluginDefinition.h"
#include "core/settings/Settings.h"
#include "core/text/StringList.h"

namespace korvat {

class DataSource;
class Reader;

// "select " SelectList ", " JoinCommaText(AuxNameFields) ", " JoinCommaText(AuxCodeFields)
// " from " SourceTable [" order by " OrderBy]
std::string ComposeSelect(const PluginDefinition& plugin);

struct ConversionStats {
    std::int64_t records = 0;  // lines made
    std::uint64_t elapsedMs = 0;
    std::int64_t sanitizedValues = 0;  // values in which TAB, CR or LF became a blank
    std::string errorMessage;          // on failure: what the error said (for logs and the command line)
    bool cancelled = false;            // the view asked to stop; the lines made so far are dropped
};

// Empties outputLines and fills it, one line per record (only when versionAccepted; otherwise
// nothing is touched). Writes its stage and outcome texts to view. True when every record was
// converted; then the reader is closed and the source disconnected.
//
// Each value is made by its field row (the first FieldCount - 1 rows; FieldCount is unsigned, so 0
// gives no valid count and the first record fails). A TAB, CR or LF inside a value would split
// the import line and shift the target's columns: each such byte becomes one blank, and stats->sanitizedValues counts
// the values changed. When view.CancelRequested() answers true between two records, the run stops:
// outputLines is emptied, the reader closed, stats->cancelled set, and the result is false.
bool ConvertRecords(bool versionAccepted, DataSource& source, Reader& reader, const PluginDefinition& plugin,
                    const Settings& settings, TStringList& outputLines, ConversionView& view,
                    ConversionStats* stats = nullptr);

}  // namespace korvat
