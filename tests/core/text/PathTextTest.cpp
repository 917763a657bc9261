// Paths as GBK bytes: the one join, split and plain-name check, in both syntaxes on every system.
#include <gtest/gtest.h>

#include <string>

#include "core/platform/Files.h"
#include "core/text/PathText.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;

// 乗 is 0x81 0x5C and 表 is 0xB1 0xED: their second bytes are no separators.
const std::string kTrail5C = "\x81\x5C";

TEST(PathText, JoinAddsOneSeparatorOnlyWhereNeeded) {
    struct Case {
        std::string folder, name;
        std::string posix, windows;
    };
    const Case cases[] = {
        {"/out", "pzdr.dat", "/out/pzdr.dat", "/out\\pzdr.dat"},
        {"/out/", "pzdr.dat", "/out/pzdr.dat", "/out/pzdr.dat"},
        {"C:\\out\\", "pzdr.dat", "C:\\out\\/pzdr.dat", "C:\\out\\pzdr.dat"},
        {"C:\\out", "pzdr.dat", "C:\\out/pzdr.dat", "C:\\out\\pzdr.dat"},
        {"", "pzdr.dat", "pzdr.dat", "pzdr.dat"},
        // A folder ending in 乗: its trail byte 0x5C is part of the character, so a separator is added.
        {"D:\\" + kTrail5C, "pzdr.dat", "D:\\" + kTrail5C + "/pzdr.dat", "D:\\" + kTrail5C + "\\pzdr.dat"},
        {G("/账套/凭证"), G("导入.dat"), G("/账套/凭证/导入.dat"), G("/账套/凭证\\导入.dat")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::U(c.folder + " + " + c.name));
        EXPECT_EQ(JoinPath(c.folder, c.name, PathSyntax::Posix), c.posix);
        EXPECT_EQ(JoinPath(c.folder, c.name, PathSyntax::Windows), c.windows);
    }
}

TEST(PathText, SplitFindsTheLastWholeSeparator) {
    struct Case {
        std::string path;
        PathSyntax syntax;
        std::string folder, name;
    };
    const Case cases[] = {
        {"/out/pzdr.dat", PathSyntax::Posix, "/out", "pzdr.dat"},
        {"/pzdr.dat", PathSyntax::Posix, "/", "pzdr.dat"},
        {"pzdr.dat", PathSyntax::Posix, ".", "pzdr.dat"},
        {"a\\b.dat", PathSyntax::Posix, ".", "a\\b.dat"},
        {"C:\\out\\pzdr.dat", PathSyntax::Windows, "C:\\out", "pzdr.dat"},
        {"C:\\pzdr.dat", PathSyntax::Windows, "C:\\", "pzdr.dat"},
        {"C:pzdr.dat", PathSyntax::Windows, "C:", "pzdr.dat"},
        {"C:/out/x/pzdr.dat", PathSyntax::Windows, "C:/out/x", "pzdr.dat"},
        // The 0x5C inside 乗 does not split the name.
        {"C:\\out\\" + kTrail5C + ".dat", PathSyntax::Windows, "C:\\out", kTrail5C + ".dat"},
        {"C:\\" + kTrail5C + "\\x.dbf", PathSyntax::Windows, "C:\\" + kTrail5C, "x.dbf"},
        {kTrail5C + ".dat", PathSyntax::Windows, ".", kTrail5C + ".dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::U(c.path));
        const PathParts parts = SplitPath(c.path, c.syntax);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.name, c.name);
    }
}

TEST(PathText, PlainFileNames) {
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"pzdr.dat", true},
        {"pzdr..dat", true},
        {"jckx..dbf", true},
        {"...", true},
        {"JCKX", true},
        {G("凭证导入.dat"), true},
        {kTrail5C + ".dbf", true},
        {"\x95\x5C.dat", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../jckx.dbf", false},
        {"..\\jckx.dbf", false},
        {"a/jckx.dbf", false},
        {"a\\jckx.dbf", false},
        {"/etc/passwd", false},
        {"c:jckx.dbf", false},
        {std::string("jckx\0.dbf", 9), false},
        {"pzdr\t.dat", false},
        {"pzdr\x1F.dat", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << test::U(c.name);
}

TEST(PathText, TheSystemsOwnSyntax) {
    const PathSyntax native = NativePathSyntax();
    EXPECT_EQ(native == PathSyntax::Windows, platform::BackslashSeparatesFolders());
    // What the program path's folder and name are made of, joined again, is the program path.
    const std::string program = platform::ProgramPath();
    const PathParts parts = SplitPath(program);
    EXPECT_EQ(JoinPath(parts.folder, parts.name), program);
}

}  // namespace
}  // namespace korvat
