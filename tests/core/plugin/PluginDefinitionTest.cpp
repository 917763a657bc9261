// LoadPluginText and LoadPlugin: identity lines, the row loop, the SELECT field rule, what an
// empty or broken plug-in leaves behind, and errors that pass through with nothing changed.
#include <gtest/gtest.h>

#include <optional>

#include "core/plugin/PluginDefinition.h"
#include "core/text/Errors.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::PluginBuilder;
using test::TempDir;
using test::U;

// Wraps every item in brackets so that empty items and item boundaries stay visible: a list of "a"
// and an empty item shows as "[a][]", and an empty list shows as the empty string.
std::string Show(const TStringList& list) {
    std::string s;
    for (const auto& item : list) s += "[" + U(item) + "]";
    return s;
}

// Builds only the source and target identity lines, with three comma items each, so a test can add
// its own rows and keys on top; each call returns a fresh builder.
PluginBuilder Identity() {
    PluginBuilder b;
    b.Source("金蝶K3,10.3,jckx.dbf").Target("金算盘,8.0,pzdr.dat");
    return b;
}

// A plug-in with five rows and every list filled, to see what a later load keeps or replaces.
PluginDefinition LoadedFive() {
    PluginDefinition def;
    const std::string text = Identity()
                                 .OrderBy("FNUM")
                                 .Row("日期,日期,0,FDATE")
                                 .Row("摘要,摘要,0,FEXP")
                                 .Row("单位,单位,0,_M_")
                                 .Row("借方,借方,1,FDEBIT")
                                 .Row("尾,尾,1,FSERIALNO")
                                 .AuxNames("FCLSNAME1,FCLSNAME2")
                                 .AuxCodes("FOBJID1,FOBJID2")
                                 .Text();
    // A non-fatal check, so a failed load still returns the definition. Callers compare later
    // loads against it, and the third row's marker leaves four SELECT fields.
    EXPECT_TRUE(LoadPluginText(text, def));
    return def;
}

// Identity items past the third are dropped, and blanks around an item are trimmed, so " 8.0 "
// becomes "8.0". Lines of other sections are not read.
TEST(LoadPluginText, ReadsIdentityRowsSelectListAndAuxLists) {
    PluginDefinition def;
    const std::string text = PluginBuilder()
                                 .Source("金蝶K3,10.3,jckx.dbf,ignored")
                                 .Target("金算盘, 8.0 ,pzdr.dat")
                                 .OrderBy("FPERIOD,FGROUP,FNUM")
                                 .Row("日期,凭证日期,0,FDATE,ignored")
                                 .Row("部门,部门,0,_M_")
                                 .Row("科目代码 代码 0 FACCTID")
                                 .AuxNames("FCLSNAME1, FCLSNAME2")
                                 .AuxCodes("FOBJID1,FOBJID2")
                                 .ExtraLine("[其他]")
                                 .ExtraLine("字段数=99")
                                 .Text();
    EXPECT_TRUE(LoadPluginText(text, def));
    EXPECT_EQ(U(def.SourceName), "金蝶K3");
    EXPECT_EQ(def.SourceVersion, "10.3");
    EXPECT_EQ(def.SourceTable, "jckx.dbf");
    EXPECT_EQ(U(def.TargetName), "金算盘");
    EXPECT_EQ(def.TargetVersion, "8.0");
    EXPECT_EQ(def.TargetFileName, "pzdr.dat");
    // The 字段数=99 line sits in another section, so the count stays at the three rows written to
    // section 凭证.
    EXPECT_EQ(def.FieldCount, 3u) << "only section 凭证 is read";
    EXPECT_EQ(def.OrderBy, "FPERIOD,FGROUP,FNUM");
    // Rows are kept as read, not parsed; a row split by blanks still has its four items.
    EXPECT_EQ(Show(def.FieldRows), "[日期,凭证日期,0,FDATE,ignored][部门,部门,0,_M_][科目代码 代码 0 FACCTID]");
    // The fourth item of each row is taken. The second row holds the marker and adds nothing, and
    // the fifth item "ignored" of the first row never reaches the list.
    EXPECT_EQ(Show(def.SelectFields), "[FDATE][FACCTID]");
    EXPECT_EQ(def.SelectList, "FDATE,FACCTID");
    EXPECT_EQ(Show(def.AuxNameFields), "[FCLSNAME1][FCLSNAME2]");
    EXPECT_EQ(Show(def.AuxCodeFields), "[FOBJID1][FOBJID2]");
}

