// The dBase data source: an SQLite connection whose tables are the dBase files of one folder, its
// authorizer and table registration, and the runner of UPDATE statements.
#include "core/datasource/DataSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "core/datasource/sqlite/CallbackGuard.h"
#include "core/datasource/sqlite/DbfVtab.h"
#include "core/platform/Files.h"
#include "core/text/PathText.h"
#include "core/text/TextOps.h"

namespace korvat {
namespace {

// How many times one statement may send us looking for a table before we give up.
constexpr int kMaxRegistrationsPerStatement = 16;

bool EndsWithDbf(std::string_view name) {
    return name.size() > 4 && sqlite::FoldLikeSqlite(name.substr(name.size() - 4)) == ".DBF";
}

// The table file of the folder that a table name addresses: the file of that name (the exact
// spelling first, else the first one that matches ignoring ASCII letter case) when it is a .dbf
// file; a name without any period also finds NAME.dbf. Only names of the folder's own entries can
// match, so a name holding a path never reaches outside the folder.
std::optional<std::string> FindTableFile(const std::string& folder, const std::string& name) {
    std::string wanted = name;
    if (!EndsWithDbf(wanted)) {
        if (wanted.find('.') != std::string::npos) return std::nullopt;
        wanted += ".dbf";
    }
    std::string wantedFolded = sqlite::FoldLikeSqlite(wanted);
    std::optional<std::string> best;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        if (!entry.regularFile || sqlite::FoldLikeSqlite(entry.name) != wantedFolded) continue;
        if (entry.name == wanted) return JoinPath(folder, entry.name);
        if (!best || entry.name < *best) best = entry.name;
    }
    if (best) return JoinPath(folder, *best);
    return std::nullopt;
}

const char* ActionName(int action) {
    switch (action) {
        case SQLITE_ATTACH:
            return "ATTACH";
        case SQLITE_DETACH:
            return "DETACH";
        case SQLITE_RECURSIVE:
            return "a recursive WITH";
        case SQLITE_PRAGMA:
            return "PRAGMA";
        case SQLITE_INSERT:
            return "INSERT";
        case SQLITE_DELETE:
            return "DELETE";
        case SQLITE_TRANSACTION:
            return "BEGIN, COMMIT or ROLLBACK";
        case SQLITE_SAVEPOINT:
            return "SAVEPOINT";
        case SQLITE_ALTER_TABLE:
            return "ALTER TABLE";
        case SQLITE_REINDEX:
            return "REINDEX";
        case SQLITE_ANALYZE:
            return "ANALYZE";
        case SQLITE_CREATE_VTABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_VIEW:
            return "CREATE";
        case SQLITE_DROP_VTABLE:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_DROP_TEMP_TRIGGER:
        case SQLITE_DROP_TEMP_VIEW:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_VIEW:
            return "DROP";
        default:
            return "this kind of statement";
    }
}

// Functions that reach outside plain value computing.
bool IsRefusedFunction(const char* name) {
    if (name == nullptr) return false;
    std::string folded = sqlite::FoldLikeSqlite(name);
    return folded == "LOAD_EXTENSION" || folded == "FTS3_TOKENIZER" || folded == "READFILE" || folded == "WRITEFILE" ||
           folded == "EDIT";
}

// The statement after the first one holds nothing but blanks, semicolons and comments.
bool TailIsEmpty(sqlite3* db, const char* tail, const char* end) {
    while (tail < end) {
        if (*tail == '\0') return false;  // a zero byte would hide the rest from SQLite
        sqlite3_stmt* raw = nullptr;
        const char* after = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &raw, &after);
        const StatementHandle next(raw);
        if (rc != SQLITE_OK || next != nullptr) return false;
        if (after == nullptr || after <= tail) return true;  // nothing more to read
        tail = after;
    }
    return true;
}

}  // namespace

void CloseConnection::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void FinalizeStatement::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

// The table registrations of one connection.
struct DataSource::Tables {
    std::set<std::string> registered;   // folded "schema\ntable"
    std::vector<std::string> attached;  // schemas we attached, oldest first (as spelled)
};

DataSource::DataSource() = default;

DataSource::~DataSource() { Disconnect(); }

void DataSource::Connect(const std::string& folder) {
    moduleSettings_ = sqlite::DbfModuleSettings{};
    Open(folder);
}

