// The working copy: the chosen source table copied into the data source's folder under the
// plug-in's table name, so the user's own file is read once and never written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/datasource/DataSource.h"    // EDataSourceError
#include "core/datasource/dbf/DbfTable.h"  // EDbfError

namespace korvat {

// The copy of the user's table that the data source reads and the renaming rewrites. It owns its
// file: Remove, or the object's end, deletes it. Only OpenWorkingCopy makes one, after it made sure
// that the copy is not the chosen table itself, so a WorkingCopy never names the user's table.
class [[nodiscard]] WorkingCopy {
  public:
    WorkingCopy() = default;  // names no file
    ~WorkingCopy() { Remove(); }
    WorkingCopy(WorkingCopy&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    // Deletes the file held so far, unless other holds the same one (the table copied anew over it).
    WorkingCopy& operator=(WorkingCopy&& other) noexcept;
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    // The copy's path; "" when the object holds none.
    const std::string& Path() const { return path_; }
    bool Empty() const { return path_.empty(); }
    // Deletes the file (a file already gone is no error) and holds none from then on.
    void Remove() noexcept;

  private:
    friend WorkingCopy OpenWorkingCopy(DataSource&, const std::string&, const std::string&, std::string_view);
    explicit WorkingCopy(std::string path) : path_(std::move(path)) {}

    std::string path_;
};

// Disconnects source, copies chosenFile to JoinPath(folder, sourceTable) (replacing it) and connects source
// over folder, with writes that are not flushed to the disk (the copy is scratch). Returns the
// working copy. Raises EDataSourceError when the table name is not a plain file name (IsPlainFileName), when
// chosenFile is the working copy itself, when the copy fails or the connection fails, and EDbfError (naming
// chosenFile) when the copy is no sound dBase table; whatever was copied is then removed and source stays
// disconnected.
WorkingCopy OpenWorkingCopy(DataSource& source, const std::string& chosenFile, const std::string& folder,
                            std::string_view sourceTable);

// The number of records of the connected source's table (deleted records not counted), by
// "select count(*) from " sourceTable. Raises EDataSourceError as a Reader does.
std::int64_t CountTableRecords(DataSource& source, std::string_view sourceTable);

}  // namespace korvat
