// ComposeSelect: the one SELECT statement a conversion runs over the working copy.
#include "core/conversion/ComposeSelect.h"

#include "core/text/CommaText.h"

namespace korvat {

std::string ComposeSelect(const PluginDefinition& plugin) {
    // Both ", " separators are written whatever the lists hold; empty aux lists give a statement
    // the data source refuses, which is how a plug-in without them fails.
    std::string sql = "select ";
    sql += plugin.SelectList;
    sql += ", ";
    sql += JoinCommaText(plugin.AuxNameFields);
    sql += ", ";
    sql += JoinCommaText(plugin.AuxCodeFields);
    sql += " from ";
    sql += plugin.SourceTable;
    if (!plugin.OrderBy.empty()) {
        sql += " order by ";
        sql += plugin.OrderBy;
    }
    return sql;
}

}  // namespace korvat
