// Damaged inputs a user may really meet, each through the whole processing run (working copy,
// renaming, conversion, save) or the loaders: dBase headers that lie, odd bytes in numeric and date
// fields, memo files missing or cut short; plug-in and settings texts with over-long lines,
// thousands of keys, repeated sections and bytes that are not GBK; operator names that look like
// SQL or profile syntax; plug-in files that are empty, short, under another pass phrase or plain.
// Each ends with a clear error or the run's outcome text, never a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/conversion/ConversionView.h"
#include "core/datasource/DataSource.h"
#include "core/datasource/WorkingCopy.h"
#include "core/plugin/PluginDefinition.h"
#include "core/run/ProcessingRun.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"
#include "hardening/HardeningSupport.h"
#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"

using testing::HasSubstr;

namespace korvat::test::hardening {
namespace {

// The seven field widths, 4+6+10+8+8+8+6 = 50, plus the deletion flag make 51-byte records. The
// header is 32 + 7 × 32 + 1 = 257 bytes.
const std::vector<DbfField> kFields = {{"FGROUP", 'C', 4}, {"FNUM", 'N', 6},     {"FAMOUNT", 'N', 10, 2},
                                       {"FDATE", 'D', 8},  {"FPREPARE", 'C', 8}, {"FCLS", 'C', 8},
                                       {"FOBJ", 'C', 6}};
// Indices into kFields of the amount, date and preparer fields, used by Put and DbfFieldAt.
constexpr std::size_t kAmount = 2, kDate = 3, kPrepare = 4;

// Two records. The first is in the customer category with code C001. The second is in another
// category and has a preparer with a single quote, which the operator-name cases rename.
std::vector<DbfRecord> Records() {
    return {{{G("记"), "1", "12.50", "20070531", G("张三"), G("客户"), "C001"}},
            {{G("记"), "2", "-3", "20070601", "O'Neil", G("部门"), "D01"}}};
}

// One column per field; the auxiliary lookup gives the customer code; extra rows follow; the last
// row only selects.
PluginBuilder Plugin(const std::string& preparerField = "FPREPARE", const std::vector<std::string>& extra = {}) {
    PluginBuilder b;
    b.Source("金蝶K3,10.3,jckx.dbf").Target("金算盘,8.0,pzdr.dat");
    b.Row("凭证字,字,0,FGROUP").Row("凭证号,号,1,FNUM").Row("借方金额,金额,1,FAMOUNT").Row("日期,日期,0,FDATE");
    b.Row("制单人,制单人,0," + preparerField).Row("单位,单位,0,_M_");
    for (const std::string& row : extra) b.Row(row);
    // Appended after any extra rows so that it stays the last row.
    b.Row("序号,末行,1,FNUM");
    b.AuxNames("FCLS").AuxCodes("FOBJ");
    return b;
}

// The lines the plug-in makes of Records() with some values replaced.
std::vector<std::string> Lines(const std::string& amount0 = "12.5", const std::string& date0 = "2007-05-31",
                               const std::string& preparer1 = "O'Neil") {
    // Amounts lose their trailing zero (12.50 gives 12.5) and dates gain dashes. The second line
    // ends in an empty code because its category is not the customer category RunOn sets.
    return {G("记") + "\t1\t" + amount0 + "\t" + date0 + "\t" + G("张三") + "\tC001",
            G("记") + "\t2\t-3\t2007-06-01\t" + preparer1 + "\t"};
}

struct RunSeen {
    std::string openError;  // why the open refused the table (then nothing ran), or ""
    RunResult result;
    std::vector<std::string> lines;  // the import file's lines, when it was written
};

// The processing run over table (and its memo file), as the command line runs it.
RunSeen RunOn(const std::string& table, const std::string& memo, const std::string& pluginText,
              const OperatorMap& operators = {}) {
    // Each call gets a fresh folder, so the cases never see each other's files.
    TempDir dir;
    const std::string user = dir.File("user.dbf");
    WriteFile(user, table);
    if (!memo.empty()) WriteFile(dir.File("user.dbt"), memo);
    std::filesystem::create_directory(dir.File("work"));
    // The working copy goes in work and the import file in out; both folders must exist before the
    // open and the run.
    std::filesystem::create_directory(dir.File("out"));

    ProgramState state(dir.File("korvat.ini"));
    state.settings.CustomerCategory = G("客户");
    state.operators = operators;
    // A failed plug-in load is reported, but the run still goes on.
    EXPECT_TRUE(LoadPluginText(pluginText, state.plugin));
    // The working copy keeps its memo file beside it under the table's name.
    DataSource source;
    RunSeen seen;
    WorkingCopy copy;
    try {
        // A damaged table may fail here. Then the reason, the disconnected source, the empty work
        // folder and the unchanged user table are checked, and nothing runs.
        copy = OpenWorkingCopy(source, user, dir.File("work"), state.plugin.SourceTable);
    } catch (const EDbfError& e) {
        seen.openError = e.what();
        EXPECT_THAT(seen.openError, HasSubstr(user)) << "the table named as the user knows it";
        EXPECT_FALSE(source.IsConnected());
        EXPECT_TRUE(ListDir(dir.File("work")).empty()) << "the damaged copy was kept";
        EXPECT_EQ(ReadFile(user), table) << "the user's table changed";
        return seen;
    }
    // The memo is copied only after the open, under the plug-in's table name jckx. A missing memo
    // therefore shows up in the run, not at the open.
    if (!memo.empty()) std::filesystem::copy_file(dir.File("user.dbt"), dir.File("work/jckx.dbt"));
    Reader reader(source);
    TStringList lines;
    ConversionView view;
    seen.result = ProcessRun(state, source, reader, dir.File("out"), lines, view);
    source.Disconnect();
    // The run works on the copy, so the user's file must stay byte for byte as written.
    EXPECT_EQ(ReadFile(user), table) << "the user's table changed";
    if (Exists(seen.result.outputPath)) {
        const std::string bytes = ReadFile(seen.result.outputPath);
        // Splits on CR LF; bytes after the last CR LF are dropped, so "a\r\nb" gives only "a".
        for (std::size_t at = 0, crlf; (crlf = bytes.find("\r\n", at)) != std::string::npos; at = crlf + 2)
            seen.lines.push_back(bytes.substr(at, crlf - at));
    }
    return seen;
}

// ----- dBase tables whose header lies, and odd field bytes -----

struct TableCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* what;
    // Changes the built table in place or replaces it; it may also set the memo.
    std::function<void(std::string& table, std::string& memo)> damage;
    RunOutcome outcome;
    std::vector<std::string> lines;  // Written: the import lines
    // For cases other than Written, a text the open's error must contain.
    const char* detail;              // otherwise: part of the reason
    // The field the plug-in selects for the preparer, changed where the damage renames that field.
    std::string preparerField = "FPREPARE";
};

// The offset starts at 1 to skip the record's deletion flag and adds the widths of the earlier
// fields. For kDate that is 1 + 4 + 6 + 10 = 21 within each 51-byte record.
void Put(std::string& table, std::uint32_t record, std::size_t field, std::string_view bytes) {
    const std::uint32_t header = GetU16(table, kDbfHeaderLengthAt), length = GetU16(table, kDbfRecordLengthAt);
    std::size_t offset = 1;
    for (std::size_t f = 0; f < field; ++f) offset += static_cast<std::size_t>(kFields[f].length);
    table.replace(header + record * length + offset, bytes.size(), bytes);
}

// A damage the codec finds ends the open (the table is checked there); the others reach the run.
TEST(DamagedTable, EachDamageEndsTheOpenOrGivesTheRunsOutcome) {
    // A case marked Written must run through and give its lines. Any other case must be stopped at
    // the open with its named reason; its outcome value itself is not compared.
    const std::vector<TableCase> cases = {
        {"no 0x0D after the field descriptors",
         [](std::string& t, std::string&) {
             // The table is built again without the 0x0D terminator.
             DbfOptions o;
             o.headerTerminator = false;
             t = BuildDbf(kFields, Records(), o);
         },
         RunOutcome::Written, Lines(), ""},
        {"no 0x1A after the records", [](std::string& t, std::string&) { t.pop_back(); }, RunOutcome::Written, Lines(),
         ""},
        {"field offsets in the descriptors are garbage",
         [](std::string& t, std::string&) {
             // Bytes 12 to 15 of each descriptor get a different garbage value. The run still
             // writes the usual lines, so these bytes play no part in locating fields.
             for (std::size_t f = 0; f < kFields.size(); ++f) PutU32(t, DbfFieldAt(f) + 12, 0xFFFFFFF0u - f);
         },
         RunOutcome::Written, Lines(), ""},
        {"an 11-byte field name without its zero byte",
         [](std::string& t, std::string&) { t.replace(DbfFieldAt(kPrepare), 11, "FPREPAREXYZ"); }, RunOutcome::Written,
         Lines(), "", "FPREPAREXYZ"},
        {"record count one less than the records",
         [](std::string& t, std::string&) { PutU32(t, 4, 1); },
         RunOutcome::Written,
         {Lines()[0]},
         ""},
        {"zero bytes in a numeric field",
         [](std::string& t, std::string&) { Put(t, 0, kAmount, std::string(10, '\0')); }, RunOutcome::Written,
         Lines("0"), ""},
        {"asterisks (overflow) in a numeric field",
         [](std::string& t, std::string&) { Put(t, 0, kAmount, std::string(10, '*')); }, RunOutcome::Written,
         Lines("0"), ""},
        {"zero bytes in a date field", [](std::string& t, std::string&) { Put(t, 0, kDate, std::string(8, '\0')); },
         RunOutcome::Written, Lines("12.5", ""), ""},
        {"asterisks in a date field", [](std::string& t, std::string&) { Put(t, 0, kDate, std::string(8, '*')); },
         RunOutcome::Written, Lines("12.5", ""), ""},
        {"zero bytes inside a character field",
         [](std::string& t, std::string&) { Put(t, 1, kPrepare, std::string("O'\0Neil\0\0", 8)); }, RunOutcome::Written,
         Lines("12.5", "2007-05-31", std::string("O'\0Neil", 7)), ""},
        {"record count larger than the records",
         [](std::string& t, std::string&) { PutU32(t, 4, 3); },
         RunOutcome::ConversionFailed,
         {},
         "truncated"},
        {"record count of 4294967295",
         [](std::string& t, std::string&) { PutU32(t, 4, 0xFFFFFFFFu); },
         RunOutcome::ConversionFailed,
         {},
         "truncated"},
        {"header length past the end of the file",
         [](std::string& t, std::string&) { PutU16(t, 8, 65535); },
         RunOutcome::ConversionFailed,
         {},
         "runs past the end of the file"},
        {"header length ending inside a field descriptor",
         [](std::string& t, std::string&) { PutU16(t, 8, 32 + 32 * 3 + 20); },
         RunOutcome::ConversionFailed,
         {},
         "damaged"},
        {"header length one record too long",
         [](std::string& t, std::string&) { PutU16(t, 8, GetU16(t, 8) + GetU16(t, 10)); },
         RunOutcome::ConversionFailed,
         {},
         "truncated"},
        {"record length shorter than the fields",
         [](std::string& t, std::string&) { PutU16(t, 10, GetU16(t, 10) - 7); },
         RunOutcome::ConversionFailed,
         {},
         "is shorter than its fields"},
        {"a field wider than the record",
         [](std::string& t, std::string&) { t[DbfFieldAt(kDate) + 16] = 100; },
         RunOutcome::ConversionFailed,
         {},
         "is shorter than its fields"},
        {"zero fields",
         [](std::string& t, std::string&) {
             // A header-only file: version 0x03, header length 33 (32 bytes plus the terminator at
             // 32), record length 1 for the deletion flag alone, zero records, and 0x1A at 33.
             t = std::string(34, '\0');
             t[0] = 0x03;
             PutU16(t, 8, 33);
             PutU16(t, 10, 1);
             t[32] = 0x0D;
             t[33] = 0x1A;
         },
         RunOutcome::ConversionFailed,
         {},
         "has no fields"},
        {"256 fields",
         [](std::string& t, std::string&) {
             std::vector<DbfField> many = kFields;
             // Adds X0, X1 and so on, 249 single-byte fields beyond kFields, until there are 256;
             // no records.
             for (int i = 0; many.size() < 256; ++i) many.push_back({"X" + std::to_string(i), 'C', 1});
             t = BuildDbf(many, {});
         },
         RunOutcome::ConversionFailed,
         {},
         "more than 255 field descriptors"},
        {"an empty file",
         [](std::string& t, std::string&) { t.clear(); },
         RunOutcome::ConversionFailed,
         {},
         "too short for a header"},
    };
    // Every case starts from the same intact table and an empty memo.
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string table = BuildDbf(kFields, Records()), memo;
        c.damage(table, memo);
        // Passing c.preparerField keeps the plug-in matching a field whose name the damage
        // changed, as with FPREPAREXYZ.
        const RunSeen seen = RunOn(table, memo, Plugin(c.preparerField).Text());
        if (c.outcome == RunOutcome::Written) {
            EXPECT_EQ(seen.openError, "");
            // On a mismatch the run's detail text is printed.
            EXPECT_EQ(seen.result.outcome, c.outcome) << seen.result.detail.Bytes();
            EXPECT_EQ(seen.lines, c.lines);
        } else {
            // Every case that should not be written is expected to fail at the open, with the
            // reason in openError.
            EXPECT_THAT(seen.openError, HasSubstr(c.detail));
            EXPECT_TRUE(seen.lines.empty());
        }
    }
}

