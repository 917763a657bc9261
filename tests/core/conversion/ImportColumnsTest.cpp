// Column names of the import file from the plug-in's field rows, and import lines split for showing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/conversion/ImportColumns.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;

TEST(ImportColumns, TargetNamesOfTheRowsThatYieldAColumn) {
    PluginDefinition plugin;
    plugin.FieldRows = {G("日期,x,0,FDATE"), G("\"凭证,字\",x,0,FGROUP"), ",x,0,FNUM", G("结束,x,0,FNUM")};
    const struct {
        std::uint32_t fieldCount;
        std::vector<std::string> names;
    } cases[] = {
        {4, {G("日期"), G("凭证,字"), ""}},  // the last row never yields a column
        {2, {G("日期")}},
        {0, {}},                                        // no valid count
        {9, {G("日期"), G("凭证,字"), "", G("结束")}},  // never more than the rows there are
    };
    for (const auto& c : cases) {
        plugin.FieldCount = c.fieldCount;
        EXPECT_EQ(ImportColumnNames(plugin), c.names) << c.fieldCount;
    }
}

TEST(ImportColumns, LinesSplitAtTabsUpToTheLimit) {
    TStringList lines = {"a\tb\t", "\t", "c", "d\te"};
    const std::vector<std::vector<std::string>> expected = {{"a", "b", ""}, {"", ""}, {"c"}};
    EXPECT_EQ(ImportLineValues(lines, 3), expected);
    EXPECT_EQ(ImportLineValues(lines, 100).size(), 4u);
    EXPECT_TRUE(ImportLineValues(lines, -1).empty());
}

}  // namespace
}  // namespace korvat
