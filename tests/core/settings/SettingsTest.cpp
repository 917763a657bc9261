// LoadSettings: the seven VOUCHER keys with their missing-value texts, the operator map, our own
// KORVAT keys, and when the configured plug-in is loaded or left alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/cipher/PluginCipher.h"
#include "core/platform/Files.h"
#include "core/platform/Locale.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"
#include "core/text/TextOps.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using test::PluginBuilder;
using test::TempDir;
using test::U;

// A settings file from UTF-8 lines, stored as GBK with CR LF.
std::string WriteSettings(const TempDir& dir, std::initializer_list<std::string_view> lines,
                          std::string_view name = "korvat.ini") {
    // Every line gets CR LF, the last one too; an empty list writes an empty file.
    std::string text;
    for (auto line : lines) text += G(line) + "\r\n";
    const std::string path = dir.File(name);
    test::WriteFile(path, text);
    return path;
}

// The seven texts are in the order the VOUCHER keys are read (单位, 部门, 员工, 统计, 项目, 前缀, 凭证插件) and
// converted to UTF-8 for comparison.
std::vector<std::string> Categories(const Settings& s) {
    return {U(s.CustomerCategory), U(s.DepartmentCategory), U(s.EmployeeCategory), U(s.StatisticsCategory),
            U(s.ProjectCategory),  U(s.VoucherPrefix),      U(s.PluginPath)};
}

// Each item is put in brackets, so an empty entry shows as "[]" and can't be missed.
std::string Show(const TStringList& list) {
    std::string s;
    for (const auto& item : list) s += "[" + U(item) + "]";
    return s;
}

// A Source and Target line plus `rows` field rows named F1..Fn; the field count and select list of
// the loaded plug-in show how many rows were read.
PluginBuilder SamplePlugin(int rows) {
    PluginBuilder b;
    b.Source("金蝶K3,10.3,jckx.dbf").Target("金算盘,8.0,pzdr.dat");
    for (int i = 1; i <= rows; ++i) b.Row("c,c,0,F" + std::to_string(i));
    return b;
}

// The three cases are a missing file, a file with only another section, and an empty file.
// LoadSettings returns false for each, since no plug-in is loaded.
TEST(LoadSettings, MissingFileOrSectionsGiveTheMissingValueTexts) {
    TempDir dir;
    const std::string paths[] = {
        dir.File("none.ini"),
        WriteSettings(dir, {"[OTHER]", "单位=x"}, "other.ini"),
        WriteSettings(dir, {}, "empty.ini"),
    };
    for (const auto& path : paths) {
        ProgramState state(path);
        EXPECT_FALSE(state.LoadSettings());
        // The employee key is the one whose missing-value text differs from its own name.
        EXPECT_EQ(Categories(state.settings),
                  (std::vector<std::string>{"单位", "部门", "职员", "统计", "项目", "", ""}))
            << path;
        EXPECT_TRUE(state.operators.OldNames.Empty());
        EXPECT_TRUE(state.operators.NewNames.Empty());
    }
}

// A key whose value equals the missing-value text is still read. none.pls does not exist, so no
// plug-in loads and the result is false.
TEST(LoadSettings, ReadsEveryKeyAndPresentEmptyValuesStayEmpty) {
    TempDir dir;
    {
        ProgramState state(WriteSettings(dir, {"[VOUCHER]", "单位=客户往来单位", "部门=部门", "员工=职员", "统计=统计",
                                               "项目=工程项目", "前缀=记账", "凭证插件=none.pls"}));
        EXPECT_FALSE(state.LoadSettings());
        EXPECT_EQ(Categories(state.settings),
                  (std::vector<std::string>{"客户往来单位", "部门", "职员", "统计", "工程项目", "记账", "none.pls"}));
    }
    {
        ProgramState state(
            WriteSettings(dir, {"[VOUCHER]", "单位=", "部门=", "员工=", "统计=", "项目=", "前缀=", "凭证插件="}));
        EXPECT_FALSE(state.LoadSettings());
        EXPECT_EQ(Categories(state.settings), (std::vector<std::string>{"", "", "", "", "", "", ""}));
    }
}

