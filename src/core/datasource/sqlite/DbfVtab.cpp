// The SQLite virtual-table module "korvat_dbf" over the dBase codec: full-scan reads of one table
// file (skipping records that an equality with a text literal rules out), and UPDATE of character
// fields staged in memory and written in place at commit.
//
// Usage: CREATE VIRTUAL TABLE s.t USING korvat_dbf('/folder/jckx.dbf')
// The one argument is the table file's path as an SQL string literal. Columns carry the field
// names and the declared types of DbfVtab.h; the rowid is the record's number in the file.
#include "core/datasource/sqlite/DbfVtab.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/datasource/dbf/DbfTable.h"
#include "core/datasource/dbf/DbfValue.h"
#include "core/datasource/sqlite/CallbackGuard.h"

namespace korvat::sqlite {
namespace {

using dbf::DbfTable;
using dbf::FieldDescriptor;

// Records a scan walks past before it lets the OS drop their pages (keeps memory flat).
constexpr std::uint32_t kReleaseEvery = 4096;

// The changes of the open transaction: field bytes by record and field, already padded to the
// field length, in the order they were staged (a later change of the same field wins).
struct StagedChanges {
    struct Change {
        std::uint32_t record;
        std::uint32_t field;
        std::size_t at;  // the bytes are bytes[at, at + the field's length)
    };
    std::vector<Change> changes;
    std::string bytes;

    bool Empty() const { return changes.empty(); }
    void Clear() {
        changes.clear();
        changes.shrink_to_fit();
        bytes.clear();
        bytes.shrink_to_fit();
    }
    // The writes in file order, one per field, each the last one staged for it.
    std::vector<dbf::FieldWriteView> Writes(const DbfTable& table) const {
        std::vector<std::size_t> order(changes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto key = [&](std::size_t i) { return std::make_pair(changes[i].record, changes[i].field); };
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
        std::vector<dbf::FieldWriteView> writes;
        writes.reserve(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k + 1 < order.size() && key(order[k + 1]) == key(order[k])) continue;  // a later one wins
            const Change& c = changes[order[k]];
            writes.push_back({c.record, c.field, std::string_view(bytes).substr(c.at, table.Fields()[c.field].length)});
        }
        return writes;
    }
};

// One virtual table: the table file, its column layout and the changes of the open transaction.
struct DbfVtab {
    sqlite3_vtab base{};  // must come first: SQLite sees only this part
    sqlite3* db = nullptr;
    const DbfModuleSettings* settings = nullptr;  // the connection's, or nullptr
    std::string path;
    std::shared_ptr<DbfTable> table;  // cursors share it, so a reopen never pulls it from under them
    StagedChanges staged;
};

// A character field that must hold exactly these bytes (after its padding is dropped) for a record
// to be one the scan yields. SQLite compares such a field with a text by its bytes (BINARY), so a
// record whose bytes differ can never satisfy the equality and is skipped before SQLite sees it.
struct EqualityFilter {
    std::uint32_t offset = 0;  // of the field in the record
    std::uint32_t length = 0;  // of the field
    std::string value;
    bool impossible = false;  // longer than the field, or ends in a padding byte: nothing matches