void DataSource::Open(const std::string& folder) {
    Disconnect();
    if (folder.empty() || !platform::IsDirectory(folder))
        throw EDataSourceError("The data source folder " + folder + " does not exist");
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    ConnectionHandle db(raw);  // closed on every way out until it is ours
    auto fail = [&](const std::string& message) {
        throw EDataSourceError("Cannot open the data source over " + folder + ": " + message);
    };
    if (rc != SQLITE_OK) fail(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    rc = sqlite::RegisterDbfModule(db.get(), &moduleSettings_);
    if (rc != SQLITE_OK) fail(sqlite3_errmsg(db.get()));
    // Sorting (ORDER BY) stays in memory: its temporary files would otherwise go to the system's
    // temporary folder, and a sort may hold up to this much before it spills into a merge.
    rc = sqlite3_exec(db.get(), "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(sqlite3_errmsg(db.get()));
    sqlite3_set_authorizer(db.get(), &DataSource::Authorize, this);
    db_ = std::move(db);
    folder_ = folder;
    tables_ = std::make_unique<Tables>();
}

void DataSource::Disconnect() {
    // Readers unlist themselves as they close.
    while (!readers_.empty()) readers_.back()->Close();
    db_.reset();
    tables_.reset();
}

bool DataSource::IsConnected() const { return db_ != nullptr; }

void DataSource::EnsureConnected() {
    if (db_ != nullptr) return;
    if (folder_.empty()) throw EDataSourceError("The data source was never connected to a folder");
    Open(folder_);
}

int DataSource::Authorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
    auto* source = static_cast<DataSource*>(self);
    // A failure inside refuses the statement; Prepare reports why instead of a refusal.
    const int rc = sqlite::Guarded(
        [&]() -> int {
            if (source->internal_) return SQLITE_OK;
            // The schema's own tables (sqlite_master ...): changing them means CREATE or DROP.
            const bool schemaTable =
                a != nullptr && sqlite::FoldLikeSqlite(std::string_view(a).substr(0, 7)) == "SQLITE_";
            switch (action) {
                case SQLITE_SELECT:
                case SQLITE_READ:
                    return SQLITE_OK;
                // A recursive WITH is refused: neither statement shape needs one, and a plug-in's ordering
                // text or field name could otherwise hold a query that never ends (the run would hang, and
                // not even an interrupt would stop it). Without recursion every statement comes to an end.
                case SQLITE_RECURSIVE:
                    break;
                case SQLITE_UPDATE:
                    if (!schemaTable) return SQLITE_OK;
                    break;
                case SQLITE_FUNCTION:
                    if (!IsRefusedFunction(b)) return SQLITE_OK;
                    break;
                default:
                    break;
            }
            // The first refusal names the statement (a CREATE is also an INSERT into the schema, and so on).
            if (source->deniedAction_.empty()) {
                if (action == SQLITE_FUNCTION)
                    source->deniedAction_ = std::string("the function ") + b + "()";
                else if (schemaTable)
                    source->deniedAction_ = "CREATE or DROP";
                else
                    source->deniedAction_ = ActionName(action);
            }
            return SQLITE_DENY;
        },
        [source](const char* message) noexcept {
            source->authorizerFailed_ = true;
            try {
                source->authorizerError_ = message;
            } catch (...) {  // the text stays as it was; Prepare then says "out of memory"
            }
        });
    return rc == SQLITE_OK || rc == SQLITE_DENY || rc == SQLITE_IGNORE ? rc : SQLITE_DENY;
}

void DataSource::RunInternal(const std::string& sql) {
    internal_ = true;
    char* error = nullptr;
    int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error);
    internal_ = false;
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_.get());
        sqlite3_free(error);
        throw EDataSourceError(message);
    }
}