// Pairs keep the section's order, not a sorted one, and a key with no value keeps an empty new
// name.
TEST(LoadSettings, OperatorMapKeepsSectionOrderAndEmptyValues) {
    TempDir dir;
    ProgramState state(
        WriteSettings(dir, {"[OPERATOR]", "张三=李四", "王五=", "Ann=Bob Smith", "[VOUCHER]", "前缀=x"}));
    EXPECT_FALSE(state.LoadSettings());
    EXPECT_EQ(Show(state.operators.OldNames), "[张三][王五][Ann]");
    EXPECT_EQ(Show(state.operators.NewNames), "[李四][][Bob Smith]");
    EXPECT_EQ(U(state.settings.VoucherPrefix), "x");

    // A second load gives the same, not twice as many.
    const OperatorMap first = state.operators;
    const Settings firstSettings = state.settings;
    EXPECT_FALSE(state.LoadSettings());
    EXPECT_EQ(state.operators.OldNames, first.OldNames);
    EXPECT_EQ(state.operators.NewNames, first.NewNames);
    EXPECT_EQ(Categories(state.settings), Categories(firstSettings));
}

// An absolute path and a path relative to the settings file's folder both load the plug-in, and
// ResolvedPluginPath gives the same absolute path for both.
TEST(LoadSettings, LoadsThePluginByAbsoluteOrSettingsRelativePath) {
    TempDir dir;
    const std::string plugin = SamplePlugin(3).WriteEnciphered(dir, "k3.pls");
    const std::string settingsPaths[] = {
        WriteSettings(dir, {"[VOUCHER]", std::string("凭证插件=") + plugin}, "absolute.ini"),
        // Relative to the settings file's folder, not to the current folder.
        WriteSettings(dir, {"[VOUCHER]", "凭证插件=k3.pls"}, "relative.ini"),
    };
    // If the current folder held k3.pls, the relative case could pass by resolving against it
    // instead of the settings folder.
    ASSERT_FALSE(platform::FileExists("k3.pls")) << "the test must not run inside the plug-in's folder";
    for (const auto& path : settingsPaths) {
        ProgramState state(path);
        EXPECT_TRUE(state.LoadSettings()) << path;
        EXPECT_EQ(state.plugin.FieldCount, 3u);
        // The select list is the field names of the rows, joined with commas in row order.
        EXPECT_EQ(state.plugin.SelectList, "F1,F2,F3");
        EXPECT_EQ(state.ResolvedPluginPath(), plugin);
    }
    // A relative path in a relative settings path stays relative to the settings' folder.
    EXPECT_EQ(ProgramState("conf/k.ini").ResolveSettingsRelative("p.pls"), "conf/p.pls");
    EXPECT_EQ(ProgramState("k.ini").ResolveSettingsRelative("p.pls"), "p.pls");
    EXPECT_EQ(ProgramState("/a/k.ini").ResolveSettingsRelative("/b/p.pls"), "/b/p.pls");
    EXPECT_EQ(ProgramState("/a/k.ini").ResolveSettingsRelative("C:\\p.pls"), "C:\\p.pls");
}

// A plug-in with no field rows is still read (its SourceTable is set), but LoadSettings reports
// false.
TEST(LoadSettings, PluginWithoutRowsGivesFalse) {
    TempDir dir;
    SamplePlugin(0).WriteEnciphered(dir, "k3.pls");
    ProgramState state(WriteSettings(dir, {"[VOUCHER]", "凭证插件=k3.pls"}));
    EXPECT_FALSE(state.LoadSettings());
    EXPECT_EQ(state.plugin.SourceTable, "jckx.dbf") << "the plug-in was loaded";
}

