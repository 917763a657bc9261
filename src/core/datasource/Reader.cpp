// The reader: runs one SELECT and holds its records as their text forms in a snapshot.
#include "core/datasource/Reader.h"

#include <sqlite3.h>

#include <algorithm>

#include "core/datasource/DataSource.h"
#include "core/datasource/Snapshot.h"
#include "core/datasource/sqlite/DbfVtab.h"
#include "core/text/DatePattern.h"
#include "core/text/NumberText.h"

namespace korvat {
namespace {

// How a column's values become text, chosen by its declared type.
enum class ValueForm { Bytes, Number, Date, Logical, ByStorage };

// The declared type is folded the way SQLite compares names, then mapped to a text form. A null
// declaration (an expression column such as count(*)) or an unknown type gives ByStorage, where
// the value's own storage class decides.
ValueForm FormOf(const char* declared) {
    if (declared == nullptr) return ValueForm::ByStorage;
    std::string d = sqlite::FoldLikeSqlite(declared);
    if (d == sqlite::kDeclCharacter || d == sqlite::kDeclMemo) return ValueForm::Bytes;
    if (d == sqlite::kDeclInteger || d == sqlite::kDeclReal) return ValueForm::Number;
    if (d == sqlite::kDeclDate || d == sqlite::kDeclDateTime) return ValueForm::Date;
    if (d == sqlite::kDeclLogical) return ValueForm::Logical;
    return ValueForm::ByStorage;
}

}  // namespace

Reader::Reader(DataSource& source) : source_(source) {}

// Closing here unlists the reader, so the source's list never keeps a pointer to a destroyed
// reader.
Reader::~Reader() { Close(); }

// Closing first means the result of the old text is never read as if it came from the new one.
void Reader::SetQueryText(std::string sql) {
    Close();
    sql_ = std::move(sql);
}

// The whole result is read here, row by row into a new snapshot. The reader becomes active and
// listed in the source only after the last step succeeded, so any throw leaves it closed and
// unlisted.
void Reader::Open() {
    Close();
    const StatementHandle statement = source_.Prepare(sql_);
    sqlite3_stmt* stmt = statement.get();
    // This is checked before the first step, so a statement that writes is never run by the
    // reader.
    if (!sqlite3_stmt_readonly(stmt)) throw EDataSourceError("The reader runs only statements that read records");
    int columns = sqlite3_column_count(stmt);
    // A read-only statement with no result columns has nothing a snapshot could hold.
    if (columns == 0) throw EDataSourceError("The statement returns no records");

    std::vector<std::string> names;
    std::vector<ValueForm> forms;
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        // A null name becomes "", so there is still exactly one name per column.
        names.emplace_back(name ? name : "");
        forms.push_back(FormOf(sqlite3_column_decltype(stmt, i)));
    }
    auto snapshot = std::make_unique<Snapshot>(std::move(names));
    // The pattern is read once per Open: a later SetDatePattern only changes the next Open.
    const DatePattern datePattern(source_.DatePattern());

    // The values buffer and lengths are reused for every row; lengths[i] is column i's byte count
    // in values, which lets Snapshot::Add split the row again.
    std::string values;  // the current row's text forms, one after another
    std::vector<std::size_t> lengths(static_cast<std::size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        values.clear();
        for (int i = 0; i < columns; ++i) {
            std::size_t before = values.size();
            // One call for the value, then the cheap accessors on it: the statement runs on this
            // thread only, and the value is read before the next step.
            sqlite3_value* value = sqlite3_column_value(stmt, i);
            int type = sqlite3_value_type(value);
            if (type != SQLITE_NULL) {
                ValueForm form = forms[static_cast<std::size_t>(i)];
                bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
                // Any nonzero number gives "True": 1 or -1 is "True", 0 is "False". Text stored in
                // a logical column falls to the byte branch below.
                if (form == ValueForm::Logical && number) {
                    values += sqlite3_value_int64(value) != 0 ? "True" : "False";
                } else if ((form == ValueForm::Number || form == ValueForm::ByStorage) && number) {
                    // Integers are converted to double first, so integer and real values go
                    // through one formatter.
                    double v = type == SQLITE_INTEGER ? static_cast<double>(sqlite3_value_int64(value))
                                                      : sqlite3_value_double(value);
                    AppendFloatGeneral(values, v);
                } else {
                    // The bytes of TEXT and BLOB alike: value_blob neither converts nor copies
                    // (value_text would copy to add a terminating zero).
                    const char* bytes = static_cast<const char*>(sqlite3_value_blob(value));
                    std::size_t size = static_cast<std::size_t>(sqlite3_value_bytes(value));
                    // value_blob gives null for an empty value; the view is then empty instead of
                    // being built from a null pointer.
                    std::string_view text(bytes ? bytes : "", bytes ? size : 0);
                    int y, m, d;
                    // A Date column whose text is not an ISO date keeps its bytes unchanged.
                    if (form == ValueForm::Date && ReadIsoDate(text, y, m, d))
                        datePattern.Append(values, y, m, d);
                    else
                        values.append(text);
                }
            }
            // A null value appends nothing, so its length is 0 and it reads back as "", the same
            // as empty text.
            lengths[static_cast<std::size_t>(i)] = values.size() - before;
        }
        snapshot->Add(lengths, values);
    }
    // Any other result code raises with the connection's message; the unfinished snapshot is freed
    // with its unique_ptr.
    if (rc != SQLITE_DONE) throw EDataSourceError(sqlite3_errmsg(source_.db_.get()));

