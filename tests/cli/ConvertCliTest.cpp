// korvat-cli convert end to end through the built binary: the import file, the texts, the exit
// codes, several sources, and what every failure leaves behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;
using testing::HasSubstr;

std::vector<test::DbfField> Fields() {
    return {{"FGROUP", 'C', 10},    {"FNUM", 'N', 10},    {"FENTRYID", 'N', 10},
            {"FACCTID", 'C', 20},   {"FEXP", 'C', 40},    {"FDEBIT", 'N', 14, 2},
            {"FCLSNAME1", 'C', 20}, {"FOBJID1", 'C', 20}, {"FPREPARE", 'C', 8}};
}

std::vector<test::DbfRecord> Records() {
    return {{{G("记"), "1", "0", "1001.01", G("提现"), "500.00", G("客户"), "C01", G("张三")}},
            {{G("记"), "1", "1", "1002", "a\tb", "", "", "", G("王五")}}};
}

test::PluginBuilder Plugin() {
    test::PluginBuilder p;
    p.Source("K3,10.3,jckx.dbf").Target("金算盘,6.0,pzdr.dat");
    p.Row("凭证字,字,0,FGROUP")
        .Row("凭证号,号,1,FNUM")
        .Row("行号,行,1,FENTRYID")
        .Row("科目代码,科目,0,FACCTID")
        .Row("摘要,摘要,0,FEXP")
        .Row("金额,金额,1,FDEBIT")
        .Row("单位,单位,0,_M_")
        .Row("制单,制单,0,FPREPARE")
        .Row("结束,结束,0,FNUM");
    p.AuxNames("FCLSNAME1").AuxCodes("FOBJID1").OrderBy("FNUM, FENTRYID");
    return p;
}

const char* kExpectedOutput =
    "记\t1\t1\t1001-01\t提现\t500\tC01\t李四\r\n"
    "记\t1\t2\t1002\ta b\t0\t\t王五\r\n";

class ConvertCli : public testing::Test {
  protected:
    void SetUp() override {
        tmp_ = dir_.File("tmp");
        ::mkdir(tmp_.c_str(), 0700);
        // Working copies go into private folders under TMPDIR; the test checks that none stays.
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        source_ = dir_.File("jckx-export.dbf");
        test::WriteDbf(source_, Fields(), Records());
        plugin_ = Plugin().WriteEnciphered(dir_, "k3.pls");
        settings_ = WriteSettings(plugin_);
        out_ = dir_.File("out");
    }
    void TearDown() override {
        EXPECT_TRUE(test::ListDir(tmp_).empty()) << "a working-copy folder was left behind";
        ::unsetenv("TMPDIR");
    }
    std::string WriteSettings(const std::string& pluginPath, const std::string& name = "korvat.ini") {
        const std::string path = dir_.File(name);
        test::WriteFile(path, G("[VOUCHER]\r\n单位=往来单位客户\r\n前缀=\r\n凭证插件=") + pluginPath +
                                  G("\r\n[OPERATOR]\r\n张三=李四\r\n"));
        return path;
    }
    test::CommandResult Convert(std::vector<std::string> args) {
        std::vector<std::string> all{"convert"};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunCli(all);
    }

    test::TempDir dir_;
    std::string tmp_, source_, plugin_, settings_, out_;
};

TEST_F(ConvertCli, WritesTheImportFileAndLeavesTheSourceAlone) {
    const std::string before = test::ReadFile(source_);
    const auto r = Convert({source_, out_, "--settings", settings_});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(out_ + "/pzdr.dat"), G(kExpectedOutput));
    EXPECT_EQ(test::ReadFile(source_), before);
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
    std::size_t at = 0;
    for (const auto& s : stages) {
        std::size_t found = r.out.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << " in\n" << r.out;
        at = found + s.size();
    }
    EXPECT_THAT(r.out, testing::ContainsRegex("耗时 [0-9]+ 毫秒"));
    EXPECT_THAT(r.out, HasSubstr("Values in which a TAB, CR or LF became a blank: 1"));
    EXPECT_THAT(r.out, HasSubstr("Import file written: " + out_ + "/pzdr.dat"));
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
}

TEST_F(ConvertCli, PluginOptionOverridesTheSettings) {
    const std::string settings = WriteSettings(dir_.File("no-such.pls"), "other.ini");
    const auto r = Convert({"--plugin", plugin_, "--settings", settings, source_, out_});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(out_ + "/pzdr.dat"), G(kExpectedOutput));
}

