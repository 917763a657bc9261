// korvat-cli convert and POSIX signals: an interrupt (SIGINT) ends the run with 130 and removes the
// working copy's folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ConvertCliFixture.h"

namespace korvat {
namespace {

using test::ConvertCli;
using test::Fields;
using test::G;
using test::kExpectedOutput;
using test::Plugin;
using test::Records;
using testing::HasSubstr;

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

}  // namespace
}  // namespace korvat
