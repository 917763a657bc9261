// The one guard around every callback that SQLite's C code calls into (the virtual-table methods
// and the authorizer): no C++ exception may unwind through SQLite's frames, which would leave its
// locks, statements and memory in whatever state they had.
#pragma once

#include <sqlite3.h>

#include <exception>
#include <new>

namespace korvat::sqlite {

// How many guarded callbacks are running on this thread. Read by the allocation-failure test, which
// makes allocations fail only while a callback runs.
inline int& CallbacksRunning() noexcept {
    thread_local int running = 0;
    return running;
}

// Runs body, which returns an SQLite result code, and returns that code. Any exception instead
// gives report the message (a C string that lives only during the call; report must not throw)
// and returns SQLITE_NOMEM for an allocation failure, SQLITE_ERROR for any other.
template <typename Body, typename Report>
int Guarded(Body&& body, Report&& report) noexcept {
    struct Running {
        Running() noexcept { ++CallbacksRunning(); }
        ~Running() { --CallbacksRunning(); }
    } running;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        report(e.what());
        return SQLITE_ERROR;
    } catch (...) {
        report("an unknown error");
        return SQLITE_ERROR;
    }
}

// For a callback of a virtual table or of one of its cursors: the message becomes the table's
// error message (zErrMsg), which SQLite hands on as the statement's.
template <typename Body>
int GuardedVtab(sqlite3_vtab* vtab, Body&& body) noexcept {
    return Guarded(body, [vtab](const char* message) noexcept {
        if (vtab == nullptr) return;
        sqlite3_free(vtab->zErrMsg);
        vtab->zErrMsg = sqlite3_mprintf("%s", message);  // nullptr when even this fails: SQLite copes
    });
}

}  // namespace korvat::sqlite