// Each case loads fresh rows after the shared identity and compares the joined SELECT list. The
// list is the comma join of SelectFields.
TEST(LoadPluginText, OnlyTheAuxMarkerInAnyCaseKeepsARowOutOfTheSelect) {
    struct Case {
        std::vector<const char*> rows;
        const char* selectList;
    };
    const Case cases[] = {
        // The lower-case marker still counts as a row but adds no field.
        {{"a,a,0,A", "b,b,0,_m_", "c,c,0,B"}, "A,B"},
        {{"a,a,0,_M_", "b,b,0,_M_"}, ""},
        // "_INI_" goes in like a field name; the case of a field name is kept.
        {{"a,a,1,_INI_", "b,b,0,fDate"}, "_INI_,fDate"},
        // Fewer than four items: the row stays but adds nothing.
        {{"a,a,0", "b", "", "c,c,0,C"}, "C"},
        // Duplicates stay, in row order.
        {{"a,a,0,X", "b,b,0,Y", "c,c,0,X"}, "X,Y,X"},
        // A quoted item keeps its blank, and the SELECT list quotes it again.
        {{"a,a,0,\"F X\"", "b,b,0,_M_x"}, "\"F X\",_M_x"},
        // The marker must be the whole item.
        {{"a,a,0,\"_M_ \"", "b,b,0,M"}, "\"_M_ \",M"},
    };
    for (const auto& c : cases) {
        PluginBuilder b = Identity();
        for (const char* row : c.rows) b.Row(row);
        PluginDefinition def;
        // The load reports success exactly when at least one row was read.
        EXPECT_EQ(LoadPluginText(b.Text(), def), !c.rows.empty());
        // Every row is counted, including short and empty ones, so FieldRows always has as many
        // entries as rows written.
        EXPECT_EQ(def.FieldRows.Count(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(def.SelectList, c.selectList) << "rows from " << c.rows.front();
    }
}

// The count key alone decides how many 字段N keys are read. A missing key reads as an empty row, so
// a count of 7 over keys 1, 2, 4 and 5 gives three empty rows. Only a whole number counts: a
// leading blank and a 0x prefix are accepted, while trailing text and values out of range read as
// 0.
TEST(LoadPluginText, FieldCountDecidesHowManyRowKeysAreRead) {
    struct Case {
        const char* count;  // value of 字段数, nullptr: key missing
        std::uint32_t expectedCount;
        const char* rows;  // FieldRows shown
    };
    // Keys present: 字段1, 字段2, 字段4 (a gap at 3) and 字段5.
    const Case cases[] = {
        {"2", 2, "[a,a,0,A][b,b,0,B]"},
        {"5", 5, "[a,a,0,A][b,b,0,B][][d,d,0,D][e,e,0,E]"},
        {"7", 7, "[a,a,0,A][b,b,0,B][][d,d,0,D][e,e,0,E][][]"},
        {"0x3", 3, "[a,a,0,A][b,b,0,B][]"},
        {" 4", 4, "[a,a,0,A][b,b,0,B][][d,d,0,D]"},
        {"0", 0, ""},
        {nullptr, 0, ""},
        {"", 0, ""},
        {"abc", 0, ""},
        {"3 rows", 0, ""},
        {"99999999999", 0, ""},
        // A count is never negative: it counts as no rows at all.
        {"-1", 0, ""},
        {"-2147483648", 0, ""},
        {"$FFFFFFFF", 0, ""},
    };
    for (const auto& c : cases) {
        PluginBuilder b = Identity();
        if (c.count)
            b.FieldCount(c.count);
        else
            b.OmitFieldCount();
        // Key 3 is left out on purpose, so every count of 3 or more shows an empty row at its
        // place.
        b.RowAt(1, "a,a,0,A").RowAt(2, "b,b,0,B").RowAt(4, "d,d,0,D").RowAt(5, "e,e,0,E");
        b.AuxNames("N1").AuxCodes("C1");
        // Each case loads over a definition that is already full, so the expectations show what a
        // load with no rows replaces.
        PluginDefinition def = LoadedFive();
        const bool loaded = LoadPluginText(b.Text(), def);
        const std::string label = std::string("字段数=") + (c.count ? c.count : "(missing)");
        // A count of zero, whether the key is missing, unreadable or negative, makes the load
        // return false.
        EXPECT_EQ(loaded, c.expectedCount != 0) << label;
        EXPECT_EQ(def.FieldCount, c.expectedCount) << label;
        EXPECT_EQ(Show(def.FieldRows), c.rows) << label;
        // With rows present the SELECT list depends on the rows and is checked elsewhere, so only
        // the zero case is checked here.
        if (c.expectedCount == 0) {
            // No rows: the lists of an earlier load are emptied, the aux lists still read.
            EXPECT_TRUE(def.SelectFields.Empty()) << label;
            EXPECT_EQ(def.SelectList, "") << label;
        }
        EXPECT_EQ(Show(def.AuxNameFields), "[N1]") << label;
        EXPECT_EQ(Show(def.AuxCodeFields), "[C1]") << label;
        // The identity is read whatever the count, so it matches this text's source line.
        EXPECT_EQ(def.SourceTable, "jckx.dbf") << label;
    }
}

TEST(LoadPluginText, ALaterLoadReplacesRowsAndLists) {
    PluginDefinition def = LoadedFive();
    ASSERT_EQ(def.FieldRows.Count(), 5);
    // The same plug-in again: still five rows, not ten.
    const PluginDefinition again = LoadedFive();
    EXPECT_TRUE(LoadPluginText(Identity()
                                   .OrderBy("FNUM")
                                   .Row("日期,日期,0,FDATE")
                                   .Row("摘要,摘要,0,FEXP")
                                   .Row("单位,单位,0,_M_")
                                   .Row("借方,借方,1,FDEBIT")
                                   .Row("尾,尾,1,FSERIALNO")
                                   .AuxNames("FCLSNAME1,FCLSNAME2")
                                   .AuxCodes("FOBJID1,FOBJID2")
                                   .Text(),
                               def));
    // The rows equal a single load, so a second load replaces the list instead of appending to it.
    EXPECT_EQ(def.FieldRows, again.FieldRows);
    EXPECT_EQ(def.SelectFields, again.SelectFields);
    // The aux lists are replaced as well: two names, not four.
    EXPECT_EQ(def.AuxNameFields.Count(), 2);

    // A plug-in of three rows after one of five leaves exactly the three.
    EXPECT_TRUE(LoadPluginText(
        PluginBuilder().Source("S,1,t.dbf").Target("T,2,o.dat").Row("x,x,0,X").Row("y,y,0,Y").Row("z,z,0,Z").Text(),
        def));
    EXPECT_EQ(Show(def.FieldRows), "[x,x,0,X][y,y,0,Y][z,z,0,Z]");
    EXPECT_EQ(def.SelectList, "X,Y,Z");
    // Missing keys read as empty: no order, no aux lists.
    EXPECT_EQ(def.OrderBy, "");
    EXPECT_TRUE(def.AuxNameFields.Empty());
    EXPECT_TRUE(def.AuxCodeFields.Empty());
}

// Each text lacks a usable source line in section 凭证. The load returns false, all six identity
// fields and FieldCount are zeroed, and rows, lists and order stay as they were.
TEST(LoadPluginText, EmptySourceClearsTheIdentityAndKeepsEverythingElse) {
    const PluginDefinition before = LoadedFive();
    const std::string texts[] = {
        PluginBuilder().Source("").Target("金算盘,8.0,pzdr.dat").Row("a,a,0,A").Text(),
        PluginBuilder().Target("金算盘,8.0,pzdr.dat").Row("a,a,0,A").Text(),
        "",
        "[other]\r\nSource=a,b,c\r\n",
        "garbage \x01\x02\xff without any section",
    };
    for (const auto& text : texts) {
        // Each case starts from a copy of the full definition, so what survives can be compared
        // field by field.
        PluginDefinition def = before;
        EXPECT_FALSE(LoadPluginText(text, def));
        EXPECT_EQ(def.SourceName, "");
        EXPECT_EQ(def.SourceVersion, "");
        EXPECT_EQ(def.SourceTable, "");
        EXPECT_EQ(def.TargetName, "");
        EXPECT_EQ(def.TargetVersion, "");
        EXPECT_EQ(def.TargetFileName, "");
        EXPECT_EQ(def.FieldCount, 0u);
        EXPECT_EQ(def.FieldRows, before.FieldRows);
        EXPECT_EQ(def.SelectFields, before.SelectFields);
        EXPECT_EQ(def.SelectList, before.SelectList);
        EXPECT_EQ(def.OrderBy, before.OrderBy);
        EXPECT_EQ(def.AuxNameFields, before.AuxNameFields);
        EXPECT_EQ(def.AuxCodeFields, before.AuxCodeFields);
    }
}

// Items are read in order: source name, version and table, then target name, version and file
// name. The first missing item raises the error with its index within its own list, and every item
// read before it is already stored. For example, target "T,2" sets five fields and fails at index
// 2. An empty or missing target fails at index 0.
TEST(LoadPluginText, ShortIdentityListRaisesTheListIndexErrorAfterSettingTheItemsBefore) {
    struct Case {
        std::optional<const char*> source, target;
        int index;
        std::vector<std::string> identity;  // SourceName .. TargetFileName afterwards
    };
    const Case cases[] = {
        {"S,1,t.dbf", std::nullopt, 0, {"S", "1", "t.dbf", "", "", ""}},
        {"S,1,t.dbf", "", 0, {"S", "1", "t.dbf", "", "", ""}},
        {"S,1,t.dbf", "T,2", 2, {"S", "1", "t.dbf", "T", "2", ""}},
        {"S,1,t.dbf", "T", 1, {"S", "1", "t.dbf", "T", "", ""}},
        {"S,1", "T,2,o.dat", 2, {"S", "1", "", "", "", ""}},
        {"S", "T,2,o.dat", 1, {"S", "", "", "", "", ""}},
    };
    const PluginDefinition before = LoadedFive();
    for (const auto& c : cases) {
        PluginBuilder b;
        // Every case has a source line, so the dereference always has a value. The target is added
        // only when the case gives one.
        b.Source(*c.source).Row("a,a,0,A");
        if (c.target) b.Target(*c.target);
        PluginDefinition def = before;
        try {
            LoadPluginText(b.Text(), def);
            // Reached only if the load returned instead of throwing.
            ADD_FAILURE() << "no error for " << *c.source;
        } catch (const EStringListError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(c.index) + ")");
        }
        EXPECT_EQ((std::vector<std::string>{def.SourceName, def.SourceVersion, def.SourceTable, def.TargetName,
                                            def.TargetVersion, def.TargetFileName}),
                  c.identity)
            << *c.source;
        // FieldCount is zero while rows and lists still match before, so the error comes before
        // the row loop replaces anything.
        EXPECT_EQ(def.FieldCount, 0u);
        EXPECT_EQ(def.FieldRows, before.FieldRows);
        EXPECT_EQ(def.SelectList, before.SelectList);
        EXPECT_EQ(def.AuxNameFields, before.AuxNameFields);
    }
}

// The plug-in file is written enciphered with the default phrase, and LoadPlugin deciphers it
// before reading it as text.
TEST(LoadPlugin, LoadsAnEncipheredFileWithoutWritingPlainText) {
    TempDir dir;
    const std::string path = Identity().Row("日期,日期,0,FDATE").Row("尾,尾,0,FSERIALNO").WriteEnciphered(dir, "p.pls");
    PluginDefinition def;
    EXPECT_TRUE(LoadPlugin(path, def, kDefaultPassPhrase));
    EXPECT_EQ(def.SelectList, "FDATE,FSERIALNO");
    // Only the enciphered file is in the folder, so the load leaves no deciphered copy beside it.
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"p.pls"});
}

