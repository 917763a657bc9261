# SQLite for the Windows build: a static library compiled from the amalgamation (sqlite3.c, sqlite3.h)
# that scripts/windows.sh makes from Debian's own sqlite3 source package, the same version as the
# Linux build's libsqlite3-dev. KORVAT_SQLITE_SOURCE_DIR names the folder that holds the two files.
#
# The compile options are those of Debian's debian/rules (the CFLAGS of the libsqlite3 build), so
# that the data source finds the same engine on both systems; the ones the data source relies on:
#   SQLITE_THREADSAFE=1                 as libsqlite3-0 (the connection opens with NOMUTEX)
#   SQLITE_ENABLE_LOAD_EXTENSION        compiled in as on Linux; the connection turns loading off
#                                       (SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION 0) and sets defensive
#                                       mode (SQLITE_DBCONFIG_DEFENSIVE) at run time on both systems
#   SQLITE_MAX_VARIABLE_NUMBER=250000   the limits the statements may reach
#   SQLITE_MAX_SCHEMA_RETRY=25, SQLITE_LIKE_DOESNT_MATCH_BLOBS, SQLITE_OMIT_LOOKASIDE
# and the default limits of the source (SQLITE_MAX_ATTACHED 10, SQLITE_MAX_SQL_LENGTH ...) untouched,
# as Debian leaves them.
set(KORVAT_SQLITE_SOURCE_DIR "" CACHE PATH "Folder holding sqlite3.c and sqlite3.h (Windows build)")
if(NOT EXISTS "${KORVAT_SQLITE_SOURCE_DIR}/sqlite3.c")
    message(FATAL_ERROR "KORVAT_SQLITE_SOURCE_DIR must hold sqlite3.c (scripts/windows.sh makes it)")
endif()

add_library(korvat-sqlite3 STATIC ${KORVAT_SQLITE_SOURCE_DIR}/sqlite3.c)
target_include_directories(korvat-sqlite3 SYSTEM PUBLIC ${KORVAT_SQLITE_SOURCE_DIR})
target_compile_options(korvat-sqlite3 PRIVATE -O2 -fno-strict-aliasing -w)
target_compile_definitions(korvat-sqlite3 PRIVATE
    SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA
    SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS
    SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
    SQLITE_ENABLE_UNLOCK_NOTIFY
    SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB
    SQLITE_ALLOW_ROWID_IN_VIEW
    SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
    SQLITE_ENABLE_LOAD_EXTENSION
    SQLITE_ENABLE_JSON1
    SQLITE_LIKE_DOESNT_MATCH_BLOBS
    SQLITE_THREADSAFE=1
    SQLITE_ENABLE_FTS3_TOKENIZER=1
    SQLITE_USE_URI=1
    SQLITE_MAX_SCHEMA_RETRY=25
    SQLITE_ENABLE_PREUPDATE_HOOK
    SQLITE_ENABLE_SESSION
    SQLITE_ENABLE_STMTVTAB
    SQLITE_MAX_VARIABLE_NUMBER=250000)
add_library(SQLite::SQLite3 ALIAS korvat-sqlite3)
