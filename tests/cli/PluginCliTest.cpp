// korvat-cli plugin, end to end through the built program: encrypt/decrypt round trips, show on the
// bundled sample, pass phrase files, and failures that leave one line on stderr and no output file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PluginBuilder.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::Exists;
using test::ListDir;
using test::ReadFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// The path is built with '/' under the source tree's examples folder.
std::string Sample(std::string_view name) { return test::SourceDir() + "/examples/" + std::string(name); }

// This gives fixed, repeatable bytes that include NUL and every byte value: 193 is odd, so i * 193
// + 11 mod 256 steps through all 256 values every 256 bytes, starting 11, 204, 141.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 193 + 11) % 256);
    return s;
}

// Only '\n' is counted, so a message without a final newline counts one line less; for example,
// "a\nb" gives 1.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// One failure: a non-zero exit, one line on stderr that names the problem, nothing on stdout.
void ExpectOneErrorLine(const test::CommandResult& r, std::string_view mentions) {
    EXPECT_NE(r.exitCode, 0);
    // Exactly one newline means that the single message line also ended with a newline.
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(PluginCli, EncryptThenDecryptGivesTheSameBytes) {
    TempDir dir;
    // The sizes sit on both sides of the 16-byte block size: empty, one short, exact, one over,
    // and 1 MiB.
    for (std::size_t size : {0u, 15u, 16u, 17u, 1024u * 1024u}) {
        const std::string plain = Pattern(size);
        WriteFile(dir.File("plain"), plain);
        auto r = RunCli({"plugin", "encrypt", dir.File("plain"), dir.File("p.pls")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The enciphered size is the next multiple of 16 above the plain size, with a whole block
        // added when the size is already a multiple: 0 and 15 give 16, and 16 and 17 give 32.
        EXPECT_EQ(ReadFile(dir.File("p.pls")).size(), (size / 16 + 1) * 16);
        if (size > 0) {
            // The first 15 bytes must differ from the plain text; an empty input has nothing to
            // compare.
            EXPECT_NE(ReadFile(dir.File("p.pls")).substr(0, 15), plain.substr(0, 15)) << "not enciphered";
        }
        r = RunCli({"plugin", "decrypt", dir.File("p.pls"), dir.File("back")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // A successful decrypt prints nothing on either stream.
        EXPECT_EQ(r.out + r.err, "");
        // EXPECT_TRUE around == is used instead of EXPECT_EQ, so a mismatch of up to 1 MiB is not
        // printed in full.
        EXPECT_TRUE(ReadFile(dir.File("back")) == plain) << size << " bytes";
    }
}

TEST(PluginCli, SampleFilesAreInStep) {
    // The enciphered sample must be exactly the plain sample under the built-in pass phrase.
    TempDir dir;
    auto r = RunCli({"plugin", "decrypt", Sample("k3-10.3-jinsuanpan.pls"), dir.File("sample.ini")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // On failure the message gives the command that rebuilds the enciphered sample from the plain
    // one.
    EXPECT_TRUE(ReadFile(dir.File("sample.ini")) == ReadFile(Sample("k3-10.3-jinsuanpan.ini")))
        << "run: korvat-cli plugin encrypt examples/k3-10.3-jinsuanpan.ini examples/k3-10.3-jinsuanpan.pls";
}

TEST(PluginCli, ShowPrintsTheSampleIdentityRowsAndSelect) {
    const auto r = RunCli({"plugin", "show", Sample("k3-10.3-jinsuanpan.pls")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each text only has to appear somewhere in the output; rows are matched in part, so their
    // neighbours and row numbers are not fixed.
    for (const char* expected : {
             "Source name:      金蝶K3\n",
             "Source version:   10.3\n",
             "Source table:     jckx.dbf\n",
             "Target name:      金算盘\n",
             "Target version:   8.0\n",
             "Target file name: pzdr.dat\n",
             "  1: [日期] [凭证日期] [0] [FDATE]\n",
             "[凭证字] [凭证字前加前缀] [0] [FGROUP]",
             "[单位] [往来单位代码] [0] [_M_]",
             "[FSERIALNO]  (last row: selected, never written as a column)\n",
             "Aux name fields:  FCLSNAME1, FCLSNAME2, FCLSNAME3, FCLSNAME4, FCLSNAME5, FCLSNAME6, FCLSNAME7, "
             "FCLSNAME8\n",
             "SELECT:           select FDATE,FPERIOD,FGROUP,",
             ",FSERIALNO, FCLSNAME1,FCLSNAME2,FCLSNAME3,FCLSNAME4,FCLSNAME5,FCLSNAME6,FCLSNAME7,FCLSNAME8, "
             "FOBJID1,FOBJID2,FOBJID3,FOBJID4,FOBJID5,FOBJID6,FOBJID7,FOBJID8 from jckx.dbf order by "
             "FPERIOD,FGROUP,FNUM,FENTRYID\n",
             "Check columns:    date 1, voucher word 3, voucher number 4, debit 8, credit 9, account code 7\n",
         })
        EXPECT_NE(r.out.find(test::T(expected)), std::string::npos) << "missing: " << expected << "\n" << r.out;
    // An aux row would put _M_ followed by a comma into the SELECT if it were taken in.
    EXPECT_EQ(r.out.find("_M_,"), std::string::npos) << "aux rows do not enter the SELECT";
}

TEST(PluginCli, PassPhraseFileIsUsedAndNeverPrinted) {
    TempDir dir;
    const std::string phrase = "a secret phrase of our own";
    WriteFile(dir.File("phrase"), phrase);
    const std::string plain =
        test::PluginBuilder().Source("源,1.0,t.dbf").Target("目标,2.0,o.dat").Row("a,a,0,A").Row("b,b,0,B").Text();
    WriteFile(dir.File("own.ini"), plain);
    auto r = RunCli(
        {"plugin", "encrypt", "--passphrase-file", dir.File("phrase"), dir.File("own.ini"), dir.File("own.pls")});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = RunCli({"plugin", "show", dir.File("own.pls"), "--passphrase-file", dir.File("phrase")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(test::T("Source name:      源\n")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("select A,B, ,  from t.dbf\n"), std::string::npos) << r.out;
    // The phrase appears nowhere in the output of a successful show.
    EXPECT_EQ(r.out.find(phrase), std::string::npos);

    // The built-in pass phrase does not open it: one line, no pass phrase in it, no file left.
    r = RunCli({"plugin", "show", dir.File("own.pls")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.find(phrase), std::string::npos);
    r = RunCli(
        {"plugin", "decrypt", dir.File("own.pls"), dir.File("back.ini"), "--passphrase-file", dir.File("phrase")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(dir.File("back.ini")) == plain);
}

TEST(PluginCli, FailuresGiveOneLineAndLeaveNoOutput) {
    TempDir dir;
    // The file is shorter than a single 16-byte block.
    WriteFile(dir.File("short.pls"), "not a plug-in");
    WriteFile(dir.File("plain.ini"), "[x]\r\n");
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"plugin", "encrypt", dir.File("missing.ini"), dir.File("out.pls")}, "Cannot open file"},
        {{"plugin", "decrypt", dir.File("missing.pls"), dir.File("out.ini")}, "Cannot open file"},
        {{"plugin", "show", dir.File("missing.pls")}, "Cannot open file"},
        {{"plugin", "decrypt", dir.File("short.pls"), dir.File("out.ini")}, "Invalid file format"},
        {{"plugin", "show", dir.File("short.pls")}, "Invalid file format"},
        {{"plugin", "encrypt", dir.File("plain.ini"), dir.File("out.pls"), "--passphrase-file", dir.File("none")},
         "Cannot open file"},
        {{"plugin", "encrypt", dir.File("plain.ini"), dir.File("no/folder/out.pls")}, "out.pls"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        ExpectOneErrorLine(r, c.mentions);
        // After each failed case the folder holds only the two inputs, so no partial output is
        // left behind.
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"plain.ini", "short.pls"})) << r.err;
    }
}

TEST(PluginCli, FailedRunKeepsAnOlderOutputAndNeverOverwritesTheInput) {
    TempDir dir;
    WriteFile(dir.File("short.pls"), "0123456789");
    WriteFile(dir.File("out.ini"), "older");
    // Deciphering fails before the existing output is touched, so its content stays "older".
    ExpectOneErrorLine(RunCli({"plugin", "decrypt", dir.File("short.pls"), dir.File("out.ini")}),
                       "Invalid file format");
    EXPECT_EQ(ReadFile(dir.File("out.ini")), "older");

    // Output and input the same file: refused, the input stays as it was.
    ExpectOneErrorLine(RunCli({"plugin", "encrypt", dir.File("out.ini"), dir.File("out.ini")}), "input file");
    EXPECT_EQ(ReadFile(dir.File("out.ini")), "older");
    // Neither refusal leaves a temporary file in the folder.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"out.ini", "short.pls"}));
}

TEST(PluginCli, PlainTextOrEmptyPluginIsRefusedByShow) {
    TempDir dir;
    // Enciphered but without the identity: loads with no field rows.
    WriteFile(dir.File("empty.pls"), test::PluginBuilder::Encipher("[other]\r\nSource=a,b,c\r\n"));
    ExpectOneErrorLine(RunCli({"plugin", "show", dir.File("empty.pls")}), "not a usable plug-in");
    // Enciphered with Source but no Target.
    WriteFile(dir.File("half.pls"), test::PluginBuilder().Source("S,1,t.dbf").Row("a,a,0,A").Enciphered());
    // A plug-in with a Source line but no Target line fails show with this list-index message.
    ExpectOneErrorLine(RunCli({"plugin", "show", dir.File("half.pls")}), "List index out of bounds (0)");
    // The plain sample text itself is deciphered like any plug-in and never shown as one.
    const auto r = RunCli({"plugin", "show", Sample("k3-10.3-jinsuanpan.ini")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(PluginCli, UsageErrorsExitWithTheUsageCode) {
    // The three cases are a missing subcommand, an encrypt with a single path, and an unknown
    // subcommand; each is a usage error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"plugin"}, std::vector<std::string>{"plugin", "encrypt", "only-one"},
          std::vector<std::string>{"plugin", "frobnicate"}}) {
        const auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
    }
}

}  // namespace
}  // namespace korvat