TEST(LoadPlugin, PassPhraseMustMatch) {
    TempDir dir;
    // Enciphered with a phrase of its own rather than the default.
    const std::string path = Identity().Row("a,a,0,A").WriteEnciphered(dir, "own.pls", "our own phrase");
    PluginDefinition def;
    EXPECT_TRUE(LoadPlugin(path, def, "our own phrase"));
    PluginDefinition other;
    // A wrong phrase yields either a false result or a cipher exception. Either way the fresh
    // definition must gain no rows.
    try {
        EXPECT_FALSE(LoadPlugin(path, other, kDefaultPassPhrase));
    } catch (const ECipherException&) {
        // the wrong key may as well give a count byte above 15
    }
    EXPECT_EQ(other.FieldCount, 0u);
}

// A plain file is still deciphered, and whatever that yields must never load with rows. Eight
// lengths vary the bytes the decipher sees.
TEST(LoadPlugin, PlainProfileFileIsDecipheredAndNeverLoadsWithFields) {
    TempDir dir;
    // Plain plug-in texts of several lengths, written without enciphering.
    for (int rows = 1; rows <= 8; ++rows) {
        PluginBuilder b = Identity();
        for (int i = 0; i < rows; ++i) b.Row("a,a,0,A" + std::to_string(i));
        const std::string path = dir.File("plain.ini");
        test::WriteFile(path, b.Text());
        PluginDefinition def;
        try {
            // Both outcomes are accepted: a false result, or the cipher's format error with its
            // exact message.
            EXPECT_FALSE(LoadPlugin(path, def, kDefaultPassPhrase)) << rows;
        } catch (const ECipherException& e) {
            EXPECT_STREQ(e.what(), "Invalid file format");
        }
        EXPECT_EQ(def.FieldCount, 0u);
    }
}

