// The dBase data source: an SQLite connection whose tables are the dBase files of one folder,
// the reader that holds a SELECT's records as text, and the runner of UPDATE statements.
#include "core/datasource/DataSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "core/datasource/sqlite/CallbackGuard.h"
#include "core/datasource/sqlite/DbfVtab.h"
#include "core/platform/Files.h"
#include "core/text/Errors.h"
#include "core/text/Gbk.h"
#include "core/text/NumberText.h"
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
        sqlite3_stmt* next = nullptr;
        const char* after = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &after);
        if (next != nullptr) sqlite3_finalize(next);
        if (rc != SQLITE_OK || next != nullptr) return false;
        if (after == nullptr || after <= tail) return true;  // nothing more to read
        tail = after;
    }
    return true;
}

// Finalizes a statement at the end of a scope.
struct StatementGuard {
    sqlite3_stmt* stmt;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

}  // namespace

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
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw EDataSourceError("Cannot open the data source over " + folder + ": " + message);
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    rc = sqlite::RegisterDbfModule(db, &moduleSettings_);
    if (rc != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw EDataSourceError("Cannot open the data source over " + folder + ": " + message);
    }
    // Sorting (ORDER BY) stays in memory: its temporary files would otherwise go to the system's
    // temporary folder, and a sort may hold up to this much before it spills into a merge.
    rc = sqlite3_exec(db, "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw EDataSourceError("Cannot open the data source over " + folder + ": " + message);
    }
    sqlite3_set_authorizer(db, &DataSource::Authorize, this);
    db_ = db;
    folder_ = folder;
    tables_ = std::make_unique<Tables>();
}

void DataSource::Disconnect() {
    // Readers unlist themselves as they close.
    while (!readers_.empty()) readers_.back()->Close();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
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
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    internal_ = false;
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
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
            int limit = sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, -1);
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

sqlite3_stmt* DataSource::Prepare(const std::string& sql) {
    EnsureConnected();
    const char* begin = sql.data();
    const char* end = sql.data() + sql.size();
    for (int attempt = 0;; ++attempt) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        deniedAction_.clear();
        authorizerFailed_ = false;
        authorizerError_.clear();
        int rc = sqlite3_prepare_v2(db_, begin, static_cast<int>(sql.size()), &stmt, &tail);
        if (rc == SQLITE_OK) {
            if (stmt == nullptr) throw EDataSourceError("The statement is empty");
            if (!TailIsEmpty(db_, tail, end)) {
                sqlite3_finalize(stmt);
                throw EDataSourceError("Only one statement can run at a time: text follows the first statement");
            }
            return stmt;
        }
        std::string message = sqlite3_errmsg(db_);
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

bool DataSource::ReturnsRecords(const std::string& sql) {
    StatementGuard guard{Prepare(sql)};
    return sqlite3_column_count(guard.stmt) > 0;
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// How a column's values become text, chosen by its declared type.
enum class ValueForm { Bytes, Number, Date, Logical, ByStorage };

ValueForm FormOf(const char* declared) {
    if (declared == nullptr) return ValueForm::ByStorage;
    std::string d = sqlite::FoldLikeSqlite(declared);
    if (d == sqlite::kDeclCharacter || d == sqlite::kDeclMemo) return ValueForm::Bytes;
    if (d == sqlite::kDeclInteger || d == sqlite::kDeclReal) return ValueForm::Number;
    if (d == sqlite::kDeclDate || d == sqlite::kDeclDateTime) return ValueForm::Date;
    if (d == sqlite::kDeclLogical) return ValueForm::Logical;
    return ValueForm::ByStorage;
}

// One piece of a short date pattern: a literal text or a date part of some width.
struct DatePiece {
    char part = 0;  // 'y', 'M', 'd' or 0 for literal
    int width = 0;
    std::string literal;
};

// Tokens: yyyy (4-digit year), yy (2 digits), y; MM, M; dd, d. Text in single quotes is literal;
// everything else is copied, stepping over GBK characters whole so a trail byte is never a token.
std::vector<DatePiece> ParseDatePattern(std::string_view pattern) {
    std::vector<DatePiece> pieces;
    auto literal = [&](std::string_view text) {
        if (pieces.empty() || pieces.back().part != 0) pieces.push_back({});
        pieces.back().literal.append(text);
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == 'y' || c == 'M' || c == 'd') {
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            pieces.push_back({c, static_cast<int>(j - i), {}});
            i = j;
        } else if (c == '\'') {
            std::size_t j = pattern.find('\'', i + 1);
            if (j == std::string_view::npos) j = pattern.size();
            literal(pattern.substr(i + 1, j - i - 1));
            i = j < pattern.size() ? j + 1 : j;
        } else {
            std::size_t next = NextCharPos(pattern, i);
            literal(pattern.substr(i, next - i));
            i = next;
        }
    }
    return pieces;
}

void AppendNumber(std::string& out, int value, int minDigits) {
    char buffer[12];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int k = n; k < minDigits; ++k) out += '0';
    while (n > 0) out += buffer[--n];
}