TEST_F(ConvertCli, PassPhraseFileOpensAPluginUnderAnotherPassPhrase) {
    const std::string phrase = "another pass phrase\n";
    const std::string phraseFile = dir_.File("phrase");
    test::WriteFile(phraseFile, phrase);
    const std::string other = Plugin().WriteEnciphered(dir_, "other.pls", phrase);

    auto r = Convert({source_, out_, "--settings", settings_, "--plugin", other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Invalid file format"));
    EXPECT_FALSE(test::Exists(out_ + "/pzdr.dat"));

    r = Convert({source_, out_, "--settings", settings_, "--plugin", other, "--passphrase-file", phraseFile});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(out_ + "/pzdr.dat"), G(kExpectedOutput));
}

TEST_F(ConvertCli, SeveralSourcesEachGetASubfolderAndOneFailureDoesNotStopTheOthers) {
    const std::string second = dir_.File("march.dbf");
    test::WriteDbf(second, Fields(), {Records()[1]});
    const std::string broken = dir_.File("broken.dbf");
    test::WriteFile(broken, "not a dBase table at all, just some bytes that are long enough");
    const std::string missing = dir_.File("missing.dbf");

    const auto r = Convert({source_, broken, second, missing, out_, "--settings", settings_});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(out_ + "/jckx-export/pzdr.dat"), G(kExpectedOutput));
    EXPECT_EQ(test::ReadFile(out_ + "/march/pzdr.dat"), G("记\t1\t2\t1002\ta b\t0\t\t王五\r\n"));
    EXPECT_FALSE(test::Exists(out_ + "/broken/pzdr.dat"));
    EXPECT_FALSE(test::Exists(out_ + "/missing/pzdr.dat"));
    EXPECT_THAT(r.out, HasSubstr("数据源打开失败!"));
    EXPECT_THAT(r.err, HasSubstr("2 of 4 sources failed"));
}

TEST_F(ConvertCli, ImportFileThatWouldReplaceASourceTableIsRefused) {
    // The table is named like the plug-in's target file and the output folder is its own folder.
    const std::string table = dir_.File("pzdr.dat");
    test::WriteDbf(table, Fields(), Records());
    const std::string before = test::ReadFile(table);
    const auto r = Convert({table, dir_.Path(), "--settings", settings_});
    EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("文件保存失败!"));
    EXPECT_THAT(r.err, HasSubstr("would replace the source table"));
    EXPECT_EQ(test::ReadFile(table), before);
}

TEST_F(ConvertCli, SourcesWithTheSameNameGetDistinctSubfolders) {
    ::mkdir(dir_.File("b").c_str(), 0700);
    const std::string twin = dir_.File("b/jckx-export.dbf");
    test::WriteDbf(twin, Fields(), Records());
    const auto r = Convert({source_, twin, out_, "--settings", settings_});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ListDir(out_), (std::vector<std::string>{"jckx-export", "jckx-export-2"}));
    EXPECT_EQ(test::ReadFile(out_ + "/jckx-export-2/pzdr.dat"), G(kExpectedOutput));
}

TEST_F(ConvertCli, EachFailureEndsWithOneMessageAndNoFile) {
    // A plug-in refused at the version test, one whose rows do not fit the table, one that names a
    // table column that is not there (the SELECT is refused), and a rename the table cannot take.
    const std::string v1030 = test::PluginBuilder(Plugin()).Source("K3,10.30,jckx.dbf").WriteEnciphered(dir_, "v.pls");
    const std::string badRow = test::PluginBuilder(Plugin())
                                   .Row("x,x,bad,FNUM")
                                   .Row("y,y,0,FNUM")
                                   .FieldCount("11")
                                   .WriteEnciphered(dir_, "row.pls");
    test::WriteDbf(dir_.File("noprep.dbf"), {{"FGROUP", 'C', 10}, {"FNUM", 'N', 10}}, {{{G("记"), "1"}}});
    const std::string damaged = dir_.File("damaged.pls");
    test::WriteFile(damaged, std::string(40, '\x7f'));
    const std::string notAFolder = dir_.File("file-not-folder");
    test::WriteFile(notAFolder, "x");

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Convert(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        if (!c.outHas.empty()) {
            EXPECT_THAT(r.out, HasSubstr(c.outHas));
        }
        if (!c.errHas.empty()) {
            EXPECT_THAT(r.err, HasSubstr(c.errHas));
        }
        EXPECT_FALSE(test::Exists(out_ + "/pzdr.dat"));
    }
}