TEST(DamagedTable, MemoFileMissingOrCutShort) {
    std::vector<DbfField> fields = kFields;
    // FNOTE is a memo field, so the table needs a .dbt file beside it.
    fields.push_back({"FNOTE", 'M', 10});
    std::vector<DbfRecord> records = Records();
    records[0].values.push_back(G("第一条备注"));
    records[1].values.push_back("second note");
    DbfOptions options;
    // 0x83 is the dBase III version byte of a table with memo fields.
    options.version = 0x83;
    const DbfFiles files = BuildDbfFiles(fields, records, options);
    // The extra 摘要 row puts the note in a column ahead of the last row.
    const std::string plugin = Plugin("FPREPARE", {"摘要,摘要,0,FNOTE"}).Text();

    struct Case {
        const char* what;
        std::string memo;
        RunOutcome outcome;
        const char* detail;
    };
    // Cut points are counted past a 512-byte memo header. A cut at 1028, four bytes past offset
    // 1024, still runs; cuts at 532 and 512 end earlier and the run fails with an outside-the-file
    // reason.
    const Case cases[] = {
        {"memo file whole", files.memo, RunOutcome::Written, ""},
        {"memo file missing", "", RunOutcome::ConversionFailed, "memo file (.dbt) is missing"},
        {"memo file cut inside the second block", files.memo.substr(0, 512 + 512 + 4), RunOutcome::Written, ""},
        {"memo file cut before the second block", files.memo.substr(0, 512 + 20), RunOutcome::ConversionFailed,
         "lies outside the file"},
        {"memo file of its header only", files.memo.substr(0, 512), RunOutcome::ConversionFailed,
         "lies outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunSeen seen = RunOn(files.dbf, c.memo, plugin);
        EXPECT_EQ(seen.result.outcome, c.outcome) << seen.result.detail.Bytes();
        if (c.outcome == RunOutcome::Written) {
            // The assert ends the case unless there are two lines; only the first line's note is
            // compared.
            ASSERT_EQ(seen.lines.size(), 2u);
            EXPECT_THAT(seen.lines[0], HasSubstr("\t" + G("第一条备注")));
        } else {
            EXPECT_THAT(seen.result.detail.Bytes(), HasSubstr(c.detail));
        }
    }
}

// ----- operator names from the settings file -----

TEST(OperatorNames, QuotesSemicolonsAndSqlLookalikesAreNamesOnly) {
    struct Case {
        const char* what;
        // Written under [OPERATOR] as the settings file's own text, so quoting, comments and
        // blanks are handled by its parser.
        std::string section;  // lines of [OPERATOR]
        RunOutcome outcome;
        std::string preparer1;  // the second record's preparer after the run
    };
    // Only the second record's preparer, O'Neil, can match. The key O'Neil;x is not O'Neil, so
    // nothing is renamed. O'Neil-and-more is 15 bytes against the 8-byte FPREPARE field. 一个很长的名字
    // is 14 GBK bytes, too wide for that field, so the rename fails.
    const Case cases[] = {
        {"a single quote in both names", "O'Neil=O'Brien", RunOutcome::Written, "O'Brien"},
        {"a semicolon in the name", "O'Neil;x=y", RunOutcome::Written, "O'Neil"},
        {"SQL in the new name", "O'Neil=a';drop", RunOutcome::Written, "a';drop"},
        {"a line that starts with a semicolon is a comment", ";O'Neil=z", RunOutcome::Written, "O'Neil"},
        {"quotes around the value are not part of it", "O'Neil=\"Ann\"", RunOutcome::Written, "Ann"},
        {"blanks around name and value", "  O'Neil  =  Bo  ", RunOutcome::Written, "Bo"},
        {"an old name longer than the field matches nothing", "O'Neil-and-more=x", RunOutcome::Written, "O'Neil"},
        {"a new name longer than the field", "O'Neil=" + G("一个很长的名字"), RunOutcome::RenameFailed, ""},
        {"bytes that are not GBK", "O'Neil=\x81\xFF\x80", RunOutcome::Written, "\x81\xFF\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir.File("korvat.ini"), "[OPERATOR]\r\n" + c.section + "\r\n");
        ProgramState state(dir.File("korvat.ini"));
        // LoadSettings reports false because no plug-in is named; the [OPERATOR] section is still
        // read into state.operators and used below.
        EXPECT_FALSE(state.LoadSettings());  // no plug-in named
        const RunSeen seen = RunOn(BuildDbf(kFields, Records()), "", Plugin().Text(), state.operators);
        EXPECT_EQ(seen.result.outcome, c.outcome) << seen.result.detail.Bytes();
        if (c.outcome == RunOutcome::Written) {
            // The first record's preparer 张三 is never renamed.
            EXPECT_EQ(seen.lines, Lines("12.5", "2007-05-31", c.preparer1));
        } else {
            // A failed rename leaves no import file behind.
            EXPECT_EQ(U(seen.result.outcomeText), "更新数据失败!");
            EXPECT_TRUE(seen.lines.empty());
        }
    }
}

// ----- settings and plug-in texts -----

TEST(DamagedSettings, LongLinesThousandsOfKeysRepeatedSectionsAndBytesThatAreNotGbk) {
    TempDir dir;
    // 前缀 holds 3000 bytes. 单位 holds 2046 'a' followed by 客户, four GBK bytes. 部门 holds a lone lead
    // byte 0x81.
    std::string text = G("[VOUCHER]\r\n前缀=") + std::string(3000, 'x') + "\r\n" + G("单位=") + std::string(2046, 'a') +
                       G("客户") + "\r\n" + G("部门=") + "\x81\r\n";
    // A second [VOUCHER] section whose keys must all be ignored.
    text += G("[VOUCHER]\r\n前缀=second\r\n员工=second\r\n");
    text += "[OPERATOR]\r\n";
    // 4000 keys, n10000 to n13999, each 6 bytes plus its terminator, 7 in all; a second [OPERATOR]
    // section follows.
    for (int i = 0; i < 4000; ++i) text += "n" + std::to_string(10000 + i) + "=m" + std::to_string(i) + "\r\n";
    text += "[OPERATOR]\r\nlate=never\r\n";
    WriteFile(dir.File("korvat.ini"), text);

    ProgramState state(dir.File("korvat.ini"));
    EXPECT_FALSE(state.LoadSettings());
    // Values are cut at 2047 bytes, never inside a double-byte character.
    EXPECT_EQ(state.settings.VoucherPrefix, std::string(2047, 'x'));
    // The 2046 'a' bytes plus 客 fill bytes 0 to 2047, so a cut at 2047 would split 客; the value
    // stops at 2046.
    EXPECT_EQ(state.settings.CustomerCategory, std::string(2046, 'a'));
    // A lone lead byte at the end of a value is kept as it is.
    EXPECT_EQ(state.settings.DepartmentCategory, "\x81");
    // Only the first of two sections of a name counts.
    EXPECT_EQ(state.settings.EmployeeCategory, G("职员"));
    // Key names are listed up to 16384 bytes with their terminators; each keeps its own value.
    const int count = state.operators.OldNames.Count();
    ASSERT_EQ(state.operators.NewNames.Count(), count);
    // 16384 / 7 = 2340 keys fit; the margin of one allows for how the last terminator is counted.
    EXPECT_GE(count, 16384 / 7 - 1);
    EXPECT_LE(count, 16384 / 7 + 1);
    // Every key but the last is compared in order with its own value.
    for (int i = 0; i + 1 < count; ++i) {
        ASSERT_EQ(state.operators.OldNames[static_cast<std::size_t>(i)], "n" + std::to_string(10000 + i));
        ASSERT_EQ(state.operators.NewNames[static_cast<std::size_t>(i)], "m" + std::to_string(i));
    }
}

TEST(DamagedPluginText, OversizedAndOddTextsLoadAsDefinedOrCountAsEmpty) {
    struct Case {
        const char* what;
        std::string text;
        bool loads;
        std::function<void(const PluginDefinition&)> check;
    };
    const std::string section = "[" + G("凭证") + "]\r\n";
    // Plugin() defines seven rows; rows 8 to 3000 are appended under a field count of 3000.
    std::string manyRows = Plugin().FieldCount("3000").Text();
    for (int i = 8; i <= 3000; ++i) manyRows += G("字段") + std::to_string(i) + "=x,,1,FNUM\r\n";
    // Source keeps 2047 bytes, of which "a,10.3," takes 7, leaving 2040 for the table name. Field
    // counts of 65536 and above are refused and leave the definition empty.
    const Case cases[] = {
        {"a row of 3000 bytes is cut at 2047",
         PluginBuilder()
             .Source("a,10.3,t.dbf")
             .Target("b,1,o")
             .Row("凭证字,字,0,FGROUP," + std::string(3000, 'z'))
             .Text(),
         true,
         [](const PluginDefinition& d) {
             // The row keeps its first 2047 bytes, and its fourth item, FGROUP, is still read as
             // the selected field.
             EXPECT_EQ(d.FieldRows[0].size(), 2047u);
             EXPECT_EQ(d.SelectFields[0], "FGROUP");
         }},
        {"a Source of 3000 bytes",
         section + "Source=a,10.3," + std::string(3000, 't') + "\r\nTarget=b,1,o\r\n" + G("字段数") + "=1\r\n", true,
         [](const PluginDefinition& d) { EXPECT_EQ(d.SourceTable.size(), 2047u - 7); }},
        {"3000 rows", manyRows, true,
         [](const PluginDefinition& d) {
             EXPECT_EQ(d.FieldRows.Count(), 3000);
             // The last appended row is read with its own text.
             EXPECT_EQ(d.FieldRows[2999], "x,,1,FNUM");
         }},
        {"a second section of the same name is not read", Plugin().Text() + section + "Source=other,1,other.dbf\r\n",
         true, [](const PluginDefinition& d) { EXPECT_EQ(d.SourceTable, "jckx.dbf"); }},
        {"bytes that are not GBK",
         section + "Source=\x80\xFF,10.3,\x81\r\nTarget=\xFE,\x81\x7F,o\r\n" + G("字段数") + "=2\r\n" + G("字段1") +
             "=\xFF\xFE,,0,\x81\r\n",
         true,
         [](const PluginDefinition& d) {
             // Bytes that are not GBK come through unchanged as the table name and the selected
             // field.
             EXPECT_EQ(d.SourceTable, "\x81");
             EXPECT_EQ(d.SelectList, "\x81");
         }},
        {"a field count of 2147483647", Plugin().FieldCount("2147483647").Text(), false,
         [](const PluginDefinition& d) { EXPECT_EQ(d.FieldCount, 0u); }},
        {"a field count just above the limit", Plugin().FieldCount("65536").Text(), false,
         [](const PluginDefinition& d) { EXPECT_TRUE(d.FieldRows.Empty()); }},
        {"a field count of $7FFFFFFF", Plugin().FieldCount("0x7FFFFFFF").Text(), false,
         [](const PluginDefinition& d) { EXPECT_EQ(d.FieldCount, 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginDefinition def;
        // check also runs after a refused load, where it expects an empty definition.
        EXPECT_EQ(LoadPluginText(c.text, def), c.loads);
        c.check(def);
    }
}

// A plug-in wider than the data source can select fails the conversion, nothing else.
TEST(DamagedPluginText, ThousandsOfRowsFailTheConversionCleanly) {
    // The same 3000 rows as above, now run against the seven-field table.
    std::string text = Plugin().FieldCount("3000").Text();
    for (int i = 8; i <= 3000; ++i) text += G("字段") + std::to_string(i) + "=x,,1,FNUM\r\n";
    const RunSeen seen = RunOn(BuildDbf(kFields, Records()), "", text);
    EXPECT_EQ(seen.result.outcome, RunOutcome::ConversionFailed);
    EXPECT_THAT(seen.result.detail.Bytes(), HasSubstr("too many columns"));
}

// A plug-in's ordering text or field name is SQL the data source runs: one that would never end
// (a recursive WITH) is refused, so the run fails instead of hanging.
TEST(DamagedPluginText, QueriesThatWouldNeverEndAreRefused) {
    // A recursive query counting upward with no limit, given as the plug-in's ordering text.
    const std::string endless = "(with recursive c(x) as (select 1 union all select x+1 from c) select max(x) from c)";
    const std::string table = BuildDbf(kFields, Records());
    const RunSeen ordered = RunOn(table, "", Plugin().OrderBy(endless).Text());
    EXPECT_EQ(ordered.result.outcome, RunOutcome::ConversionFailed);
    EXPECT_THAT(ordered.result.detail.Bytes(), HasSubstr("recursive WITH"));
    // The same in a field row, written without blanks or commas so that it stays one item.
    std::string item =
        "(with/**/recursive/**/c(x)as(select/**/1/**/union/**/all/**/select/**/x+1/**/from/**/c)"
        "select/**/max(x)from/**/c)";
    const RunSeen field = RunOn(table, "", Plugin("FPREPARE", {"x,x,1," + item}).Text());
    EXPECT_EQ(field.result.outcome, RunOutcome::ConversionFailed);
    EXPECT_THAT(field.result.detail.Bytes(), HasSubstr("recursive WITH"));
}

// ----- plug-in files -----

TEST(DamagedPluginFile, EveryDamageIsOneClearLineAndNoPlainTextOnDisk) {
    // ConvertFixture writes a ten-record table and a good enciphered plug-in; good keeps the
    // plug-in's bytes.
    ConvertFixture fx;
    fx.WriteTable(10);
    const std::string good = ReadFile(fx.plugin);
    const std::string plain = Plugin().Text();
    struct Case {
        const char* what;
        std::string bytes;
        int exitCode;
        std::vector<std::string> errors;  // one of them is in the message
    };
    // 15 bytes and the good plug-in minus its last 16 bytes must both fail. Extra bytes after a
    // whole plug-in still convert, with exit code 0.
    const Case cases[] = {
        {"an empty file", "", 1, {"Invalid file format"}},
        {"15 bytes", good.substr(0, 15), 1, {"Invalid file format"}},
        {"one whole block and a few bytes", PluginBuilder::Encipher("") + "abc", 1, {"defines no field rows"}},
        {"a whole plug-in and a few bytes", good + "abcdefghij", 0, {}},
        {"another pass phrase",
         PluginBuilder::Encipher(plain, "another pass phrase"),
         1,
         {"Invalid file format", "defines no field rows"}},
        {"a plain text file", plain, 1, {"Invalid file format", "defines no field rows"}},
        {"the last block cut off",
         good.substr(0, good.size() - 16),
         1,
         {"Invalid file format", "defines no field rows"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(fx.plugin, c.bytes);
        const auto before = ListDir(fx.dir.Path());
        // TMPDIR points at fx.work, so any temporary file the process leaves is found there.
        const CommandResult o = RunProcess(fx.ConvertArgs(), {{"TMPDIR", fx.work}});
        EXPECT_EQ(o.exitCode, c.exitCode) << o.out << o.err;
        if (c.exitCode != 0) {
            // The message either names the plug-in with a reason or says that it defines no field
            // rows.
            EXPECT_THAT(o.err, testing::AnyOf(HasSubstr("cannot load the plug-in " + fx.plugin + ": "),
                                              HasSubstr("defines no field rows")));
            bool named = false;
            // Any one of the listed reasons passes.
            for (const std::string& e : c.errors) named = named || o.err.find(e) != std::string::npos;
            EXPECT_TRUE(named) << o.err;
            // Exactly one newline: the failure is reported as a single line.
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            EXPECT_FALSE(Exists(fx.OutputPath()));
        }
        // Removed after every case so that the next one starts without output; nothing happens
        // when none was written.
        std::filesystem::remove(fx.OutputPath());
        // Nothing new beside the plug-in, nothing left in the temporary folder.
        EXPECT_EQ(ListDir(fx.dir.Path()), before);
        EXPECT_EQ(ListDir(fx.work), std::vector<std::string>{});
        // A sanitizer report in the error stream fails the case even when the exit code matched.
        EXPECT_FALSE(HasSanitizerReport(o.err)) << o.err;
    }
}

}  // namespace
}  // namespace korvat::test::hardening
