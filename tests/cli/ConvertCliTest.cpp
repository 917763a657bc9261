// korvat-cli convert end to end through the built binary: the import file, the texts, the exit
// codes, several sources, and what every failure leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConvertCliFixture.h"
#include "core/text/PathText.h"

namespace korvat {
namespace {

using test::ConvertCli;
using test::Fields;
using test::G;
using test::kExpectedOutput;
using test::Plugin;
using test::Records;
using test::T;
using testing::HasSubstr;

TEST_F(ConvertCli, WritesTheImportFileAndLeavesTheSourceAlone) {
    // The source's bytes are read before the run so that the last checks can show that the
    // conversion leaves the table as it was.
    const std::string before = test::ReadFile(source_);
    // The source and the output folder are positional, and the settings file is named by option;
    // later tests put options before or after them in any order.
    const auto r = Convert({source_, out_, "--settings", settings_});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(JoinPath(out_, "pzdr.dat")), G(kExpectedOutput));
    EXPECT_EQ(test::ReadFile(source_), before);
    // The output folder holds only the import file, so a temporary or half-written file left
    // beside it fails here.
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr.dat"});
    // The stage texts in order, in the terminal's encoding (UTF-8 here).
    const std::vector<std::string> stages = {"数据源打开成功!",
                                             "正在更新数据中的操作员，请稍候......",
                                             "正在转换数据，请稍候......",
                                             "共需转换数据 2 条",
                                             "转换成功！",
                                             "数据转换完毕！",
                                             "正在保存数据，请稍候......",
                                             "数据处理完毕!",
                                             "转换数据 2 条"};
    // at moves past each stage text once it is found, so each text must appear after the one
    // before it; a stage that is missing or printed out of order fails, and all of stdout is
    // printed.
    std::size_t at = 0;
    for (const auto& stage : stages) {
        const std::string s = T(stage);
        std::size_t found = r.out.find(s, at);
        ASSERT_NE(found, std::string::npos) << stage << " in\n" << r.out;
        // The search restarts at the end of the match rather than its start, so two stages with
        // the same text cannot both match the same place.
        at = found + s.size();
    }
    // The elapsed time changes from run to run, so only the words around the number are checked.
    EXPECT_THAT(r.out, HasSubstr(T("耗时 ")));
    EXPECT_THAT(r.out, HasSubstr(T(" 毫秒")));
    EXPECT_THAT(r.out, HasSubstr("Values in which a TAB, CR or LF became a blank: 1"));
    EXPECT_THAT(r.out, HasSubstr("Import file written: " + JoinPath(out_, "pzdr.dat")));
    // An empty stderr also shows that the successful run printed no warning or error.
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
}

// The settings file names a plug-in file that does not exist, so a successful run shows that
// --plugin is used in place of the settings' plug-in.
TEST_F(ConvertCli, PluginOptionOverridesTheSettings) {
    const std::string settings = WriteSettings(dir_.File("no-such.pls"), "other.ini");
    const auto r = Convert({"--plugin", plugin_, "--settings", settings, source_, out_});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(JoinPath(out_, "pzdr.dat")), G(kExpectedOutput));
}

TEST_F(ConvertCli, PassPhraseFileOpensAPluginUnderAnotherPassPhrase) {
    const std::string phrase = "another pass phrase\n";
    const std::string phraseFile = dir_.File("phrase");
    test::WriteFile(phraseFile, phrase);
    // This plug-in is enciphered under the phrase with its trailing newline, so the built-in pass
    // phrase cannot open it.
    const std::string other = Plugin().WriteEnciphered(dir_, "other.pls", phrase);

    // Without a pass phrase file the run fails at loading the plug-in with exit 1, before any
    // import file is written.
    auto r = Convert({source_, out_, "--settings", settings_, "--plugin", other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Invalid file format"));
    EXPECT_FALSE(test::Exists(JoinPath(out_, "pzdr.dat")));

    // The same plug-in and source with --passphrase-file now give the expected import file, so
    // only the pass phrase differed.
    r = Convert({source_, out_, "--settings", settings_, "--plugin", other, "--passphrase-file", phraseFile});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(JoinPath(out_, "pzdr.dat")), G(kExpectedOutput));
}

TEST_F(ConvertCli, SeveralSourcesEachGetASubfolderAndOneFailureDoesNotStopTheOthers) {
    const std::string second = dir_.File("march.dbf");
    // This second table holds only the second fixture record, so its import file has that one
    // line.
    test::WriteDbf(second, Fields(), {Records()[1]});
    const std::string broken = dir_.File("broken.dbf");
    test::WriteFile(broken, "not a dBase table at all, just some bytes that are long enough");
    // This path is never created, so that source fails when it is opened.
    const std::string missing = dir_.File("missing.dbf");

    // There are four sources in this order, with the output folder last; the two that fail sit
    // between the two good ones, so a failure must not end the run early.
    const auto r = Convert({source_, broken, second, missing, out_, "--settings", settings_});
    // Exit 8 is the code that the help text lists for several sources.
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    // Each source's import file goes into a subfolder named after the table's file name without
    // its extension.
    EXPECT_EQ(test::ReadFile(JoinPath(JoinPath(out_, "jckx-export"), "pzdr.dat")), G(kExpectedOutput));
    EXPECT_EQ(test::ReadFile(JoinPath(JoinPath(out_, "march"), "pzdr.dat")), G("记\t1\t2\t1002\ta b\t0\t\t王五\r\n"));
    EXPECT_FALSE(test::Exists(JoinPath(JoinPath(out_, "broken"), "pzdr.dat")));
    EXPECT_FALSE(test::Exists(JoinPath(JoinPath(out_, "missing"), "pzdr.dat")));
    EXPECT_THAT(r.out, HasSubstr(T("数据源打开失败!")));
    // The count covers the broken and the missing source: 2 of the 4 given.
    EXPECT_THAT(r.err, HasSubstr("2 of 4 sources failed"));
}

TEST_F(ConvertCli, ImportFileThatWouldReplaceASourceTableIsRefused) {
    // The table is named like the plug-in's target file and the output folder is its own folder.
    const std::string table = dir_.File("pzdr.dat");
    test::WriteDbf(table, Fields(), Records());
    const std::string before = test::ReadFile(table);
    // The output folder is the table's own folder, and the plug-in's target name equals the
    // table's file name, so writing would replace the source.
    const auto r = Convert({table, dir_.Path(), "--settings", settings_});
    // The refusal uses exit 6, the same code as the output-is-a-file case below.
    EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(T("文件保存失败!")));
    EXPECT_THAT(r.err, HasSubstr("would replace the source table"));
    EXPECT_EQ(test::ReadFile(table), before);
}

