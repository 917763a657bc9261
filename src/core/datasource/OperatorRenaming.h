// RenameOperators: rewrites preparer names of the working copy by the operator map, one UPDATE each.
#pragma once

#include <string>
#include <string_view>

namespace korvat {

class DataSource;
struct OperatorMap;

// "update " + table + " set fprepare = " + QuoteSqlText(new) + " where fprepare = " + QuoteSqlText(old)
std::string RenameStatementText(std::string_view table, std::string_view oldName, std::string_view newName);

// Runs the map's statements in order. True when all ran; false at the first that failed (earlier
// renamings stay, later ones are not run). An empty map runs nothing and returns true.
bool RenameOperators(DataSource& source, const OperatorMap& map, std::string_view sourceTable);

}  // namespace korvat
