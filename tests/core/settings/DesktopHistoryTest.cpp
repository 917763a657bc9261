// The desktop program's history in the settings file, the operator map written back, and the
// settings writer's key removal they rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/DesktopHistory.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"
#include "core/text/ProfileFile.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;

// After ten different paths t1..t10 the list is t10 down to t1. Opening t5 again moves it to the
// front instead of adding a second copy, and cutting to eight drops t2 and t1.
TEST(DesktopHistory, RecentTablesNewestFirstWithoutRepeatsAtMostEight) {
    test::TempDir dir;
    const std::string ini = dir.File("korvat.ini");
    test::WriteFile(ini, G("[VOUCHER]\r\n单位=客户\r\n"));
    // The file has a VOUCHER section but no history yet, so the recent list starts empty.
    EXPECT_TRUE(ReadDesktopHistory(ini).recentFiles.empty());
    for (int i = 1; i <= 10; ++i) RememberOpenedFile(ini, "/data/t" + std::to_string(i) + ".dbf");
    DesktopHistory history = RememberOpenedFile(ini, "/data/t5.dbf");
    const std::vector<std::string> expected = {"/data/t5.dbf", "/data/t10.dbf", "/data/t9.dbf", "/data/t8.dbf",
                                               "/data/t7.dbf", "/data/t6.dbf",  "/data/t4.dbf", "/data/t3.dbf"};
    EXPECT_EQ(history.recentFiles, expected);
    // Reading the file again gives the same list, so RememberOpenedFile writes it back; openFolder
    // is the folder of the last path opened.
    EXPECT_EQ(ReadDesktopHistory(ini).recentFiles, expected);
    EXPECT_EQ(ReadDesktopHistory(ini).openFolder, "/data");
    RememberSaveFolder(ini, G("/导出/二月"));
    EXPECT_EQ(ReadDesktopHistory(ini).saveFolder, G("/导出/二月"));
    // The user's own settings stay as they were.
    EXPECT_EQ(TIniFile(ini).ReadProfileString("VOUCHER", G("单位"), ""), G("客户"));
}

// Each case gives a path, its syntax and the folder expected; the last separator ends the folder,
// and a root keeps its separator ("/" or "C:\").
TEST(DesktopHistory, FolderOfAPathStepsOverGbkTrailBytes) {
    // 癨 (0xB0 0x5C) ends in a byte that is a backslash on its own.
    const struct {
        PathSyntax syntax;
        std::string path, folder;
    } cases[] = {
        {PathSyntax::Posix, "/a/b.dbf", "/a"},
        {PathSyntax::Posix, "/b.dbf", "/"},
        {PathSyntax::Posix, "b.dbf", ""},
        {PathSyntax::Posix, "/a/x\\b.dbf", "/a"},  // a backslash is part of a POSIX name
        {PathSyntax::Windows, "C:\\data\\b.dbf", "C:\\data"},
        {PathSyntax::Windows, "C:/data/b.dbf", "C:/data"},  // the form Qt's dialogs give
        {PathSyntax::Windows, "C:\\\xB0\x5C.dbf", "C:\\"},
        {PathSyntax::Windows, "D:\\\xB0\x5C\\x.dbf", "D:\\\xB0\x5C"},
        {PathSyntax::Windows, "b.dbf", ""},
    };
    // The path is printed with a failure so the failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(FolderOfPath(c.path, c.syntax), c.folder) << c.path;
}

// Old names are trimmed (" 王五 " writes key 王五) and matched without regard to case ("ABC" updates
// Abc and keeps its stored spelling). A row with an empty old name is skipped, and an empty new
// name stores an empty value. A stored key not in the map (张三) is removed, a new one (钱七) is
// appended, and [VOUCHER] is untouched.
TEST(OperatorMap, WrittenBackKeysGoneAreRemovedOtherSectionsStay) {
    test::TempDir dir;
    const std::string ini = dir.File("korvat.ini");
    test::WriteFile(ini, G("[OPERATOR]\r\n张三=李四\r\nAbc=x\r\n王五=赵六\r\n[VOUCHER]\r\n前缀=记\r\n"));
    OperatorMap map;
    map.OldNames = {G(" 王五 "), "ABC", "", G("钱七")};
    map.NewNames = {G("孙八"), "y", G("丢"), ""};
    SaveOperatorMap(ini, map);
    EXPECT_EQ(test::ReadFile(ini), G("[OPERATOR]\r\nAbc=y\r\n王五=孙八\r\n钱七=\r\n[VOUCHER]\r\n前缀=记\r\n"));

    // Loading the written file gives three pairs, and 王五 at index 1 maps to 孙八.
    ProgramState state(ini);
    state.LoadSettings();
    EXPECT_EQ(state.operators.OldNames.Count(), 3);
    EXPECT_EQ(state.operators.NewNames[1], G("孙八"));

    const std::string before = test::ReadFile(ini);
    // A key holding '=' or starting with ';' or '[' throws, and the file stays byte for byte as
    // before, even though the valid "fine" row comes first in the map.
    for (const char* bad : {"a=b", ";c", "[d"}) {
        OperatorMap badMap;
        badMap.OldNames = {"fine", bad};
        badMap.NewNames = {"x", "y"};
        EXPECT_THROW(SaveOperatorMap(ini, badMap), EIniFileException) << bad;
        EXPECT_EQ(test::ReadFile(ini), before);
    }
}

// Section and key names match without regard to case, and only the first [A] section is searched,
// even when a later one has the key.
TEST(ProfileFile, DeleteKeyRemovesOnlyTheFirstMatchInTheFirstSection) {
    test::TempDir dir;
    const std::string ini = dir.File("x.ini");
    TIniFile file(ini);
    // With no file the call does nothing and creates no file.
    file.DeleteProfileKey("A", "k");  // no file: nothing
    EXPECT_FALSE(test::Exists(ini));
    // Lines end in both CR LF and bare LF, and the last line has no line end; the text that is
    // kept must come back unchanged.
    test::WriteFile(ini, "[A]\r\nk=1\nK=2\r\n[B]\r\nk=3\r\n[A]\r\nk=4");
    // "a" and "K" match [A] and k=1, and only that first match goes, so K=2 stays.
    file.DeleteProfileKey("a", "K");
    EXPECT_EQ(test::ReadFile(ini), "[A]\r\nK=2\r\n[B]\r\nk=3\r\n[A]\r\nk=4");
    // A missing key, or a missing section, leaves the file as it was.
    file.DeleteProfileKey("B", "missing");
    file.DeleteProfileKey("C", "k");
    EXPECT_EQ(test::ReadFile(ini), "[A]\r\nK=2\r\n[B]\r\nk=3\r\n[A]\r\nk=4");
    // The first call removes K=2; the second finds no k left in the first [A] and leaves k=4 in
    // the later [A].
    file.DeleteProfileKey("A", "k");
    file.DeleteProfileKey("A", "k");  // the second [A] is never consulted
    EXPECT_EQ(test::ReadFile(ini), "[A]\r\n[B]\r\nk=3\r\n[A]\r\nk=4");
    // The path is a folder, not a file, so the delete throws instead of being skipped.
    EXPECT_THROW(TIniFile(dir.Path()).DeleteProfileKey("A", "k"), EIniFileException);
}

}  // namespace
}  // namespace korvat