TEST_F(ConvertCli, SourcesWithTheSameNameGetDistinctSubfolders) {
    std::filesystem::create_directory(dir_.File("b"));
    // This table has the same file name as the fixture source but sits in another folder, so its
    // default subfolder name would clash.
    const std::string twin = JoinPath(dir_.File("b"), "jckx-export.dbf");
    test::WriteDbf(twin, Fields(), Records());
    const auto r = Convert({source_, twin, out_, "--settings", settings_});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The first source keeps the plain name and the later one gets -2, following the order of the
    // arguments.
    EXPECT_EQ(test::ListDir(out_), (std::vector<std::string>{"jckx-export", "jckx-export-2"}));
    EXPECT_EQ(test::ReadFile(JoinPath(JoinPath(out_, "jckx-export-2"), "pzdr.dat")), G(kExpectedOutput));
}

TEST_F(ConvertCli, EachFailureEndsWithOneMessageAndNoFile) {
    // A plug-in refused at the version test, one whose rows do not fit the table, one that names a
    // table column that is not there (the SELECT is refused), and a rename the table cannot take.
    const std::string v1030 = test::PluginBuilder(Plugin()).Source("K3,10.30,jckx.dbf").WriteEnciphered(dir_, "v.pls");
    // The third item of the first row is not a number, where other rows give 0 or 1; the run fails
    // with exit 4 and names an invalid integer.
    const std::string badRow = test::PluginBuilder(Plugin())
                                   .Row("x,x,bad,FNUM")
                                   .Row("y,y,0,FNUM")
                                   .FieldCount("11")
                                   .WriteEnciphered(dir_, "row.pls");
    // This table has only FGROUP and FNUM, and with it the run stops at the operator update stage
    // with exit 3.
    test::WriteDbf(dir_.File("noprep.dbf"), {{"FGROUP", 'C', 10}, {"FNUM", 'N', 10}}, {{{G("记"), "1"}}});
    // A table name that leaves the folder is named in the message; 职员 in GBK is also valid UTF-8,
    // so the message's text must not be taken for the terminal's own bytes.
    const std::string outside =
        test::PluginBuilder(Plugin()).Source("K3,10.3,职员/jckx.dbf").WriteEnciphered(dir_, "outside.pls");
    // These 40 bytes form no plug-in the program can load, which gives exit 1 and "cannot load the
    // plug-in".
    const std::string damaged = dir_.File("damaged.pls");
    test::WriteFile(damaged, std::string(40, '\x7f'));
    const std::string notAFolder = dir_.File("file-not-folder");
    // A regular file is passed where the output folder goes, which gives exit 6.
    test::WriteFile(notAFolder, "x");

    // An empty outHas or errHas skips that check; some failures print nothing on stdout, and the
    // usage error is checked by its exit code alone.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string outHas;
        std::string errHas;
    };
    const std::vector<Case> cases = {
        {"version",
         {source_, out_, "--settings", settings_, "--plugin", v1030},
         5,
         "转换失败，数据源版本不符合要求！",
         "转换失败，数据源版本不符合要求！"},
        {"bad row",
         {source_, out_, "--settings", settings_, "--plugin", badRow},
         4,
         "转换失败，数据源不符合要求！",
         "is not a valid integer value"},
        {"rename", {dir_.File("noprep.dbf"), out_, "--settings", settings_}, 3, "更新数据失败!", "更新数据失败!"},
        {"unreadable source", {dir_.File("nope.dbf"), out_, "--settings", settings_}, 7, "数据源打开失败!", "nope.dbf"},
        {"table outside the folder",
         {source_, out_, "--settings", settings_, "--plugin", outside},
         7,
         "数据源打开失败!",
         "The table name '职员/jckx.dbf' does not name a file"},
        {"missing settings", {source_, out_, "--settings", dir_.File("none.ini")}, 1, "", "settings file not found"},
        {"damaged plug-in",
         {source_, out_, "--settings", settings_, "--plugin", damaged},
         1,
         "",
         "cannot load the plug-in"},
        {"missing plug-in",
         {source_, out_, "--settings", settings_, "--plugin", dir_.File("none.pls")},
         1,
         "",
         "plug-in file not found"},
        {"output is a file", {source_, notAFolder, "--settings", settings_}, 6, "文件保存失败!", "output folder"},
        {"no output folder", {source_, "--settings", settings_}, 2, "", ""},
    };
    // All cases share out_, so an import file left by any case also shows up in the check after
    // it.
    for (const Case& c : cases) {
        // SCOPED_TRACE names the case in every failure message, because the cases share a single
        // loop.
        SCOPED_TRACE(c.name);
        const auto r = Convert(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        if (!c.outHas.empty()) {
            EXPECT_THAT(r.out, HasSubstr(T(c.outHas)));
        }
        if (!c.errHas.empty()) {
            EXPECT_THAT(r.err, HasSubstr(T(c.errHas)));
        }
        EXPECT_FALSE(test::Exists(JoinPath(out_, "pzdr.dat")));
    }
}

