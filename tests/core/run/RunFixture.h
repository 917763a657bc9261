// The processing run's test fixture: a small voucher table, a plug-in of five rows, and a view that
// records every stage and status text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/conversion/ConversionTexts.h"
#include "core/datasource/DataSource.h"
#include "core/run/ProcessingRun.h"
#include "core/run/RunTexts.h"
#include "core/settings/Settings.h"
#include "core/text/CommaText.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"

namespace korvat::test {

// Keeps every text the run hands to the view, in order, so a test can compare the last progress
// and status texts with the run's outcome; Go replaces it with a fresh one before each run.
struct RunLog : ConversionView {
    std::vector<std::string> processTexts;
    std::vector<std::string> statusTexts;
    void SetProcessText(std::string_view t) override { processTexts.emplace_back(t); }
    void SetStatusText(std::string_view t) override { statusTexts.emplace_back(t); }
};

// Column layout for the voucher table: 'C' columns with a width and 'N' columns, where FDEBIT also
// has 2 decimals; the names are the five that SetUp puts in the plug-in's select list.
inline std::vector<DbfField> Fields() {
    return {{"FGROUP", 'C', 10}, {"FNUM", 'N', 10}, {"FACCTID", 'C', 20}, {"FDEBIT", 'N', 14, 2}, {"FPREPARE", 'C', 8}};
}

// Two records in the column order of Fields; the second leaves FDEBIT empty, and the Chinese
// values go through G like every other stored text in these tests.
inline std::vector<DbfRecord> Records() {
    return {{{G("记"), "1", "1001.01", "12.50", G("张三")}}, {{G("记"), "1", "2171.01", "", G("王五")}}};
}

class Run : public testing::Test {
  protected:
    // The plug-in is filled in by hand instead of being loaded from a file: five field rows, a
    // FieldCount that must agree with them, and a select list that names the same five columns as
    // the table.
    void SetUp() override {
        out_ = dir_.File("out");
        ASSERT_TRUE(std::filesystem::create_directory(out_));
        work_ = dir_.File("work");
        ASSERT_TRUE(std::filesystem::create_directory(work_));
        state_.plugin.SourceVersion = "10.3";
        state_.plugin.SourceTable = "jckx.dbf";
        state_.plugin.TargetFileName = "pzdr.dat";
        for (const char* row :
             {"凭证字,x,0,FGROUP", "科目代码,x,0,FACCTID", "金额,x,1,FDEBIT", "制单,x,0,FPREPARE", "x,x,0,FNUM"})
            state_.plugin.FieldRows.Add(G(row));
        state_.plugin.FieldCount = 5;
        state_.plugin.SelectList = "FGROUP,FACCTID,FDEBIT,FPREPARE,FNUM";
        state_.plugin.AuxNameFields = {"FGROUP"};
        state_.plugin.AuxCodeFields = {"FNUM"};
    }
    // Writes the table under the name set as SourceTable in SetUp and connects the source to the
    // work folder; call it before Go.
    void Table(const std::vector<DbfField>& fields, const std::vector<DbfRecord>& records) {
        WriteDbf(work_ + "/jckx.dbf", fields, records);
        source_.Connect(work_);
    }
    // The log is reset so the assertions see only this run's texts, and each call builds a new
    // Reader over the source.
    RunResult Go() {
        log_ = RunLog{};
        Reader reader(source_);
        return ProcessRun(state_, source_, reader, out_, lines_, log_);
    }
    // Reads the file named by the plug-in's TargetFileName from the output folder.
    std::string Output() const { return ReadFile(out_ + "/pzdr.dat"); }
    // After every run the status panel ends with the progress panel's last text.
    void ExpectStatusMatchesOutcome(const RunResult& r, std::string_view text) {
        // On a mismatch the text is shown as UTF-8 through U, so the failure message is readable.
        EXPECT_EQ(r.outcomeText, text) << U(r.outcomeText);
        // The ASSERT must come before back(), because back() on an empty vector is undefined.
        ASSERT_FALSE(log_.processTexts.empty());
        EXPECT_EQ(log_.processTexts.back(), text) << U(log_.processTexts.back());
        ASSERT_FALSE(log_.statusTexts.empty());
        EXPECT_EQ(log_.statusTexts.back(), text) << U(log_.statusTexts.back());
    }

    TempDir dir_;
    std::string out_;
    std::string work_;
    // The settings path does not exist; the fixture never calls LoadSettings and sets
    // state_.plugin directly.
    ProgramState state_{"/nonexistent/korvat.ini"};
    DataSource source_;
    TStringList lines_;
    RunLog log_;
};

}  // namespace korvat::test
