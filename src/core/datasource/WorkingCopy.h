// The working copy: the chosen source table copied into the data source's folder under the
// plug-in's table name, so the user's own file is read once and never written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/datasource/DataSource.h"    // EDataSourceError
#include "core/datasource/dbf/DbfTable.h"  // EDbfError

namespace korvat {

// Disconnects source, copies chosenFile to JoinPath(folder, sourceTable) (replacing it) and connects source
// over folder, with writes that are not flushed to the disk (the copy is scratch). Returns the
// working copy's path. Raises EDataSourceError when the table name is not a plain file name (IsPlainFileName), when
// chosenFile is the working copy itself, when the copy fails or the connection fails, and EDbfError (naming
// chosenFile) when the copy is no sound dBase table; that copy is then removed and source stays disconnected.
std::string OpenWorkingCopy(DataSource& source, const std::string& chosenFile, const std::string& folder,
                            std::string_view sourceTable);

// The number of records of the connected source's table (deleted records not counted), by
// "select count(*) from " sourceTable. Raises EDataSourceError as a Reader does.
std::int64_t CountTableRecords(DataSource& source, std::string_view sourceTable);

}  // namespace korvat
