// Comma lists: reading a line into items and writing items back into one line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/CommaText.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using Items = std::vector<std::string>;

// Parses into a fresh list and returns its items, so each case below compares plain vectors and a
// failure shows both sides.
Items Split(std::string_view text) {
    TStringList list;
    SplitCommaText(list, text);
    return list.Items();
}

struct SplitCase {
    std::string text;
    Items items;
};

// The cases show the rules. Blanks and commas both end an item. A comma opens one more item, even
// an empty one: "a," gives "a" and "", but "a, " gives only "a". A doubled quote inside quotes is
// one quote, and an unclosed quote runs to the end. A quote inside an unquoted item stays as it
// is, a semicolon separates nothing, and a zero byte stays inside its item.
TEST(SplitCommaText, ReadsItemsByCommasBlanksAndQuotes) {
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"   \t\r\n", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"a b,c", {"a", "b", "c"}},
        {"a , b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {"a,b,", {"a", "b", ""}},
        {"a,b, ", {"a", "b"}},
        {"  a\tb  ", {"a", "b"}},
        {",", {"", ""}},
        {",,", {"", "", ""}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"\"", {""}},
        {"\"abc", {"abc"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"a\"\"b", {"a\"b"}},
        {"\"a\"b", {"a", "b"}},
        {"\"a\" ,b", {"a", "b"}},
        {"ab\"cd", {"ab\"cd"}},
        {"\"\",\"\"", {"", ""}},
        {"a;b", {"a;b"}},
        {std::string("a\0b,c", 5), {std::string("a\0b", 3), "c"}},
        {G("单位,部门,员工"), {G("单位"), G("部门"), G("员工")}},
        {G("科目代码 代码"), {G("科目代码"), G("代码")}},
        // Trail bytes 0x5C and 0x7C stay inside their items.
        {G("乗,亅"), {G("乗"), G("亅")}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(Split(c.text), c.items) << "text: " << test::U(c.text);
    }
}

// Old items are dropped before reading. An empty line leaves the list empty rather than holding
// one empty item.
TEST(SplitCommaText, ClearsTheListFirst) {
    TStringList list{"old", "items"};
    SplitCommaText(list, "new");
    EXPECT_EQ(list.Items(), Items{"new"});
    SplitCommaText(list, "");
    EXPECT_TRUE(list.Empty());
}

struct JoinCase {
    Items items;
    std::string text;
};

// An item is quoted when it is empty on its own or holds a blank, tab, comma, quote, zero byte or
// control byte, and its quotes are doubled. A lone empty item must become "\"\"", since an empty
// line reads back as no items. Empty items among others stay bare: {"", ""} is written "," and
// reads back as two items.
TEST(JoinCommaText, QuotesOnlyItemsThatNeedIt) {
    const std::vector<JoinCase> cases = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b", "c"}, "a,b,c"},
        {{"", "a"}, ",a"},
        {{"a", ""}, "a,"},
        {{"a", "", "b"}, "a,,b"},
        {{"", ""}, ","},
        {{"x y"}, "\"x y\""},
        {{"x\ty"}, "\"x\ty\""},
        {{"x,y"}, "\"x,y\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a\"b"}, "\"a\"\"b\""},
        {{std::string("a\0b", 3)}, std::string("\"a\0b\"", 5)},
        {{"\x01"}, "\"\x01\""},
        {{"a;b", "!~"}, "a;b,!~"},
        {{G("单位"), G("乗亅")}, G("单位,乗亅")},
    };
    for (const JoinCase& c : cases) {
        TStringList list;
        for (const std::string& item : c.items) list.Add(item);
        EXPECT_EQ(JoinCommaText(list), c.text) << "first item: " << (c.items.empty() ? "" : test::U(c.items[0]));
    }
}

// Joins 2000 random lists of 0 to 5 items, each 0 to 6 bytes long, and requires splitting to give
// the same items back.
TEST(CommaText, SplitGivesBackWhatJoinWrote) {
    // Items from bytes that matter to the rules (blanks, quotes, commas, GBK lead and trail bytes)
    // and ordinary letters; never a zero byte.
    const std::string alphabet = std::string(" \t\r\n\",;'ab") + "\x81\x5C\x7C\xB1\xED\xFE\x40\x7F\x01\x20";
    // A fixed seed makes every run build the same lists, so a failure repeats.
    std::mt19937 random(20070531);
    for (int round = 0; round < 2000; ++round) {
        TStringList list;
        int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            std::string item;
            int length = static_cast<int>(random() % 7);
            for (int k = 0; k < length; ++k) item.push_back(alphabet[random() % alphabet.size()]);
            list.Add(item);
        }
        std::string text = JoinCommaText(list);
        TStringList back;
        SplitCommaText(back, text);
        // ASSERT stops at the first mismatch and shows the joined text that read back wrongly.
        ASSERT_EQ(back.Items(), list.Items()) << "joined text: " << text;
    }
}

}  // namespace
}  // namespace korvat
