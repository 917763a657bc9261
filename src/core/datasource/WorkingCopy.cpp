// The working copy: the chosen table copied into the data source's folder under the plug-in's
// table name, then the data source connected over that folder.
#include "core/datasource/WorkingCopy.h"

#include "core/datasource/DataSource.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/platform/Files.h"
#include "core/text/Errors.h"
#include "core/text/Gbk.h"

namespace korvat {
namespace {

// folder + separator + name, with no second separator when the folder already ends in one.
std::string JoinFolder(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    bool endsWithSeparator = folder.back() == '/';
    if (!endsWithSeparator) {
        // A backslash counts only as a whole character, never as the trail byte of a GBK character.
        std::size_t last = std::string::npos;
        for (std::size_t i = 0; i < folder.size(); i = NextCharPos(folder, i)) last = i;
        endsWithSeparator = last != std::string::npos && folder[last] == '\\';
    }
    return endsWithSeparator ? folder + std::string(name) : folder + "/" + std::string(name);
}

}  // namespace

bool IsSafeTableName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (std::size_t i = 0; i < name.size(); i = NextCharPos(name, i)) {
        char c = name[i];
        // A GBK character is stepped over whole, so its trail byte 0x5C is no backslash.
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

std::string OpenWorkingCopy(DataSource& source, const std::string& chosenFile, const std::string& folder,
                            std::string_view sourceTable) {
    source.Disconnect();
    if (!IsSafeTableName(sourceTable))
        throw EDataSourceError("The table name '" + std::string(sourceTable) +
                               "' does not name a file inside the data source folder");
    std::string target = JoinFolder(folder, sourceTable);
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
    // The copy is checked as a table now (header, fields, size against the record count), so that a
    // table cut short or a file that is no table fails the open with its reason instead of failing
    // later as if the renaming or the conversion had gone wrong. The damaged copy is not kept.
    try {
        dbf::DbfTable::Open(target);
    } catch (const EDbfError& e) {
        platform::RemoveFile(target);
        // The user knows the table by the name they chose, not by the copy's.
        std::string message = e.what();
        const std::size_t at = message.find(target);
        if (at != std::string::npos) message.replace(at, target.size(), chosenFile);
        throw EDbfError(message);
    }
    source.Connect(folder);
    source.SetDurableWrites(false);  // the renaming's changes to the copy need not reach the disk
    return target;
}

}  // namespace korvat