bool DataSource::RegisterTable(const std::string& name) {
    std::optional<std::string> file = FindTableFile(folder_, name);
    if (!file) return false;
    // "jckx.dbf" unquoted is schema jckx, table dbf; quoted it is the table "jckx.dbf" of main.
    std::vector<std::pair<std::string, std::string>> forms;
    std::size_t first = name.find('.');
    std::size_t last = name.rfind('.');
    if (first != std::string::npos && first > 0 && first + 1 < name.size())
        forms.emplace_back(name.substr(0, first), name.substr(first + 1));
    if (last != first && last + 1 < name.size()) forms.emplace_back(name.substr(0, last), name.substr(last + 1));
    forms.emplace_back("main", name);

    for (const auto& [schema, table] : forms) {
        std::string key = sqlite::FoldLikeSqlite(schema) + '\n' + sqlite::FoldLikeSqlite(table);
        if (tables_->registered.count(key) != 0) continue;
        std::string foldedSchema = sqlite::FoldLikeSqlite(schema);
        bool builtIn = foldedSchema == "MAIN" || foldedSchema == "TEMP";
        bool attached = std::any_of(tables_->attached.begin(), tables_->attached.end(),
                                    [&](const std::string& s) { return sqlite::FoldLikeSqlite(s) == foldedSchema; });
        if (!builtIn && !attached) {
            int limit = sqlite3_limit(db_.get(), SQLITE_LIMIT_ATTACHED, -1);
            if (limit > 0 && static_cast<int>(tables_->attached.size()) >= limit) {
                // Make room: the schema attached first goes (it is attached again when needed).
                std::string oldest = tables_->attached.front();
                RunInternal("DETACH DATABASE " + sqlite::QuoteIdentifier(oldest));
                tables_->attached.erase(tables_->attached.begin());
                std::string prefix = sqlite::FoldLikeSqlite(oldest) + '\n';
                for (auto it = tables_->registered.begin(); it != tables_->registered.end();) {
                    it = it->compare(0, prefix.size(), prefix) == 0 ? tables_->registered.erase(it) : std::next(it);
                }
            }
            RunInternal("ATTACH DATABASE ':memory:' AS " + sqlite::QuoteIdentifier(schema));
            tables_->attached.push_back(schema);
        }
        RunInternal("CREATE VIRTUAL TABLE " + sqlite::QuoteIdentifier(schema) + "." + sqlite::QuoteIdentifier(table) +
                    " USING " + sqlite::kDbfModuleName + "(" + QuoteSqlText(*file) + ")");
        tables_->registered.insert(key);
        return true;
    }
    return false;
}

StatementHandle DataSource::Prepare(const std::string& sql) {
    EnsureConnected();
    const char* begin = sql.data();
    const char* end = sql.data() + sql.size();
    for (int attempt = 0;; ++attempt) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        deniedAction_.clear();
        authorizerFailed_ = false;
        authorizerError_.clear();
        int rc = sqlite3_prepare_v2(db_.get(), begin, static_cast<int>(sql.size()), &raw, &tail);
        StatementHandle stmt(raw);
        if (rc == SQLITE_OK) {
            if (stmt == nullptr) throw EDataSourceError("The statement is empty");
            if (!TailIsEmpty(db_.get(), tail, end))
                throw EDataSourceError("Only one statement can run at a time: text follows the first statement");
            return stmt;
        }
        std::string message = sqlite3_errmsg(db_.get());
        if (authorizerFailed_)
            throw EDataSourceError("The statement could not be checked: " +
                                   (authorizerError_.empty() ? std::string("out of memory") : authorizerError_));
        if (rc == SQLITE_AUTH || !deniedAction_.empty()) {
            std::string what = deniedAction_.empty() ? "this statement" : deniedAction_;
            throw EDataSourceError("Statement refused: " + what + " is not allowed by the data source");
        }
        static const std::string kNoSuchTable = "no such table: ";
        if (attempt < kMaxRegistrationsPerStatement && message.compare(0, kNoSuchTable.size(), kNoSuchTable) == 0 &&
            RegisterTable(message.substr(kNoSuchTable.size()))) {
            continue;
        }
        throw EDataSourceError(message);
    }
}

bool DataSource::ReturnsRecords(const std::string& sql) { return sqlite3_column_count(Prepare(sql).get()) > 0; }

// ---------------------------------------------------------------------------------------------
// Statement

std::int64_t Statement::Run() {
    const StatementHandle statement = source_.Prepare(sql_);
    sqlite3_stmt* stmt = statement.get();
    if (sqlite3_column_count(stmt) > 0)
        throw EDataSourceError("The statement returns records; only statements that change records run here");
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw EDataSourceError(sqlite3_errmsg(source_.db_.get()));
    return sqlite3_changes64(source_.db_.get());
}

}  // namespace korvat