    // The first row is loaded so it is current right after Open; an empty result loads nothing,
    // and Eof is true at once.
    if (snapshot->Rows() > 0) snapshot->LoadNextRow();
    snapshot_ = std::move(snapshot);
    current_ = 0;
    active_ = true;
    // Being listed lets Disconnect close this reader; registered_ tells Close to unlist it again.
    source_.readers_.push_back(this);
    registered_ = true;
}

// Close can be called any number of times; it erases every entry equal to this reader.
void Reader::Close() {
    active_ = false;
    snapshot_.reset();
    current_ = 0;
    if (registered_) {
        auto& list = source_.readers_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        registered_ = false;
    }
}

// The count is exact because every row was read at Open.
int Reader::RecordCount() const {
    if (!active_) throw EDataSourceError("The reader is not open");
    return static_cast<int>(snapshot_->Rows());
}

// With 2 rows: after Open row 0 is current; Next moves to 1 and loads it; a second Next moves to 2
// and loads nothing (Eof); any further Next returns at once.
void Reader::Next() {
    if (!active_) throw EDataSourceError("The reader is not open");
    if (current_ >= snapshot_->Rows()) return;
    ++current_;
    if (current_ < snapshot_->Rows()) snapshot_->LoadNextRow();
}

// Unlike the other accessors, a closed reader is not an error here: it reads as Eof.
bool Reader::Eof() const { return !active_ || current_ >= snapshot_->Rows(); }

int Reader::FieldCount() const {
    if (!active_) throw EDataSourceError("The reader is not open");
    return static_cast<int>(snapshot_->Names().size());
}

const std::string& Reader::FieldName(int field) const {
    if (!active_) throw EDataSourceError("The reader is not open");
    if (field < 0 || field >= static_cast<int>(snapshot_->Names().size()))
        throw EDataSourceError("No field number " + std::to_string(field));
    return snapshot_->Names()[static_cast<std::size_t>(field)];
}

// The first column whose folded name matches wins, so of two columns with the same name only the
// lower index is found.
int Reader::FieldIndex(std::string_view name) const {
    if (!active_) throw EDataSourceError("The reader is not open");
    std::string wanted = sqlite::FoldLikeSqlite(name);
    for (std::size_t i = 0; i < snapshot_->Names().size(); ++i)
        if (sqlite::FoldLikeSqlite(snapshot_->Names()[i]) == wanted) return static_cast<int>(i);
    throw EDataSourceError("Field " + std::string(name) + " not found");
}

void Reader::RequireRecord() const {
    if (!active_) throw EDataSourceError("The reader is not open");
    if (current_ >= snapshot_->Rows()) throw EDataSourceError("No current record");
}

std::string_view Reader::ValueText(int field) const {
    RequireRecord();
    if (field < 0 || field >= static_cast<int>(snapshot_->Names().size()))
        throw EDataSourceError("No field number " + std::to_string(field));
    // The view points into the snapshot's blocks, so no copy is made; Close, SetQueryText or
    // another Open frees them.
    return snapshot_->Value(static_cast<std::size_t>(field));
}

}  // namespace korvat
