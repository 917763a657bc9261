// RenameOperators: the UPDATE text per map entry, quoting, order of the entries, and what a failure
// in the middle leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/datasource/DataSource.h"
#include "core/datasource/OperatorRenaming.h"
#include "core/settings/Settings.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Adds each pair to the two parallel lists in the same step, so entry k pairs OldNames[k] with
// NewNames[k]; MapWithFewerNewNamesStopsAtTheFirstMissingOne breaks this pairing on purpose by
// adding to OldNames alone.
OperatorMap Map(std::initializer_list<std::pair<std::string, std::string>> entries) {
    OperatorMap map;
    for (const auto& [oldName, newName] : entries) {
        map.OldNames.Add(oldName);
        map.NewNames.Add(newName);
    }
    return map;
}

// Each single quote inside either name is doubled, so O'Neil becomes 'O''Neil'. An empty new name
// still gives a quoted empty literal rather than being left out.
TEST(RenameStatementTest, TextOfTheStatement) {
    EXPECT_EQ(RenameStatementText("jckx.dbf", G("张三"), G("李四")),
              G("update jckx.dbf set fprepare = '李四' where fprepare = '张三'"));
    EXPECT_EQ(RenameStatementText("jckx.dbf", "O'Neil", "O'Brien"),
              "update jckx.dbf set fprepare = 'O''Brien' where fprepare = 'O''Neil'");
    EXPECT_EQ(RenameStatementText("T", "A", ""), "update T set fprepare = '' where fprepare = 'A'");
}

class RenameTest : public ::testing::Test {
  protected:
    // Preparers of the table, one record each, in file order.
    void Make(const std::vector<std::string>& preparers) {
        std::vector<test::DbfRecord> records;
        // Record k gets k as its FNUM and preparers[k] as its FPREPARE, so file order follows
        // argument order.
        for (std::size_t k = 0; k < preparers.size(); ++k) records.push_back({{std::to_string(k), preparers[k]}});
        source.Disconnect();  // nothing may hold the table while it is written (Windows refuses)
        // The eight-byte FPREPARE width is what makes the failure test's long name overflow.
        test::WriteDbf(dir.File("jckx.dbf"), {{"FNUM", 'N', 4}, {"FPREPARE", 'C', 8}}, records);
        source.Connect(dir.Path());
    }
    std::vector<std::string> Preparers() {
        Reader reader(source);
        reader.SetQueryText("select fprepare from jckx.dbf");
        reader.Open();
        std::vector<std::string> names;
        // Collects the single selected column of every row the reader counts, in table order,
        // which the ElementsAre checks then compare position by position.
        for (int k = 0; k < reader.RecordCount(); ++k, reader.Next()) names.emplace_back(reader.ValueText(0));
        return names;
    }
    TempDir dir;
    DataSource source;
};

TEST_F(RenameTest, EntriesRenameTheirRecordsOnly) {
    // Two records share a name. The map's third entry matches no record and must not make the call
    // fail.
    Make({G("张三"), G("王五"), "O'Neil", G("张三"), "x"});
    EXPECT_TRUE(
        RenameOperators(source, Map({{G("张三"), G("李四")}, {"O'Neil", "O'Brien"}, {G("无名"), "y"}}), "jckx.dbf"));
    EXPECT_THAT(Preparers(), ElementsAre(G("李四"), G("王五"), "O'Brien", G("李四"), "x"));
}

TEST_F(RenameTest, ChainedEntriesFollowTheMapOrder) {
    Make({"A", "B", "C"});
    // The entries run in map order. A to B turns record 0 into B, then B to C turns records 0 and
    // 1 into C.
    EXPECT_TRUE(RenameOperators(source, Map({{"A", "B"}, {"B", "C"}}), "jckx.dbf"));
    EXPECT_THAT(Preparers(), ElementsAre("C", "C", "C"));

    Make({"A", "B", "C"});
    // In reverse order, B to C changes only record 1 first. A to B then turns record 0 into B, and
    // no later entry renames it.
    EXPECT_TRUE(RenameOperators(source, Map({{"B", "C"}, {"A", "B"}}), "jckx.dbf"));
    EXPECT_THAT(Preparers(), ElementsAre("B", "C", "C"));
}