// A plug-in path naming a folder, an empty value, no key at all, or a deleted file gives false and
// leaves state.plugin as it was before the load.
TEST(LoadSettings, PluginPathWithoutAFileLeavesTheEarlierPluginAlone) {
    TempDir dir;
    const std::string plugin = SamplePlugin(4).WriteEnciphered(dir, "k3.pls");
    std::filesystem::create_directory(dir.File("folder.pls"));
    ProgramState state(WriteSettings(dir, {"[VOUCHER]", "凭证插件=k3.pls"}));
    ASSERT_TRUE(state.LoadSettings());
    const PluginDefinition loaded = state.plugin;

    auto expectUntouched = [&](std::string_view settingsLine) {
        ProgramState reread(WriteSettings(dir, {"[VOUCHER]", settingsLine}, "reread.ini"));
        // The state is seeded with the loaded plug-in, so a load that cleared or replaced it would
        // show in the checks below.
        reread.plugin = loaded;
        EXPECT_FALSE(reread.LoadSettings()) << settingsLine;
        EXPECT_EQ(reread.plugin.FieldCount, loaded.FieldCount) << settingsLine;
        EXPECT_EQ(reread.plugin.FieldRows, loaded.FieldRows) << settingsLine;
        EXPECT_EQ(reread.plugin.SourceName, loaded.SourceName) << settingsLine;
    };
    expectUntouched("凭证插件=folder.pls");
    expectUntouched("凭证插件=");
    expectUntouched("前缀=no plug-in key");
    platform::RemoveFile(plugin);
    expectUntouched("凭证插件=k3.pls");
    // The same state object: a deleted plug-in keeps the one loaded before.
    EXPECT_FALSE(state.LoadSettings());
    EXPECT_EQ(state.plugin.FieldRows, loaded.FieldRows);
}

// A five-byte plug-in file makes LoadSettings throw ECipherException, but the VOUCHER and OPERATOR
// sections are read into the state first.
TEST(LoadSettings, PluginErrorsPassThroughAfterTheSettingsAreRead) {
    TempDir dir;
    test::WriteFile(dir.File("broken.pls"), "short");
    ProgramState state(WriteSettings(dir, {"[VOUCHER]", "前缀=P", "凭证插件=broken.pls", "[OPERATOR]", "a=b"}));
    try {
        state.LoadSettings();
        FAIL() << "no error";
    } catch (const ECipherException& e) {
        EXPECT_STREQ(e.what(), "Invalid file format");
    }
    EXPECT_EQ(state.settings.VoucherPrefix, "P");
    EXPECT_EQ(Show(state.operators.NewNames), "[b]");

    // A plug-in whose Target is missing: the list index error.
    PluginBuilder().Source("S,1,t.dbf").Row("a,a,0,A").WriteEnciphered(dir, "broken.pls");
    EXPECT_THROW(state.LoadSettings(), EStringListError);
    EXPECT_EQ(state.plugin.SourceTable, "t.dbf");
}

TEST(LoadSettings, PassPhraseFromItsOwnFileOrTheCommandLine) {
    TempDir dir;
    // The file is used as raw bytes, with no trimming or line splitting, so the CR LF belongs to
    // the pass phrase.
    const std::string phrase = "our own\r\nphrase";  // the file's bytes exactly, line end included
    SamplePlugin(2).WriteEnciphered(dir, "own.pls", phrase);
    test::WriteFile(dir.File("phrase.bin"), phrase);

    ProgramState withFile(
        WriteSettings(dir, {"[VOUCHER]", "凭证插件=own.pls", "[KORVAT]", "PassPhraseFile=phrase.bin"}, "with.ini"));
    EXPECT_TRUE(withFile.LoadSettings());
    EXPECT_EQ(withFile.PassPhrase(), phrase);

    // Without the key the built-in pass phrase is used, and this plug-in does not load.
    ProgramState without(WriteSettings(dir, {"[VOUCHER]", "凭证插件=own.pls"}, "without.ini"));
    try {
        EXPECT_FALSE(without.LoadSettings());
    } catch (const ECipherException&) {
    }
    EXPECT_EQ(without.PassPhrase(), kDefaultPassPhrase);
    EXPECT_EQ(without.plugin.FieldCount, 0u);

    // A pass phrase set on the command line wins over the settings, and survives a reload.
    without.SetPassPhrase(phrase);
    EXPECT_TRUE(without.LoadSettings());
    EXPECT_TRUE(without.LoadSettings());
    // with.ini names phrase.bin, but the phrase set on the command line takes its place, so the
    // plug-in enciphered with the file's phrase does not load.
    ProgramState overridden(dir.File("with.ini"));
    overridden.SetPassPhrase(std::string(kDefaultPassPhrase));
    try {
        EXPECT_FALSE(overridden.LoadSettings());
    } catch (const ECipherException&) {
    }

    // A pass phrase file that cannot be read is an error, not a silent fallback.
    ProgramState missing(
        WriteSettings(dir, {"[VOUCHER]", "前缀=P", "[KORVAT]", "PassPhraseFile=gone.bin"}, "missing.ini"));
    try {
        missing.LoadSettings();
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.File("gone.bin"));
    }
    EXPECT_EQ(missing.settings.VoucherPrefix, "P");
}

