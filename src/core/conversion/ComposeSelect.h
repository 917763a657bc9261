// ComposeSelect: the one SELECT statement a conversion runs over the working copy.
#pragma once

#include <string>

#include "core/plugin/PluginDefinition.h"

namespace korvat {

// "select " SelectList ", " JoinCommaText(AuxNameFields) ", " JoinCommaText(AuxCodeFields)
// " from " SourceTable [" order by " OrderBy]
std::string ComposeSelect(const PluginDefinition& plugin);

}  // namespace korvat