TEST_F(ConvertCli, ImportFileReplacesOnlyARegularFile) {
    // pzdr.dat in the output folder is a link to a node made in the test's own folder: the save
    // fails and the node stays what it was (a link to /dev/full once turned /dev/full into a file).
    for (test::NodeKind kind :
         {test::NodeKind::Folder, test::NodeKind::Fifo, test::NodeKind::Socket, test::NodeKind::CharDevice}) {
        for (bool viaLink : {true, false}) {
            SCOPED_TRACE(std::string(test::NodeKindName(kind)) + (viaLink ? " behind a link" : ""));
            test::TempDir nodes;
            const std::string out = nodes.File("out");
            ::mkdir(out.c_str(), 0755);
            const std::string node = viaLink ? nodes.File("node") : out + "/pzdr.dat";
            std::string why;
            if (!test::MakeNode(node, kind, &why)) {
                std::cout << "skipped: " << why << "\n";
                continue;
            }
            if (viaLink) ::symlink(node.c_str(), (out + "/pzdr.dat").c_str());
            const auto r = Convert({source_, out, "--settings", settings_});
            EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
            EXPECT_THAT(r.out, HasSubstr("文件保存失败!"));
            EXPECT_TRUE(test::IsNode(node, kind));
            EXPECT_EQ(test::ListDir(out), std::vector<std::string>{"pzdr.dat"});
        }
    }

    // Through a link to a regular file the whole file reaches the file it names, its mode kept.
    ::mkdir(out_.c_str(), 0755);
    const std::string real = dir_.File("real.dat");
    test::WriteFile(real, std::string(100000, 'o'));
    ::chmod(real.c_str(), 0640);
    ::symlink(real.c_str(), (out_ + "/pzdr.dat").c_str());
    const auto r = Convert({source_, out_, "--settings", settings_});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(real), G(kExpectedOutput));
    struct stat st;
    ASSERT_EQ(::lstat((out_ + "/pzdr.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ConvertCli, SettingsPluginAndPassPhraseFilesAreReadOnlyWhenRegularAndSmall) {
    // Non-regular files are refused before any read (a FIFO once hung the run, /dev/zero filled
    // the memory), and so is a file above 16 MiB (a sparse one here).
    std::vector<std::pair<std::string, std::string>> unusable;  // path, reason
    for (test::NodeKind kind : {test::NodeKind::Fifo, test::NodeKind::CharDevice, test::NodeKind::Socket}) {
        const std::string node = dir_.File(std::string("node-") + test::NodeKindName(kind));
        std::string why;
        if (test::MakeNode(node, kind, &why))
            unusable.push_back({node, "not a regular file"});
        else
            std::cout << "skipped: " << why << "\n";
    }
    const std::string huge = dir_.File("huge.pls");
    test::WriteFile(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), (16 << 20) + 1), 0);
    unusable.push_back({huge, "larger than 16777216 bytes"});

    for (const auto& [path, reason] : unusable) {
        SCOPED_TRACE(path);
        const std::string viaSettings = dir_.File("via.ini");
        test::WriteFile(viaSettings, G("[VOUCHER]\r\n凭证插件=") + path + "\r\n");
        const std::string phraseSettings = dir_.File("phrase.ini");
        test::WriteFile(phraseSettings, test::ReadFile(settings_) + "[KORVAT]\r\nPassPhraseFile=" + path + "\r\n");
        const std::vector<std::vector<std::string>> runs = {
            {source_, out_, "--settings", settings_, "--plugin", path},
            {source_, out_, "--settings", viaSettings},
            {source_, out_, "--settings", path, "--plugin", plugin_},
            {source_, out_, "--settings", path},
            {source_, out_, "--settings", settings_, "--passphrase-file", path},
            {source_, out_, "--settings", phraseSettings},
        };
        for (const auto& args : runs) {
            SCOPED_TRACE(args[3] + (args.size() > 4 ? " " + args[4] : std::string()));
            const auto r = Convert(args);
            EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
            EXPECT_THAT(r.err, HasSubstr("Cannot open file " + path + ": " + reason));
            EXPECT_FALSE(test::Exists(out_ + "/pzdr.dat"));
        }
    }
}

TEST_F(ConvertCli, ImportFileNeverReplacesTheSettingsThePluginOrThePassPhraseFile) {
    // The plug-in's target name is the name of a file in use and the output folder is its folder.
    const std::string phrase = dir_.File("phrase.txt");
    test::WriteFile(phrase, "another pass phrase");
    struct Case {
        const char* target;
        bool withPhrase;
        const char* what;
    };
    for (const Case& c : {Case{"korvat.ini", false, "the settings file"}, Case{"own.pls", false, "the plug-in"},
                          Case{"phrase.txt", true, "the pass-phrase file"}}) {
        SCOPED_TRACE(c.target);
        const std::string own =
            test::PluginBuilder(Plugin())
                .Target(std::string("金算盘,6.0,") + c.target)
                .WriteEnciphered(dir_, "own.pls", c.withPhrase ? "another pass phrase" : kDefaultPassPhrase);
        std::vector<std::string> args = {source_, dir_.Path(), "--settings", settings_, "--plugin", own};
        if (c.withPhrase) args.insert(args.end(), {"--passphrase-file", phrase});
        const auto files = test::ListDir(dir_.Path());
        const std::string settingsBefore = test::ReadFile(settings_), pluginBefore = test::ReadFile(own),
                          phraseBefore = test::ReadFile(phrase);
        const auto r = Convert(args);
        EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("文件保存失败!"));
        EXPECT_THAT(r.err, HasSubstr(std::string("would replace ") + c.what + " " + dir_.File(c.target)));
        EXPECT_EQ(test::ReadFile(settings_), settingsBefore);
        EXPECT_EQ(test::ReadFile(own), pluginBefore);
        EXPECT_EQ(test::ReadFile(phrase), phraseBefore);
        EXPECT_EQ(test::ListDir(dir_.Path()), files);
    }
}

