// Small text operations: upper-casing, trimming, SQL quoting, byte search, hint and path parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/TextOps.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::U;

// GBK characters whose trail byte is an ASCII byte the rules look for.
const std::string kTrailBackslash = "\x81\x5C";  // 乗
const std::string kTrailBar = "\x81\x7C";        // 亅
const std::string kTrailSmallA = "\x81\x61";     // 乤

TEST(UpperText, UpperCasesAsciiLettersOnly) {
    EXPECT_EQ(UpperText("_m_"), "_M_");
    EXPECT_EQ(UpperText("_ini_"), "_INI_");
    EXPECT_EQ(UpperText("False"), "FALSE");
    EXPECT_EQ(UpperText("azAZ09{}`@~"), "AZAZ09{}`@~");
    EXPECT_EQ(UpperText(""), "");
    EXPECT_EQ(UpperText(std::string("a\0b", 3)), std::string("A\0B", 3));
    // A trail byte that is a small letter belongs to its character and is left alone.
    EXPECT_EQ(UpperText(kTrailSmallA + "a"), kTrailSmallA + "A");
    EXPECT_EQ(UpperText(G("科目代码x")), G("科目代码X"));
    // A lead byte at the very end stands alone.
    EXPECT_EQ(UpperText("a\x81"), "A\x81");
}

TEST(TrimBlanks, RemovesControlBytesAndSpacesAtBothEnds) {
    EXPECT_EQ(TrimBlanks("  a b  "), "a b");
    EXPECT_EQ(TrimBlanks(" \t\r\n"), "");
    EXPECT_EQ(TrimBlanks(std::string("\0\x01x\x1F\x20", 5)), "x");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks(G(" 单位 ")), G("单位"));
    EXPECT_EQ(TrimBlanks("\x7F"), "\x7F");
}

TEST(QuoteSqlText, DoublesSingleQuotes) {
    EXPECT_EQ(QuoteSqlText("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuoteSqlText(""), "''");
    EXPECT_EQ(QuoteSqlText("''"), "''''''");
    EXPECT_EQ(QuoteSqlText(G("张三")), "'" + G("张三") + "'");
}

TEST(FindBytes, SearchesBytesWithoutRegardToCharacters) {
    const auto npos = std::string::npos;
    EXPECT_EQ(FindBytes("", ""), npos);
    EXPECT_EQ(FindBytes("abc", ""), npos);
    EXPECT_EQ(FindBytes("ab", "abc"), npos);
    EXPECT_EQ(FindBytes("abcabc", "bc"), 1u);
    EXPECT_EQ(FindBytes("abc", "abc"), 0u);
    EXPECT_EQ(FindBytes("abc", "x"), npos);
    // A match may begin at a trail byte.
    EXPECT_EQ(FindBytes(kTrailBackslash, "\\"), 1u);
}

TEST(LongHintPart, TakesWhatFollowsTheFirstBar) {
    EXPECT_EQ(LongHintPart(G("打开数据源|打开欲导入的数据")), G("打开欲导入的数据"));
    EXPECT_EQ(LongHintPart("no bar"), "no bar");
    EXPECT_EQ(LongHintPart("a|b|c"), "b|c");
    EXPECT_EQ(LongHintPart("a|"), "");
    EXPECT_EQ(LongHintPart(""), "");
    // The bar inside a double-byte character does not count.
    EXPECT_EQ(LongHintPart(kTrailBar + "x"), kTrailBar + "x");
    EXPECT_EQ(LongHintPart(kTrailBar + "|short"), "short");
}

struct PathCase {
    std::string path;
    std::string dir;
};

TEST(FileDirPart, CutsAfterTheLastRealSeparator) {
    const std::vector<PathCase> cases = {
        {"C:\\K3\\voucher.dbf", "C:\\K3\\"},
        {"C:voucher.dbf", "C:"},
        {"voucher.dbf", ""},
        {"", ""},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"/home/user/voucher.dbf", "/home/user/"},
        {"C:\\a/b", "C:\\a/"},
        // The last folder name ends in a character whose trail byte is a backslash.
        {"C:\\" + kTrailBackslash + "\\x" + kTrailBackslash + "\\v.dbf",
         "C:\\" + kTrailBackslash + "\\x" + kTrailBackslash + "\\"},
        {"C:\\dir\\" + kTrailBackslash + ".dbf", "C:\\dir\\"},
        {kTrailBackslash + "v.dbf", ""},
    };
    for (const PathCase& c : cases) EXPECT_EQ(FileDirPart(c.path), c.dir) << "path: " << U(c.path);
}

struct ExtCase {
    std::string path;
    std::string result;
};

TEST(ReplaceFileExt, ReplacesOrAddsTheExtension) {
    const std::vector<ExtCase> cases = {
        {"C:\\K3\\korvat.exe", "C:\\K3\\korvat.ini"},
        {"korvat", "korvat.ini"},
        {"korvat.tar.gz", "korvat.tar.ini"},
        {"C:\\dir.d\\korvat", "C:\\dir.d\\korvat.ini"},
        {"C:korvat", "C:korvat.ini"},
        {"/opt/dir.d/korvat", "/opt/dir.d/korvat.ini"},
        {"/opt/korvat", "/opt/korvat.ini"},
        {"name.", "name.ini"},
        {"", ".ini"},
        {"C:\\" + kTrailBackslash + "\\k", "C:\\" + kTrailBackslash + "\\k.ini"},
        {"C:\\a.b\\x" + kTrailBackslash, "C:\\a.b\\x" + kTrailBackslash + ".ini"},
        {"C:\\name." + kTrailBackslash + "b", "C:\\name.ini"},  // the extension holds a trail backslash
    };
    for (const ExtCase& c : cases) EXPECT_EQ(ReplaceFileExt(c.path, ".ini"), c.result) << "path: " << U(c.path);
}

TEST(ReplaceChar, ReplacesEveryByteInPlace) {
    std::string code = "1001.01.02";
    ReplaceChar(code, '.', '-');
    EXPECT_EQ(code, "1001-01-02");
    std::string withZero("a.\0.", 4);
    ReplaceChar(withZero, '.', '-');
    EXPECT_EQ(withZero, std::string("a-\0-", 4));
    std::string empty;
    ReplaceChar(empty, '.', '-');
    EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace korvat