    bool Matches(const std::uint8_t* record) const {
        if (impossible) return false;
        const char* p = reinterpret_cast<const char*>(record) + offset;
        if (!value.empty() && std::memcmp(p, value.data(), value.size()) != 0) return false;
        for (std::size_t k = value.size(); k < length; ++k)
            if (p[k] != ' ' && p[k] != '\0') return false;
        return true;
    }
};

// One scan over the table.
struct DbfCursor {
    sqlite3_vtab_cursor base{};  // must come first
    std::shared_ptr<DbfTable> table;
    std::uint32_t record = 0;
    std::uint32_t released = 0;  // records [0, released) were handed back to the OS
    std::vector<EqualityFilter> filters;
};

void SetError(sqlite3_vtab* vtab, const std::string& message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

// The module argument: an SQL string literal ('...' with '' for a quote) or a bare word.
std::string Dequote(const char* arg) {
    std::string s(arg);
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) {
        char q = s.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            out += s[i];
            if (s[i] == q && i + 2 < s.size() && s[i + 1] == q) ++i;
        }
        return out;
    }
    return s;
}

// Character fields: the only ones an equality filter reads and an UPDATE may assign.
bool IsCharacter(const FieldDescriptor& f) {
    const dbf::FieldType* type = dbf::FindFieldType(f.type);
    return type != nullptr && type->form == dbf::StoredForm::Character;
}

// The CREATE TABLE text that declares the columns; refuses names that SQLite would mix up.
std::string SchemaOf(const DbfTable& table) {
    std::map<std::string, std::string> folded;
    std::string sql = "CREATE TABLE x(";
    bool first = true;
    for (const auto& f : table.Fields()) {
        auto [it, inserted] = folded.emplace(FoldLikeSqlite(f.name), f.name);
        if (!inserted) {
            throw EDbfError("dBase table " + table.Path() + " cannot be used: fields " + it->second + " and " + f.name +
                            " have the same name when letter case is ignored");
        }
        if (!first) sql += ", ";
        first = false;
        sql += QuoteIdentifier(f.name);
        sql += ' ';
        sql += dbf::DeclaredType(f.type, f.decimals);
    }
    return sql + ")";
}

// Two opened states of a file have the same columns (so the declared schema still fits).
bool SameLayout(const DbfTable& a, const DbfTable& b) {
    if (a.Fields().size() != b.Fields().size()) return false;
    for (std::size_t i = 0; i < a.Fields().size(); ++i) {
        const auto& x = a.Fields()[i];
        const auto& y = b.Fields()[i];
        if (x.name != y.name || x.type != y.type || x.length != y.length || x.decimals != y.decimals) return false;
    }
    return true;
}

// xCreate and xConnect: open and validate the file, declare its columns. Tables live in memory
// schemas only, so both mean the same: open the file named by the argument.
int DbfConnect(sqlite3* db, void* settings, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
    *out = nullptr;
    auto report = [error](const char* message) noexcept {
        sqlite3_free(*error);
        *error = sqlite3_mprintf("%s", message);
    };
    return Guarded(
        [&]() -> int {
            if (argc != 4) {
                *error = sqlite3_mprintf("%s needs exactly one argument: the table file's path", kDbfModuleName);
                return SQLITE_ERROR;
            }
            auto vtab = std::make_unique<DbfVtab>();
            vtab->db = db;
            vtab->settings = static_cast<const DbfModuleSettings*>(settings);
            vtab->path = Dequote(argv[3]);
            vtab->table = DbfTable::Open(vtab->path);
            std::string schema = SchemaOf(*vtab->table);
            int rc = sqlite3_declare_vtab(db, schema.c_str());
            if (rc != SQLITE_OK) {
                *error = sqlite3_mprintf("dBase table %s: cannot declare its columns: %s", vtab->path.c_str(),
                                         sqlite3_errmsg(db));
                return rc;
            }
            // Only statements that name the table themselves may use it: never a trigger or a view
            // (should one ever come into a schema), whose statements the program did not compose.
            // The tables write into the user's files, so nothing may reach them unseen.
            sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
            *out = &vtab.release()->base;
            return SQLITE_OK;
        },
        report);
}

// xDisconnect and xDestroy: forget the table; the file itself is never removed.
int DbfDisconnect(sqlite3_vtab* base) {
    return GuardedVtab(base, [&]() -> int {
        delete reinterpret_cast<DbfVtab*>(base);
        return SQLITE_OK;
    });
}

// xBestIndex: every query is a full scan in record order. An equality between a character field
// and a text literal compared by bytes (collation BINARY) is handed to xFilter, which skips the
// records that cannot satisfy it; SQLite still checks it on the records the scan yields (omit
// stays 0), so the filter only ever saves work. idxStr lists the filtered columns in argv order.
int DbfBestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
    return GuardedVtab(base, [&]() -> int {
        auto* vtab = reinterpret_cast<DbfVtab*>(base);
        double rows = vtab->table ? static_cast<double>(vtab->table->RecordCount()) : 1e6;
        info->estimatedCost = rows + 1;
        info->estimatedRows = static_cast<sqlite3_int64>(rows) + 1;
        info->idxNum = 0;
        if (!vtab->table) return SQLITE_OK;
        const auto& fields = vtab->table->Fields();
        std::string columns;
        int argvIndex = 0;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
            if (c.iColumn < 0 || static_cast<std::size_t>(c.iColumn) >= fields.size()) continue;
            if (!IsCharacter(fields[static_cast<std::size_t>(c.iColumn)])) continue;
            const char* collation = sqlite3_vtab_collation(info, i);
            if (collation == nullptr || sqlite3_stricmp(collation, "BINARY") != 0) continue;
            // Only a literal known now: never an IN list, a column of another table or a parameter.
            sqlite3_value* rhs = nullptr;
            if (sqlite3_vtab_rhs_value(info, i, &rhs) != SQLITE_OK || rhs == nullptr ||
                sqlite3_value_type(rhs) != SQLITE_TEXT)
                continue;
            info->aConstraintUsage[i].argvIndex = ++argvIndex;
            info->aConstraintUsage[i].omit = 0;
            if (!columns.empty()) columns += ',';
            columns += std::to_string(c.iColumn);
        }
        if (argvIndex > 0) {
            info->idxNum = argvIndex;
            info->idxStr = sqlite3_mprintf("%s", columns.c_str());
            if (info->idxStr == nullptr) return SQLITE_NOMEM;
            info->needToFreeIdxStr = 1;
            // Still a full read of the file, with less work per record.
            info->estimatedCost = rows * 0.5 + 1;
            info->estimatedRows = static_cast<sqlite3_int64>(rows / 10) + 1;
        }
        return SQLITE_OK;
    });
}

