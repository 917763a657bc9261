// Allocation failures inside the data source's SQLite callbacks (virtual table and authorizer):
// every C++ allocation made inside a callback while a statement runs fails once in turn, and each
// time the statement ends with a clean error (or succeeds), nothing our code allocated is left
// behind, and the table file is either untouched or completely updated. This program replaces the
// global operator new to make allocation N fail; it runs on its own so that no other test sees that.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/datasource/DataSource.h"
#include "core/datasource/sqlite/CallbackGuard.h"
#include "core/text/Errors.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace {

std::atomic<long> g_allocationsBeforeFailure{-1};  // -1: never fail
std::atomic<long> g_failuresMade{0};
std::atomic<long> g_live{0};  // blocks from operator new not yet deleted

// Only allocations inside a callback count towards the failure.
void* Allocate(std::size_t size) {
    long left =
        korvat::sqlite::CallbacksRunning() > 0 ? g_allocationsBeforeFailure.load(std::memory_order_relaxed) : -1;
    if (left == 0) {
        g_allocationsBeforeFailure.store(-1, std::memory_order_relaxed);  // one failure per run
        g_failuresMade.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    if (left > 0) g_allocationsBeforeFailure.store(left - 1, std::memory_order_relaxed);
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Release(void* block) noexcept {
    if (block == nullptr) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

namespace korvat {
namespace {

using test::DbfField;
using test::DbfRecord;

const std::vector<DbfField> kFields = {{"FPREPARE", 'C', 20}, {"FNUM", 'N', 6}, {"FEXP", 'M', 10}, {"FDATE", 'D', 8}};

std::vector<DbfRecord> Records() {
    std::vector<DbfRecord> records;
    for (int i = 0; i < 40; ++i) {
        DbfRecord r;
        r.values = {i % 3 == 0 ? "zhang" : "wang", std::to_string(40 - i), "memo text " + std::to_string(i),
                    "20070531"};
        r.deleted = i % 7 == 6;
        records.push_back(r);
    }
    return records;
}

std::string SelectAll(DataSource& source, const std::string& sql) {
    Reader reader(source);
    reader.SetQueryText(sql);
    reader.Open();
    std::string all;
    for (int k = 0; k < reader.RecordCount(); ++k, reader.Next())
        for (int i = 0; i < reader.FieldCount(); ++i) all += std::string(reader.ValueText(i)) + "|";
    return all;
}

struct Scenario {
    const char* name;
    std::string sql;
    bool update;
    bool refused = false;  // the authorizer refuses it when nothing fails
};

// The statements touch every callback that allocates: the table's registration (xConnect and the
// authorizer), xBestIndex with a usable equality, xOpen, xFilter, xColumn of a memo field, and
// xUpdate with xSync for the UPDATE.
const Scenario kScenarios[] = {
    {"select with an equality, a memo and an ordering",
     "select FPREPARE, FEXP, FNUM, FDATE from jckx.dbf where FPREPARE = 'zhang' order by FNUM", false},
    {"select of a function over every record", "select upper(FPREPARE) || FEXP from jckx.dbf where FNUM > 3", false},
    {"update of the matching records", "update jckx.dbf set FPREPARE = 'li si' where FPREPARE = 'zhang'", true},
    // The authorizer folds a long function name and names the refusal.
    {"a refused function with a long name", "select load_extension('x') from jckx.dbf where readfile_of_a_long_name(1)",
     false, true},
};

TEST(AllocationFailure, InEachCallbackGivesACleanErrorAndLeavesNothing) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        test::TempDir dir;
        const std::string table = dir.File("jckx.dbf");
        test::WriteDbf(table, kFields, Records());
        const std::string original = test::ReadFile(table);

        // What the statement gives (or makes of the file) when nothing fails.
        std::string expected;
        std::string updatedFile;
        {
            DataSource source;
            source.Connect(dir.Path());
            if (s.update) {
                Statement statement(source);
                statement.SetText(s.sql);
                EXPECT_GT(statement.Run(), 0);
                updatedFile = test::ReadFile(table);
                test::WriteFile(table, original);
            } else if (s.refused) {
                EXPECT_THROW(SelectAll(source, s.sql), EDataSourceError);
            } else {
                expected = SelectAll(source, s.sql);
            }
        }

        int cleanErrors = 0;
        bool succeeded = false;
        for (long failAt = 0; failAt < 100000 && !succeeded; ++failAt) {
            std::string outcome;
            outcome.reserve(4096);  // so that the outcome itself is no block of the count
            const long liveBefore = g_live.load();
            const long failuresBefore = g_failuresMade.load();
            {
                DataSource source;
                source.Connect(dir.Path());
                g_allocationsBeforeFailure = failAt;
                try {
                    if (s.update) {
                        Statement statement(source);
                        statement.SetText(s.sql);
                        statement.Run();
                    } else {
                        outcome = SelectAll(source, s.sql);
                    }
                } catch (const EDataSourceError& e) {
                    outcome = std::string("error: ") + e.what();
                } catch (const std::bad_alloc&) {
                    outcome = "error: out of memory";
                }
                g_allocationsBeforeFailure = -1;
            }
            const long liveAfter = g_live.load();
            const bool failed = g_failuresMade.load() != failuresBefore;
            if (!failed) succeeded = true;
            SCOPED_TRACE("allocation " + std::to_string(failAt) + " failed: " + outcome);
            EXPECT_EQ(liveAfter, liveBefore) << "blocks left behind";
            if (s.refused && !failed) {
                EXPECT_EQ(outcome.rfind("error: Statement refused: the function", 0), 0u) << outcome;
            } else if (outcome.rfind("error: ", 0) == 0) {
                EXPECT_TRUE(failed);
                ++cleanErrors;
                const std::string file = test::ReadFile(table);
                if (s.update) {
                    EXPECT_TRUE(file == original || file == updatedFile) << "a partly updated table";
                }
            } else if (!s.update) {
                EXPECT_EQ(outcome, expected);
            } else {
                EXPECT_EQ(test::ReadFile(table), updatedFile);
            }
            if (s.update) test::WriteFile(table, original);
        }
        EXPECT_TRUE(succeeded);
        EXPECT_GT(cleanErrors, 0);
        std::cout << s.name << ": " << cleanErrors << " failing allocations, each a clean error\n";
    }
}

}  // namespace
}  // namespace korvat
