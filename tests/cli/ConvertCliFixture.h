// The fixture of korvat-cli convert's end-to-end tests: a small voucher table, its plug-in and
// settings, and a private temporary folder for the working copies that must be empty at the end.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"

namespace korvat::test {

// FDEBIT is the only column with decimals (two), and each record in Records gives its values in
// this field order.
inline std::vector<DbfField> Fields() {
    return {{"FGROUP", 'C', 10},    {"FNUM", 'N', 10},    {"FENTRYID", 'N', 10},
            {"FACCTID", 'C', 20},   {"FEXP", 'C', 40},    {"FDEBIT", 'N', 14, 2},
            {"FCLSNAME1", 'C', 20}, {"FOBJID1", 'C', 20}, {"FPREPARE", 'C', 8}};
}

// The second record has a tab in FEXP, an empty debit and no auxiliary unit.
inline std::vector<DbfRecord> Records() {
    return {{{G("记"), "1", "0", "1001.01", G("提现"), "500.00", G("客户"), "C01", G("张三")}},
            {{G("记"), "1", "1", "1002", "a\tb", "", "", "", G("王五")}}};
}

inline PluginBuilder Plugin() {
    PluginBuilder p;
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
    // OrderBy sorts the rows by FNUM and then FENTRYID.
    p.AuxNames("FCLSNAME1").AuxCodes("FOBJID1").OrderBy("FNUM, FENTRYID");
    return p;
}

// FENTRYID 0 and 1 become line numbers 1 and 2, 1001.01 becomes 1001-01, the tab becomes a space
// and the empty amount 0; 张三 appears as 李四, the pair listed under the settings' [OPERATOR], while
// 王五 is unchanged.
inline const char* kExpectedOutput =
    "记\t1\t1\t1001-01\t提现\t500\tC01\t李四\r\n"
    "记\t1\t2\t1002\ta b\t0\t\t王五\r\n";

class ConvertCli : public testing::Test {
  protected:
    void SetUp() override {
        tmp_ = dir_.File("tmp");
        std::filesystem::create_directory(tmp_);
        // Working copies go into private folders under the temporary folder; the test checks that
        // none stays.
        previousTemp_ = SetTempFolderForPrograms(tmp_);
        source_ = dir_.File("jckx-export.dbf");
        WriteDbf(source_, Fields(), Records());
        // The plug-in is written before the settings because the settings file names its path.
        plugin_ = Plugin().WriteEnciphered(dir_, "k3.pls");
        settings_ = WriteSettings(plugin_);
        out_ = dir_.File("out");
    }
    void TearDown() override {
        // Checked before the temporary folder is restored, so leftovers from this test's runs are
        // found.
        EXPECT_TRUE(ListDir(tmp_).empty()) << "a working-copy folder was left behind";
        SetTempFolderForPrograms(previousTemp_);
    }
    std::string WriteSettings(const std::string& pluginPath, const std::string& name = "korvat.ini") {
        const std::string path = dir_.File(name);
        // The settings text uses CRLF line ends and goes through G, like the table's text.
        WriteFile(path, G("[VOUCHER]\r\n单位=往来单位客户\r\n前缀=\r\n凭证插件=") + pluginPath +
                            G("\r\n[OPERATOR]\r\n张三=李四\r\n"));
        return path;
    }
    CommandResult Convert(std::vector<std::string> args) {
        // Nothing is appended after the command: each test passes its own table, output folder and
        // --settings.
        std::vector<std::string> all{"convert"};
        all.insert(all.end(), args.begin(), args.end());
        return RunCli(all);
    }

    TempDir dir_;
    std::string tmp_, source_, plugin_, settings_, out_;
    std::string previousTemp_;
};

}  // namespace korvat::test