// xOpen: a new cursor. When the file changed since it was opened (another program rewrote it),
// open it again first, so a scan never reads a mapping that no longer matches the file.
int DbfOpen(sqlite3_vtab* base, sqlite3_vtab_cursor** out) {
    return GuardedVtab(base, [&]() -> int {
        auto* vtab = reinterpret_cast<DbfVtab*>(base);
        try {
            if (!vtab->table->StillCurrent()) {
                std::shared_ptr<DbfTable> fresh = DbfTable::Open(vtab->path);
                if (!SameLayout(*fresh, *vtab->table)) {
                    SetError(base, "dBase table " + vtab->path + " changed its fields while connected; connect again");
                    return SQLITE_ERROR;
                }
                vtab->table = std::move(fresh);
            }
        } catch (const std::exception& e) {
            SetError(base, e.what());
            return SQLITE_ERROR;
        }
        auto* cursor = new DbfCursor();
        cursor->table = vtab->table;
        *out = &cursor->base;
        return SQLITE_OK;
    });
}

// xClose: end of a scan.
int DbfClose(sqlite3_vtab_cursor* base) {
    return GuardedVtab(base->pVtab, [&]() -> int {
        delete reinterpret_cast<DbfCursor*>(base);
        return SQLITE_OK;
    });
}

// Moves the cursor to the first live record at or after its position that passes the filters.
void SkipDeleted(DbfCursor* cursor) {
    const DbfTable& table = *cursor->table;
    const std::uint32_t count = table.RecordCount();
    for (; cursor->record < count; ++cursor->record) {
        if (cursor->record >= cursor->released + kReleaseEvery) {
            table.ReleaseRecords(cursor->released, cursor->record - cursor->released);
            cursor->released = cursor->record;
        }
        const std::uint8_t* record = table.Record(cursor->record);
        if (record[0] == '*') continue;
        bool passes = true;
        for (const auto& filter : cursor->filters) {
            if (!filter.Matches(record)) {
                passes = false;
                break;
            }
        }
        if (passes) break;
    }
}

// xFilter: start a scan at the first live record, with the equalities xBestIndex chose (idxStr: the
// columns of argv). A value that is not text at run time leaves its column unfiltered.
int DbfFilter(sqlite3_vtab_cursor* base, int, const char* idxStr, int argc, sqlite3_value** argv) {
    return GuardedVtab(base->pVtab, [&]() -> int {
        auto* cursor = reinterpret_cast<DbfCursor*>(base);
        cursor->record = 0;
        cursor->released = 0;
        cursor->filters.clear();
        const auto& fields = cursor->table->Fields();
        std::string_view columns = idxStr != nullptr ? idxStr : "";
        for (int i = 0; i < argc && !columns.empty(); ++i) {
            std::size_t comma = columns.find(',');
            std::string_view number = columns.substr(0, comma);
            columns = comma == std::string_view::npos ? std::string_view() : columns.substr(comma + 1);
            std::size_t column = fields.size();
            std::from_chars(number.data(), number.data() + number.size(), column);
            if (column >= fields.size() || !IsCharacter(fields[column])) continue;
            if (sqlite3_value_type(argv[i]) != SQLITE_TEXT) continue;
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
            if (bytes == nullptr) continue;
            EqualityFilter filter;
            filter.offset = fields[column].offset;
            filter.length = fields[column].length;
            filter.value.assign(bytes, static_cast<std::size_t>(sqlite3_value_bytes(argv[i])));
            // The field's text never ends in padding and never runs past the field.
            filter.impossible = filter.value.size() > filter.length ||
                                (!filter.value.empty() && (filter.value.back() == ' ' || filter.value.back() == '\0'));
            cursor->filters.push_back(std::move(filter));
        }
        SkipDeleted(cursor);
        return SQLITE_OK;
    });
}

