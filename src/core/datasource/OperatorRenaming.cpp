// RenameOperators: one UPDATE of the preparer column per entry of the operator map, in map order.
#include "core/datasource/OperatorRenaming.h"

#include <exception>

#include "core/datasource/DataSource.h"
#include "core/settings/Settings.h"
#include "core/text/TextOps.h"

namespace korvat {

std::string RenameStatementText(std::string_view table, std::string_view oldName, std::string_view newName) {
    std::string text = "update ";
    text += table;
    text += " set fprepare = ";
    text += QuoteSqlText(newName);
    text += " where fprepare = ";
    text += QuoteSqlText(oldName);
    return text;
}

bool RenameOperators(DataSource& source, const OperatorMap& map, std::string_view sourceTable) {
    try {
        // The count is read before every entry. No transaction around the map: statements that
        // ran stay in effect when a later one fails.
        for (int i = 0; i < map.OldNames.Count(); ++i) {
            Statement statement(source);
            statement.SetText(RenameStatementText(sourceTable, map.OldNames.Get(i), map.NewNames.Get(i)));
            statement.Run();
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace korvat