// The DateFormat key gives the pattern as written; an empty value or a missing key falls back to
// the platform's short date pattern.
TEST(LoadSettings, DatePatternFromTheSettingsOrThePlatform) {
    TempDir dir;
    ProgramState custom(WriteSettings(dir, {"[KORVAT]", "DateFormat=yyyy/M/d"}, "custom.ini"));
    custom.LoadSettings();
    EXPECT_EQ(custom.DatePattern(), "yyyy/M/d");
    // Both cases write plain.ini, so the second file replaces the first.
    for (auto lines : {std::initializer_list<std::string_view>{"[KORVAT]", "DateFormat="},
                       std::initializer_list<std::string_view>{"[VOUCHER]"}}) {
        ProgramState state(WriteSettings(dir, lines, "plain.ini"));
        state.LoadSettings();
        EXPECT_EQ(state.DatePattern(), platform::ShortDatePattern());
    }
}

// Reads the sample settings from the source tree; its plug-in has eight names in each of the two
// aux field lists.
TEST(LoadSettings, BundledSampleSettingsLoadTheSamplePlugin) {
    ProgramState state(test::SourceDir() + "/examples/korvat.ini");
    ASSERT_TRUE(state.LoadSettings());
    EXPECT_EQ(Categories(state.settings),
              (std::vector<std::string>{"客户", "部门", "职员", "统计", "项目", "", "k3-10.3-jinsuanpan.pls"}));
    EXPECT_EQ(Show(state.operators.OldNames), "[张三]");
    EXPECT_EQ(Show(state.operators.NewNames), "[李四]");
    EXPECT_EQ(state.plugin.SourceVersion, "10.3");
    EXPECT_EQ(state.plugin.SourceTable, "jckx.dbf");
    EXPECT_EQ(state.plugin.TargetFileName, "pzdr.dat");
    EXPECT_EQ(state.plugin.AuxNameFields.Count(), 8);
    EXPECT_EQ(state.plugin.AuxCodeFields.Count(), 8);
}