// xNext: the next live record; records flagged deleted ('*') are skipped.
int DbfNext(sqlite3_vtab_cursor* base) {
    return GuardedVtab(base->pVtab, [&]() -> int {
        auto* cursor = reinterpret_cast<DbfCursor*>(base);
        ++cursor->record;
        SkipDeleted(cursor);
        return SQLITE_OK;
    });
}

// xEof: past the last record.
int DbfEof(sqlite3_vtab_cursor* base) {
    auto* cursor = reinterpret_cast<DbfCursor*>(base);
    return cursor->record >= cursor->table->RecordCount();  // reads two numbers: cannot throw
}

// xColumn: one field of the current record as an SQL value (see DbfVtab.h for the mapping).
int DbfColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column) {
    // The error goes to the value's context, which SQLite reports as the statement's error.
    return Guarded(
        [&]() -> int {
            auto* cursor = reinterpret_cast<DbfCursor*>(base);
            const DbfTable& table = *cursor->table;
            // An UPDATE asks for the columns it does not assign with "no change": leave them unread.
            if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;
            const auto& fields = table.Fields();
            if (column < 0 || static_cast<std::size_t>(column) >= fields.size()) return SQLITE_RANGE;
            const FieldDescriptor& f = fields[static_cast<std::size_t>(column)];
            dbf::FieldValue value;
            dbf::DecodeField(table, f, table.Record(cursor->record), value);
            switch (value.kind) {
                case dbf::FieldValue::Text:
                    // TEXT with the exact byte count (never BLOB), so GBK literals compare equal. Character
                    // bytes are not copied: they stay mapped as long as this cursor (and so its statement)
                    // lives.
                    sqlite3_result_text(ctx, value.text.data(), static_cast<int>(value.text.size()),
                                        value.textInRecord ? SQLITE_STATIC : SQLITE_TRANSIENT);
                    break;
                case dbf::FieldValue::Integer:
                    sqlite3_result_int64(ctx, value.integer);
                    break;
                case dbf::FieldValue::Real:
                    sqlite3_result_double(ctx, value.real);
                    break;
                case dbf::FieldValue::Null:
                    sqlite3_result_null(ctx);
                    break;
            }
            return SQLITE_OK;
        },
        [ctx](const char* message) noexcept { sqlite3_result_error(ctx, message, -1); });
}

// xRowid: the record's number in the file (deleted records count), stable for UPDATE.
int DbfRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    return GuardedVtab(base->pVtab, [&]() -> int {
        *rowid = reinterpret_cast<DbfCursor*>(base)->record;
        return SQLITE_OK;
    });
}

// xUpdate: only UPDATE of character fields, staged until commit. Refuses INSERT, DELETE, a
// changed rowid, assignments to other field types and values longer than the field; a refusal
// fails the statement, and its rollback drops whatever it had staged.
int DbfUpdate(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64*) {
    return GuardedVtab(base, [&]() -> int {
        auto* vtab = reinterpret_cast<DbfVtab*>(base);
        const DbfTable& table = *vtab->table;
        if (argc == 1) {
            SetError(base, "dBase table " + vtab->path + ": deleting records is not supported");
            return SQLITE_ERROR;
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            SetError(base, "dBase table " + vtab->path + ": adding records is not supported");
            return SQLITE_ERROR;
        }
        sqlite3_int64 rowid = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_int64(argv[1]) != rowid || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
            SetError(base, "dBase table " + vtab->path + ": the record number cannot change");
            return SQLITE_ERROR;
        }
        if (rowid < 0 || rowid >= static_cast<sqlite3_int64>(table.RecordCount())) {
            SetError(base, "dBase table " + vtab->path + ": no record " + std::to_string(rowid + 1));
            return SQLITE_ERROR;
        }
        const auto& fields = table.Fields();
        if (static_cast<std::size_t>(argc) != fields.size() + 2) return SQLITE_ERROR;
        // Check every assigned column of this record before staging any of them.
        struct Change {
            std::uint32_t field;
            const char* bytes;
            std::size_t length;
        };
        std::vector<Change> changes;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            sqlite3_value* v = argv[i + 2];
            if (sqlite3_value_nochange(v)) continue;
            const FieldDescriptor& f = fields[i];
            const dbf::FieldType* type = dbf::FindFieldType(f.type);
            if (type == nullptr || !type->updatable) {
                SetError(base, "dBase table " + vtab->path + ": field " + f.name + " of type " +
                                   std::string(1, f.type) + " cannot be updated (only character fields can)");
                return SQLITE_ERROR;
            }
            const char* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
            std::size_t length = bytes ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0;
            if (length > f.length) {
                SetError(base, "dBase table " + vtab->path + ": a value of " + std::to_string(length) +
                                   " bytes does not fit field " + f.name + " of " + std::to_string(f.length) +
                                   " bytes");
                return SQLITE_ERROR;
            }
            changes.push_back({static_cast<std::uint32_t>(i), bytes, length});
        }
        for (const Change& c : changes) {
            StagedChanges& staged = vtab->staged;
            const std::size_t at = staged.bytes.size();
            staged.bytes.append(c.bytes, c.length);
            staged.bytes.append(fields[c.field].length - c.length, ' ');
            staged.changes.push_back({static_cast<std::uint32_t>(rowid), c.field, at});
        }
        return SQLITE_OK;
    });
}