void AppendDate(std::string& out, const std::vector<DatePiece>& pattern, int year, int month, int day) {
    for (const auto& p : pattern) {
        switch (p.part) {
            case 'y':
                if (p.width >= 3)
                    AppendNumber(out, year, 4);
                else
                    AppendNumber(out, year % 100, p.width);
                break;
            case 'M':
                AppendNumber(out, month, p.width >= 2 ? 2 : 1);
                break;
            case 'd':
                AppendNumber(out, day, p.width >= 2 ? 2 : 1);
                break;
            default:
                out += p.literal;
                break;
        }
    }
}

// 'YYYY-MM-DD' (optionally followed by a time) as the vtab writes dates.
bool ReadIsoDate(std::string_view text, int& year, int& month, int& day) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
    auto digits = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t k = from; k < from + count; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            value = value * 10 + (text[k] - '0');
        }
        return true;
    };
    return digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day);
}

void AppendVarint(std::string& out, std::size_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

std::size_t ReadVarint(const char*& p) {
    std::size_t value = 0;
    int shift = 0;
    for (;;) {
        auto byte = static_cast<unsigned char>(*p++);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
        shift += 7;
    }
}

}  // namespace

// Every record's values as text, one row after another in large blocks: per row the byte length
// of each value (varints), then the values' bytes. A row never spans two blocks.
struct Reader::Snapshot {
    static constexpr std::size_t kFirstBlock = 64 * 1024;
    static constexpr std::size_t kLargestBlock = 16 * 1024 * 1024;

    std::vector<std::string> names;
    std::int64_t rows = 0;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<std::size_t> used;
    std::vector<std::size_t> capacity;
    std::size_t nextBlock = kFirstBlock;

    // Reading position: the row after the current one starts at (block, pos).
    std::size_t block = 0;
    std::size_t pos = 0;
    std::vector<std::string_view> current;

    char* Reserve(std::size_t size) {
        if (blocks.empty() || capacity.back() - used.back() < size) {
            std::size_t cap = std::max(size, nextBlock);
            nextBlock = std::min(kLargestBlock, nextBlock * 2);
            blocks.push_back(std::make_unique<char[]>(cap));
            used.push_back(0);
            capacity.push_back(cap);
        }
        char* p = blocks.back().get() + used.back();
        used.back() += size;
        return p;
    }

    void LoadRow() {
        while (block < blocks.size() && pos >= used[block]) {
            ++block;
            pos = 0;
        }
        const char* start = blocks[block].get() + pos;
        const char* p = start;
        std::size_t lengths[64];
        std::vector<std::size_t> many;
        std::size_t* len = lengths;
        if (current.size() > 64) {
            many.resize(current.size());
            len = many.data();
        }
        for (std::size_t i = 0; i < current.size(); ++i) len[i] = ReadVarint(p);
        for (std::size_t i = 0; i < current.size(); ++i) {
            current[i] = std::string_view(p, len[i]);
            p += len[i];
        }
        pos += static_cast<std::size_t>(p - start);
    }
};

Reader::Reader(DataSource& source) : source_(source) {}

Reader::~Reader() { Close(); }

void Reader::SetQueryText(std::string sql) {
    Close();
    sql_ = std::move(sql);
}

