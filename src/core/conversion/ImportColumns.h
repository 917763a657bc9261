// The columns of the import file as the plug-in names them, for showing converted lines.
#pragma once

#include <string>
#include <vector>

#include "core/plugin/PluginDefinition.h"
#include "core/text/StringList.h"

namespace korvat {

// The target name (item 0) of each field row that yields a column: the first FieldCount - 1 rows
// (the last field row never yields one), as many as FieldRows holds. GBK.
std::vector<std::string> ImportColumnNames(const PluginDefinition& plugin);

// The values of one import line (separated by TAB), at most maxLines lines from the start of lines.
std::vector<std::vector<std::string>> ImportLineValues(const TStringList& lines, int maxLines);

}  // namespace korvat