// SaveEditedSettings writes a trimmed edit, and an edit that is empty before trimming leaves that
// key as stored. An edit of blanks only becomes an empty stored value, as the third case shows.
TEST(SaveEditedSettings, WritesEveryNonEmptyEditTrimmedAndKeepsTheRest) {
    // Each case: what the file held, the seven edited texts (UTF-8; "" leaves the key alone), what
    // a load reads afterwards.
    struct Case {
        const char* name;
        std::vector<std::string_view> stored;
        std::vector<std::string> edits;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no file: written values, the other keys missing",
         {},
         {"客户", "", "", "", "", "", ""},
         {"客户", "部门", "职员", "统计", "项目", "", ""}},
        {"an empty edit keeps the stored value",
         {"[VOUCHER]", "前缀=记", "凭证插件=a.pls"},
         {"单位", "部门", "职员", "统计", "项目", "", ""},
         {"单位", "部门", "职员", "统计", "项目", "记", "a.pls"}},
        {"blanks only store an empty value",
         {"[VOUCHER]", "前缀=记", "员工=人"},
         {"", "", " ", "", "", "  ", ""},
         {"单位", "部门", "", "统计", "项目", "", ""}},
        {"blanks and control bytes at either end go",
         {},
         {" 部门 ", "\t往来\t", "", "", "", " x ", " b.pls"},
         {"部门", "往来", "职员", "统计", "项目", "x", "b.pls"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("korvat.ini");
        // With no stored lines no file is written, so that case starts from a missing file.
        if (!c.stored.empty()) {
            std::string text;
            for (std::string_view line : c.stored) text += G(line) + "\r\n";
            test::WriteFile(path, text);
        }
        ProgramState state(path);
        state.LoadSettings();
        Settings edited;
        std::string* fields[] = {&edited.CustomerCategory,   &edited.DepartmentCategory, &edited.EmployeeCategory,
                                 &edited.StatisticsCategory, &edited.ProjectCategory,    &edited.VoucherPrefix,
                                 &edited.PluginPath};
        // The seven edits fill the fields in the same order that Categories reads them.
        for (std::size_t i = 0; i < c.edits.size(); ++i) *fields[i] = G(c.edits[i]);
        // The state's own operator map is passed, so the operator pairs are not changed.
        state.SaveEditedSettings(edited, state.operators);
        EXPECT_EQ(Categories(state.settings), c.expected) << c.name << " (in memory)";
        // A fresh state reads the file back, so the check covers what was written to disk, not
        // only what is in memory.
        ProgramState reread(path);
        reread.LoadSettings();
        EXPECT_EQ(Categories(reread.settings), c.expected) << c.name << " (read back)";
    }
}

// DefaultSettings must give the same seven texts as a load from a missing file.
TEST(SaveEditedSettings, DefaultsAreTheMissingValueTexts) {
    TempDir dir;
    ProgramState state(dir.File("none.ini"));
    state.LoadSettings();
    EXPECT_EQ(Categories(DefaultSettings()), Categories(state.settings));
}

// The pairs are compared after trimming and after dropping rows with no old name. If they match
// what was loaded, the file is not rewritten, so the "; kept" comment stays.
TEST(SaveEditedSettings, OperatorSectionIsWrittenOnlyWhenThePairsChange) {
    TempDir dir;
    // A comment in the section survives as long as the section is not rewritten.
    const std::string path = WriteSettings(dir, {"[OPERATOR]", "; kept", "张三=李四"});
    ProgramState state(path);
    state.LoadSettings();
    const std::string before = test::ReadFile(path);

    OperatorMap same;
    same.OldNames.Add(G(" 张三 "));
    same.NewNames.Add(G("李四"));
    same.OldNames.Add("  ");  // a row without an old name is no pair
    same.NewNames.Add("x");
    state.SaveEditedSettings(Settings{}, same);
    EXPECT_EQ(test::ReadFile(path), before);

    OperatorMap changed = state.operators;
    changed.OldNames.Add(G("王五"));
    changed.NewNames.Add(G("赵六 "));
    // The added pair changes the map, so the section is rewritten; the loaded new name 赵六 shows
    // that the trailing blank is trimmed.
    state.SaveEditedSettings(Settings{}, changed);
    state.LoadSettings();
    EXPECT_EQ(Show(state.operators.OldNames), "[张三][王五]");
    EXPECT_EQ(Show(state.operators.NewNames), "[李四][赵六]");
}

// Keys are written and updated one at a time, in order. The first write throws, so
// CustomerCategory in memory is already "a" while DepartmentCategory keeps the loaded default 部门.
TEST(SaveEditedSettings, AFailedWriteStopsAtThatKey) {
    TempDir dir;
    // The settings file's folder does not exist: the first write fails, nothing after it is tried.
    ProgramState state(dir.File("no-such-folder/korvat.ini"));
    state.LoadSettings();
    Settings edited;
    edited.CustomerCategory = "a";
    edited.DepartmentCategory = "b";
    EXPECT_THROW(state.SaveEditedSettings(edited, state.operators), EIniFileException);
    EXPECT_EQ(state.settings.CustomerCategory, "a");
    EXPECT_EQ(U(state.settings.DepartmentCategory), "部门");
}

TEST(ProgramState, DefaultSettingsFileLivesBesideTheProgram) {
    const std::string path = ProgramState::DefaultSettingsPath();
    // ProgramPath with its extension (".exe" on Windows; the Linux test program has none) as ".ini".
    EXPECT_EQ(path, ReplaceFileExt(platform::ProgramPath(), ".ini"));
    EXPECT_NE(path.find("test-core-settings.ini"), std::string::npos) << path;
}

}  // namespace
}  // namespace korvat
