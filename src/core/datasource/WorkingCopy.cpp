// The working copy: the chosen table copied into the data source's folder under the plug-in's
// table name, then the data source connected over that folder.
#include "core/datasource/WorkingCopy.h"

#include "core/datasource/DataSource.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/platform/Files.h"
#include "core/text/PathText.h"

namespace korvat {

WorkingCopy& WorkingCopy::operator=(WorkingCopy&& other) noexcept {
    if (this == &other) return *this;
    if (path_ != other.path_) Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
    return *this;
}

void WorkingCopy::Remove() noexcept {
    if (path_.empty()) return;
    platform::RemoveFile(path_);
    path_.clear();
}

WorkingCopy OpenWorkingCopy(DataSource& source, const std::string& chosenFile, const std::string& folder,
                            std::string_view sourceTable) {
    source.Disconnect();
    if (!IsPlainFileName(sourceTable))
        throw EDataSourceError(Message("The table name '" + std::string(sourceTable) +
                                       "' does not name a file inside the data source folder"));
    const std::string target = JoinPath(folder, sourceTable);
    // Copying the working copy onto itself would make the user's own file the one that renaming
    // rewrites and closing deletes.
    if (platform::SameFile(chosenFile, target))
        throw EDataSourceError("The chosen table " + FileNamePart(chosenFile) +
                               " is the working copy itself; choose a table "
                               "outside the program folder or under another name");
    // From here the file at target is ours: whatever ends the open early removes it.
    WorkingCopy copy(target);
    // The copy is scratch: rebuilt on every open and never the only place of any data, so it is
    // not pushed to the disk.
    std::string reason = platform::CopyFileReplacing(chosenFile, target, platform::CopyDurability::Scratch);
    if (!reason.empty())
        throw EDataSourceError("Cannot copy " + FileNamePart(chosenFile) + " to the working copy " +
                               FileNamePart(target) + ": " + Message::Unsplit(reason));
    // The copy is checked as a table now (header, fields, size against the record count), so that a
    // table cut short or a file that is no table fails the open with its reason instead of failing
    // later as if the renaming or the conversion had gone wrong. The damaged copy is not kept.
    try {
        dbf::DbfTable::Open(target);
    } catch (const EDbfError& e) {
        // The user knows the table by the name they chose, not by the copy's; the name is one part
        // of the message from then on.
        const std::string message = e.what();
        const std::size_t at = message.find(target);
        if (at == std::string::npos) throw;
        throw EDbfError(Message::Unsplit(message.substr(0, at)) + FileNamePart(chosenFile) +
                        Message::Unsplit(message.substr(at + target.size())));
    }
    source.Connect(folder);
    source.SetDurableWrites(false);  // the renaming's changes to the copy need not reach the disk
    return copy;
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