// xBegin: a transaction starts with nothing staged.
int DbfBegin(sqlite3_vtab* base) {
    return GuardedVtab(base, [&]() -> int {
        reinterpret_cast<DbfVtab*>(base)->staged.Clear();
        return SQLITE_OK;
    });
}

// xSync: the commit's first phase writes every staged change in one go, all or nothing. An
// error here fails the commit, and SQLite rolls back (xRollback), so nothing stays half done.
int DbfSync(sqlite3_vtab* base) {
    return GuardedVtab(base, [&]() -> int {
        auto* vtab = reinterpret_cast<DbfVtab*>(base);
        if (vtab->staged.Empty()) return SQLITE_OK;
        try {
            dbf::WriteOptions options;
            options.durable = vtab->settings == nullptr || vtab->settings->durableWrites;
            dbf::WriteFieldViewsInPlace(vtab->path, vtab->staged.Writes(*vtab->table), options);
        } catch (const std::exception& e) {
            SetError(base, e.what());
            return SQLITE_ERROR;
        }
        vtab->staged.Clear();
        return SQLITE_OK;
    });
}

// xCommit: the changes are already in the file (xSync); forget them.
int DbfCommit(sqlite3_vtab* base) {
    return GuardedVtab(base, [&]() -> int {
        reinterpret_cast<DbfVtab*>(base)->staged.Clear();
        return SQLITE_OK;
    });
}

// xRollback: drop the staged changes; the file was not touched.
int DbfRollback(sqlite3_vtab* base) {
    return GuardedVtab(base, [&]() -> int {
        reinterpret_cast<DbfVtab*>(base)->staged.Clear();
        return SQLITE_OK;
    });
}

const sqlite3_module kDbfModule = {
    /* iVersion    */ 1,
    /* xCreate     */ DbfConnect,
    /* xConnect    */ DbfConnect,
    /* xBestIndex  */ DbfBestIndex,
    /* xDisconnect */ DbfDisconnect,
    /* xDestroy    */ DbfDisconnect,
    /* xOpen       */ DbfOpen,
    /* xClose      */ DbfClose,
    /* xFilter     */ DbfFilter,
    /* xNext       */ DbfNext,
    /* xEof        */ DbfEof,
    /* xColumn     */ DbfColumn,
    /* xRowid      */ DbfRowid,
    /* xUpdate     */ DbfUpdate,
    /* xBegin      */ DbfBegin,
    /* xSync       */ DbfSync,
    /* xCommit     */ DbfCommit,
    /* xRollback   */ DbfRollback,
    /* xFindFunction */ nullptr,
    /* xRename     */ nullptr,
    /* xSavepoint  */ nullptr,
    /* xRelease    */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

// SQLite folds identifiers by ASCII letters only, byte by byte (GBK trail bytes included).
std::string FoldLikeSqlite(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A double-quoted SQL identifier.
std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

int RegisterDbfModule(sqlite3* db, const DbfModuleSettings* settings) {
    return sqlite3_create_module_v2(db, kDbfModuleName, &kDbfModule,
                                    const_cast<void*>(static_cast<const void*>(settings)), nullptr);
}

}  // namespace korvat::sqlite