TEST_F(ConvertCli, SettingsBesideTheProgramAreFoundWithoutTheOption) {
    // A copy of the program in a folder of its own: korvat-cli.ini wins over korvat.ini there, and
    // without either the run stops with one message.
    const std::string bin = dir_.File("bin");
    std::filesystem::create_directory(bin);
    // korvat-cli, or korvat-cli.exe on Windows.
    const std::string programName = std::filesystem::path(KORVAT_CLI_PATH).filename().string();
    const std::string program = JoinPath(bin, programName);
    // The program is copied by its bytes, and owner_all then lets the copy be run.
    test::WriteFile(program, test::ReadFile(KORVAT_CLI_PATH));
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // There is no --settings, so the program must find its settings beside its own copy.
    auto run = [&] { return test::RunProgram({program, "convert", source_, out_}); };

    auto r = run();
    EXPECT_EQ(r.exitCode, 1);
    // With neither file present, the message names korvat-cli.ini, the name that is looked for
    // first.
    EXPECT_THAT(r.err, HasSubstr("settings file not found: " + JoinPath(bin, "korvat-cli.ini")));

    // Here korvat.ini is the only settings file, and it alone is enough for a full conversion.
    test::WriteFile(JoinPath(bin, "korvat.ini"), test::ReadFile(settings_));
    r = run();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(JoinPath(out_, "pzdr.dat")), G(kExpectedOutput));

    // korvat-cli.ini now sits beside korvat.ini and names a missing plug-in; the failure shows
    // that korvat-cli.ini was read instead of korvat.ini.
    test::WriteFile(JoinPath(bin, "korvat-cli.ini"), test::ReadFile(WriteSettings(dir_.File("no-such.pls"), "x.ini")));
    r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("plug-in file not found"));
}

TEST_F(ConvertCli, HelpListsTheExitCodes) {
    const auto r = Convert({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("Exit codes:"));
    // Exit code 8, for several sources, is listed among the others.
    EXPECT_THAT(r.out, HasSubstr("8  several sources"));
}

// The bundled sample: table, plug-in and settings from examples/.
TEST_F(ConvertCli, ConvertsTheBundledSample) {
    const std::string examples = JoinPath(test::SourceDir(), "examples");
    const std::string table = JoinPath(examples, "k3-sample.dbf");
    const std::string pls = JoinPath(examples, "k3-10.3-jinsuanpan.pls");
    const std::string ini = JoinPath(examples, "korvat.ini");
    // The test is skipped rather than failed while any of the three sample files is absent.
    if (!test::Exists(table) || !test::Exists(pls) || !test::Exists(ini)) GTEST_SKIP() << "examples/ not there yet";
    const auto r = Convert({table, out_, "--settings", ini, "--plugin", pls});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string output = test::ReadFile(JoinPath(out_, "pzdr.dat"));
    // Non-empty output is required first: for an output shorter than 2 bytes, size() - 2 wraps
    // around and substr would throw.
    ASSERT_FALSE(output.empty());
    // The sample's content is not pinned, so only the CRLF line ending of the last line is
    // checked.
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
}

}  // namespace
}  // namespace korvat
