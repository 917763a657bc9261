// The working copy: the chosen table copied into the data source's folder under the plug-in's
// table name, then the data source connected over that folder.
#include "core/datasource/WorkingCopy.h"

#include "core/datasource/DataSource.h"
#include "core/platform/Files.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"

namespace korvat {

std::string OpenWorkingCopy(DataSource& source, const std::string& chosenFile, const std::string& folder,
                            std::string_view sourceTable) {
    source.Disconnect();
    if (!IsPlainFileName(sourceTable))
        throw EDataSourceError("The table name '" + std::string(sourceTable) +
                               "' does not name a file inside the data source folder");
    std::string target = JoinPath(folder, sourceTable);
    // Copying the working copy onto itself would make the user's own file the one that renaming
    // rewrites and closing deletes.
    if (platform::SameFile(chosenFile, target))
        throw EDataSourceError("The chosen table " + chosenFile +
                               " is the working copy itself; choose a table "
                               "outside the program folder or under another name");
    // The copy is scratch: rebuilt on every open and never the only place of any data, so it is
    // not pushed to the disk.
    std::string reason = platform::CopyFileReplacing(chosenFile, target, platform::CopyDurability::Scratch);
    if (!reason.empty())
        throw EDataSourceError("Cannot copy " + chosenFile + " to the working copy " + target + ": " + reason);
    source.Connect(folder);
    source.SetDurableWrites(false);  // the renaming's changes to the copy need not reach the disk
    return target;
}

std::int64_t CountTableRecords(DataSource& source, std::string_view sourceTable) {
    Reader reader(source);
    reader.SetQueryText("select count(*) from " + std::string(sourceTable));
    reader.Open();
    const std::string count(reader.ValueText(0));
    reader.Close();
    return std::stoll(count);
}

}  // namespace korvat