// Errors from opening or deciphering leave the definition exactly as it was and create no files.
TEST(LoadPlugin, CipherErrorsPassThroughWithTheDefinitionUnchanged) {
    TempDir dir;
    const PluginDefinition before = LoadedFive();
    test::WriteFile(dir.File("short.pls"), "fifteen bytes!!");
    test::WriteFile(dir.File("empty.pls"), "");
    {
        PluginDefinition def = before;
        // A missing file throws the open error, not a cipher error.
        EXPECT_THROW(LoadPlugin(dir.File("missing.pls"), def, kDefaultPassPhrase), EFOpenError);
        EXPECT_EQ(def.SourceName, before.SourceName);
        EXPECT_EQ(def.FieldCount, before.FieldCount);
    }
    for (const char* name : {"short.pls", "empty.pls"}) {
        PluginDefinition def = before;
        // A file of 15 bytes and an empty file both fail in the decipher step, before any text is
        // read.
        EXPECT_THROW(LoadPlugin(dir.File(name), def, kDefaultPassPhrase), ECipherException) << name;
        EXPECT_EQ(def.SourceName, before.SourceName);
        EXPECT_EQ(def.FieldCount, before.FieldCount);
        EXPECT_EQ(def.FieldRows, before.FieldRows);
    }
    // Only the two files written by the test remain, so a failed load writes nothing beside them.
    EXPECT_EQ(test::ListDir(dir.Path()), (std::vector<std::string>{"empty.pls", "short.pls"}));
}

}  // namespace
}  // namespace korvat