TEST_F(ConvertCli, ADamagedTableEndsTheOpenWithItsReason) {
    // A table cut in half and a text file named .dbf once "opened" and failed as "更新数据失败!".
    test::WriteDbf(dir_.File("long.dbf"), Fields(), std::vector<test::DbfRecord>(200, Records()[0]));
    const std::string good = test::ReadFile(dir_.File("long.dbf"));
    const std::string cut = dir_.File("cut.dbf"), text = dir_.File("text.dbf");
    test::WriteFile(cut, good.substr(0, good.size() / 2));
    std::string lines = "FNUM,FPREPARE,FEXP\r\n";
    for (int i = 0; i < 20; ++i) lines += std::to_string(i) + ",zhang,cash\r\n";
    test::WriteFile(text, lines);
    for (const auto& [table, reason] : {std::pair<std::string, std::string>{cut, "the file is truncated"},
                                        std::pair<std::string, std::string>{text, "is not supported"}}) {
        SCOPED_TRACE(table);
        const auto r = Convert({table, out_, "--settings", settings_});
        EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("数据源打开失败!"));
        EXPECT_THAT(r.out, testing::Not(HasSubstr("数据源打开成功!")));
        EXPECT_THAT(r.err, HasSubstr("dBase table " + table));
        EXPECT_THAT(r.err, HasSubstr(reason));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(test::Exists(out_ + "/pzdr.dat"));
    }
}

TEST_F(ConvertCli, SettingsBesideTheProgramAreFoundWithoutTheOption) {
    // A copy of the program in a folder of its own: korvat-cli.ini wins over korvat.ini there, and
    // without either the run stops with one message.
    const std::string bin = dir_.File("bin");
    ::mkdir(bin.c_str(), 0700);
    const std::string program = bin + "/korvat-cli";
    test::WriteFile(program, test::ReadFile(KORVAT_CLI_PATH));
    ::chmod(program.c_str(), 0700);
    auto run = [&] { return test::RunProgram({program, "convert", source_, out_}); };

    auto r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("settings file not found: " + bin + "/korvat-cli.ini"));

    test::WriteFile(bin + "/korvat.ini", test::ReadFile(settings_));
    r = run();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(out_ + "/pzdr.dat"), G(kExpectedOutput));

    test::WriteFile(bin + "/korvat-cli.ini", test::ReadFile(WriteSettings(dir_.File("no-such.pls"), "x.ini")));
    r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("plug-in file not found"));
}

TEST_F(ConvertCli, InterruptRemovesTheWorkingCopy) {
    // A table big enough that the run is still going when the signal comes.
    std::vector<test::DbfRecord> records(20000, Records()[0]);
    std::vector<test::DbfField> fields = Fields();
    for (const char* wide : {"FPAD1", "FPAD2", "FPAD3", "FPAD4"}) fields.push_back({wide, 'C', 254});
    test::WriteDbf(source_, fields, records);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(KORVAT_CLI_PATH, KORVAT_CLI_PATH, "convert", source_.c_str(), out_.c_str(), "--settings",
              settings_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the private folder of the working copy, then interrupt.
    for (int i = 0; i < 20000 && test::ListDir(tmp_).empty(); ++i) ::usleep(500);
    ASSERT_FALSE(test::ListDir(tmp_).empty()) << "the run made no working-copy folder";
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // TearDown checks that the folder is gone.
}

TEST_F(ConvertCli, HelpListsTheExitCodes) {
    const auto r = Convert({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("Exit codes:"));
    EXPECT_THAT(r.out, HasSubstr("8  several sources"));
}

// The bundled sample: table, plug-in and settings from examples/.
TEST_F(ConvertCli, ConvertsTheBundledSample) {
    const std::string examples = test::SourceDir() + "/examples";
    const std::string table = examples + "/k3-sample.dbf";
    const std::string pls = examples + "/k3-10.3-jinsuanpan.pls";
    const std::string ini = examples + "/korvat.ini";
    if (!test::Exists(table) || !test::Exists(pls) || !test::Exists(ini)) GTEST_SKIP() << "examples/ not there yet";
    const auto r = Convert({table, out_, "--settings", ini, "--plugin", pls});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string output = test::ReadFile(out_ + "/pzdr.dat");
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
}

}  // namespace
}  // namespace korvat