TEST_F(RenameTest, EmptyNewNameEmptiesThePreparer) {
    Make({G("张三"), "B"});
    EXPECT_TRUE(RenameOperators(source, Map({{G("张三"), ""}}), "jckx.dbf"));
    EXPECT_THAT(Preparers(), ElementsAre("", "B"));
}

TEST_F(RenameTest, FailureInTheMiddleKeepsEarlierRenamesAndRunsNoLaterOne) {
    Make({"A1", "A2", "A3", "A4", "A5"});
    // The third new name does not fit the 8-byte field.
    OperatorMap map = Map({{"A1", "B1"}, {"A2", "B2"}, {"A3", "TOO-LONG-NAME"}, {"A4", "B4"}, {"A5", "B5"}});
    // Entries one and two have already run when entry three is refused. The call returns false and
    // never runs entries four and five.
    EXPECT_FALSE(RenameOperators(source, map, "jckx.dbf"));
    // Nothing is rolled back: the first two renames stay on disk.
    EXPECT_THAT(Preparers(), ElementsAre("B1", "B2", "A3", "A4", "A5"));
}

TEST_F(RenameTest, MapWithFewerNewNamesStopsAtTheFirstMissingOne) {
    Make({"A", "B"});
    OperatorMap map = Map({{"A", "X"}});
    // OldNames now has two entries and NewNames has one. The first rename runs, and the second,
    // which has no new name, makes the call fail with B unchanged.
    map.OldNames.Add("B");
    EXPECT_FALSE(RenameOperators(source, map, "jckx.dbf"));
    EXPECT_THAT(Preparers(), ElementsAre("X", "B"));
}

TEST_F(RenameTest, TableWithoutPreparerColumnFailsUnlessTheMapIsEmpty) {
    // other.dbf has no FPREPARE column, so any rename statement run on it fails.
    test::WriteDbf(dir.File("other.dbf"), {{"FNUM", 'N', 4}}, {{{"1"}}});
    source.Connect(dir.Path());
    EXPECT_FALSE(RenameOperators(source, Map({{"A", "B"}}), "other.dbf"));
    // An empty map runs no statement, so it succeeds even on this table.
    EXPECT_TRUE(RenameOperators(source, OperatorMap{}, "other.dbf"));
}

TEST_F(RenameTest, MissingTableFails) {
    Make({"A"});
    EXPECT_FALSE(RenameOperators(source, Map({{"A", "B"}}), "nosuch.dbf"));
}

TEST_F(RenameTest, EmptyMapDoesNotContactTheDataSource) {
    DataSource never;  // never connected: any statement would fail
    EXPECT_TRUE(RenameOperators(never, OperatorMap{}, "jckx.dbf"));
    EXPECT_FALSE(never.IsConnected());
    // Unlike the disconnected source in the next test, a source that was never connected makes a
    // non-empty map fail.
    EXPECT_FALSE(RenameOperators(never, Map({{"A", "B"}}), "jckx.dbf"));
}

TEST_F(RenameTest, ClosedSourceIsConnectedAgain) {
    Make({"A"});
    source.Disconnect();
    // The call reconnects the previously connected source itself before renaming.
    EXPECT_TRUE(RenameOperators(source, Map({{"A", "B"}}), "jckx.dbf"));
    EXPECT_THAT(Preparers(), ElementsAre("B"));
}

TEST_F(RenameTest, LongPreparerFieldOfK3Tables) {
    // K/3 exports keep preparers in 80 bytes; older ones in 8. A GBK name of five characters fits the first.
    std::vector<test::DbfRecord> records = {{{"0", G("张三")}}};
    test::WriteDbf(dir.File("jckx.dbf"), {{"FNUM", 'N', 4}, {"FPREPARE", 'C', 80}}, records);
    source.Connect(dir.Path());
    // The same kind of rename that the eight-byte field of Make would refuse succeeds here,
    // because only the field width decides whether a name fits.
    EXPECT_TRUE(RenameOperators(source, Map({{G("张三"), G("欧阳大将军")}}), "jckx.dbf"));
    EXPECT_THAT(Preparers(), ElementsAreArray({G("欧阳大将军")}));
}

}  // namespace
}  // namespace korvat