void Reader::Open() {
    Close();
    sqlite3_stmt* stmt = source_.Prepare(sql_);
    StatementGuard guard{stmt};
    if (!sqlite3_stmt_readonly(stmt)) throw EDataSourceError("The reader runs only statements that read records");
    int columns = sqlite3_column_count(stmt);
    if (columns == 0) throw EDataSourceError("The statement returns no records");

    auto snapshot = std::make_unique<Snapshot>();
    std::vector<ValueForm> forms;
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        snapshot->names.emplace_back(name ? name : "");
        forms.push_back(FormOf(sqlite3_column_decltype(stmt, i)));
    }
    std::vector<DatePiece> datePattern = ParseDatePattern(source_.DatePattern());

    std::string values;  // the current row's text forms, one after another
    std::string header;  // their lengths as varints
    std::vector<std::size_t> lengths(static_cast<std::size_t>(columns));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        values.clear();
        header.clear();
        for (int i = 0; i < columns; ++i) {
            std::size_t before = values.size();
            // One call for the value, then the cheap accessors on it: the statement runs on this
            // thread only, and the value is read before the next step.
            sqlite3_value* value = sqlite3_column_value(stmt, i);
            int type = sqlite3_value_type(value);
            if (type != SQLITE_NULL) {
                ValueForm form = forms[static_cast<std::size_t>(i)];
                bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
                if (form == ValueForm::Logical && number) {
                    values += sqlite3_value_int64(value) != 0 ? "True" : "False";
                } else if ((form == ValueForm::Number || form == ValueForm::ByStorage) && number) {
                    double v = type == SQLITE_INTEGER ? static_cast<double>(sqlite3_value_int64(value))
                                                      : sqlite3_value_double(value);
                    AppendFloatGeneral(values, v);
                } else {
                    // The bytes of TEXT and BLOB alike: value_blob neither converts nor copies
                    // (value_text would copy to add a terminating zero).
                    const char* bytes = static_cast<const char*>(sqlite3_value_blob(value));
                    std::size_t size = static_cast<std::size_t>(sqlite3_value_bytes(value));
                    std::string_view text(bytes ? bytes : "", bytes ? size : 0);
                    int y, m, d;
                    if (form == ValueForm::Date && ReadIsoDate(text, y, m, d))
                        AppendDate(values, datePattern, y, m, d);
                    else
                        values.append(text);
                }
            }
            lengths[static_cast<std::size_t>(i)] = values.size() - before;
        }
        for (std::size_t length : lengths) AppendVarint(header, length);
        char* p = snapshot->Reserve(header.size() + values.size());
        std::memcpy(p, header.data(), header.size());
        if (!values.empty()) std::memcpy(p + header.size(), values.data(), values.size());
        ++snapshot->rows;
    }
    if (rc != SQLITE_DONE) throw EDataSourceError(sqlite3_errmsg(source_.db_));

    snapshot->current.resize(static_cast<std::size_t>(columns));
    if (snapshot->rows > 0) snapshot->LoadRow();
    snapshot_ = std::move(snapshot);
    current_ = 0;
    active_ = true;
    source_.readers_.push_back(this);
    registered_ = true;
}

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

int Reader::RecordCount() const {
    if (!active_) throw EDataSourceError("The reader is not open");
    return static_cast<int>(snapshot_->rows);
}

void Reader::Next() {
    if (!active_) throw EDataSourceError("The reader is not open");
    if (current_ >= snapshot_->rows) return;
    ++current_;
    if (current_ < snapshot_->rows) snapshot_->LoadRow();
}

bool Reader::Eof() const { return !active_ || current_ >= snapshot_->rows; }

int Reader::FieldCount() const {
    if (!active_) throw EDataSourceError("The reader is not open");
    return static_cast<int>(snapshot_->names.size());
}

const std::string& Reader::FieldName(int field) const {
    if (!active_) throw EDataSourceError("The reader is not open");
    if (field < 0 || field >= static_cast<int>(snapshot_->names.size()))
        throw EDataSourceError("No field number " + std::to_string(field));
    return snapshot_->names[static_cast<std::size_t>(field)];
}

int Reader::FieldIndex(std::string_view name) const {
    if (!active_) throw EDataSourceError("The reader is not open");
    std::string wanted = sqlite::FoldLikeSqlite(name);
    for (std::size_t i = 0; i < snapshot_->names.size(); ++i)
        if (sqlite::FoldLikeSqlite(snapshot_->names[i]) == wanted) return static_cast<int>(i);
    throw EDataSourceError("Field " + std::string(name) + " not found");
}

void Reader::RequireRecord() const {
    if (!active_) throw EDataSourceError("The reader is not open");
    if (current_ >= snapshot_->rows) throw EDataSourceError("No current record");
}

std::string_view Reader::ValueText(int field) const {
    RequireRecord();
    if (field < 0 || field >= static_cast<int>(snapshot_->current.size()))
        throw EDataSourceError("No field number " + std::to_string(field));
    return snapshot_->current[static_cast<std::size_t>(field)];
}

// ---------------------------------------------------------------------------------------------
// Statement

std::int64_t Statement::Run() {
    sqlite3_stmt* stmt = source_.Prepare(sql_);
    StatementGuard guard{stmt};
    if (sqlite3_column_count(stmt) > 0)
        throw EDataSourceError("The statement returns records; only statements that change records run here");
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw EDataSourceError(sqlite3_errmsg(source_.db_));
    return sqlite3_changes64(source_.db_);
}

}  // namespace korvat
