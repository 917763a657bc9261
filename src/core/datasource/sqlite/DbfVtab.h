// The SQLite virtual-table module "korvat_dbf": one dBase table file seen as an SQL table.
//   CREATE VIRTUAL TABLE s.t USING korvat_dbf('/folder/jckx.dbf')
// Reads by full scans (an equality with a text literal on a character field skips the records
// that differ); UPDATE of character fields is staged and written in place at commit.
#pragma once

#include <string>
#include <string_view>

#include "core/datasource/dbf/FieldTypes.h"

struct sqlite3;

namespace korvat::sqlite {

inline constexpr const char* kDbfModuleName = "korvat_dbf";

// Declared column types, by the field type table (dbf/FieldTypes.h). The reader turns values into
// their text forms by these names.
using dbf::kDeclCharacter;
using dbf::kDeclDate;
using dbf::kDeclDateTime;
using dbf::kDeclInteger;
using dbf::kDeclLogical;
using dbf::kDeclMemo;
using dbf::kDeclReal;

// Settings of the module on one connection; the caller keeps them alive as long as the connection.
struct DbfModuleSettings {
    // False for scratch tables (a working copy rebuilt whenever it is needed): an UPDATE's changes
    // are left to the OS's write-back instead of being flushed to the disk at commit.
    bool durableWrites = true;
};

// ASCII letters upper-cased byte by byte (GBK trail bytes included), as SQLite folds identifiers.
std::string FoldLikeSqlite(std::string_view name);
// name in double quotes, inner double quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// Registers the module on the connection; returns an SQLite result code. settings may be nullptr
// (durable writes).
int RegisterDbfModule(sqlite3* db, const DbfModuleSettings* settings = nullptr);

}  // namespace korvat::sqlite
