// Cross-checks against independent dBase tools from the distribution (python3-dbfread,
// python3-dbf, gdal-bin): tables they write we read with the same values, tables we write they read
// with the same values, and after our UPDATE they read the new values with every other byte as it was.
// Each test skips when its tool is missing; scripts/install-deps.sh installs them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sstream>

#include "core/datasource/DataSource.h"
#include "support/DbfBuilder.h"
#include "support/TestSupport.h"
#include "support/VoucherGenerator.h"

namespace korvat {
namespace {

using test::DbfField;
using test::DbfOptions;
using test::DbfRecord;
using test::G;
using test::TempDir;
using test::U;
using test::VoucherLayout;
using test::VoucherOptions;

std::string Tool(const std::string& name) { return test::SourceDir() + "/tests/tools/" + name; }

// The full path of a program on PATH, or "".
std::string FindProgram(const std::string& name) {
    // When PATH is unset the search falls back to /usr/bin:/bin. Each directory is tried in order
    // and the first that holds the program wins. For example, PATH "/usr/local/bin:/usr/bin" tries
    // /usr/local/bin/ogr2ogr before /usr/bin/ogr2ogr. Empty PATH entries are skipped, not read as
    // the current directory.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && test::Exists(dir + "/" + name)) return dir + "/" + name;
    }
    return "";
}

// Whether Debian's python has the modules (checked once per module list).
bool PythonHas(const std::string& modules) {
    // An empty interpreter path means no Python, so the result is false. Otherwise one "import a,
    // b" runs in a single process, and it exits with 0 only when every listed module imports.
    std::string python = test::SystemPython();
    return !python.empty() && test::RunProgram({python, "-c", "import " + modules}).exitCode == 0;
}

// The modules argument must be a string literal, because it is pasted into the skip message by
// literal concatenation. GTEST_SKIP returns from the enclosing function, so the macro belongs at
// the top of a test body.
#define REQUIRE_PYTHON(modules)                                                                   \
    if (!PythonHas(modules)) {                                                                    \
        GTEST_SKIP() << "/usr/bin/python3 with " modules " is missing (scripts/install-deps.sh)"; \
    }

// A table as read by one reader: field names and types, then the live records as value texts.
struct Dump {
    // The reader's column names in order; OurDump turns them into the SELECT list.
    std::vector<std::string> names;
    // One type letter per column, parallel to names; ExpectSameValues chooses how to compare by
    // this letter.
    std::string types;
    // One inner vector per live record, with values in escaped text form in the order of names.
    std::vector<std::vector<std::string>> rows;
};

// The result always has at least one item, and empty fields are kept. "a\t\tb" gives {"a", "",
// "b"}, and a line ending in a tab gives a trailing empty item. On the last item tab is npos, and
// substr clamps the length to the rest of the line.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        items.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return items;
        start = tab + 1;
    }
}

// Backslashes are doubled first so that the escapes stay unambiguous. Tab, CR and LF become
// two-character escapes, so a multi-line memo such as "多行\r\n备注\t制表" stays on one line. That
// matches the tab-separated, line-per-record dump text it is compared with.
std::string Escape(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The table as dbfread (or python-dbf, reader "dbf") reads it.
Dump PythonDump(const std::string& table, const std::string& reader = "dbfread") {
    // The dump script prints a header line and then one tab-separated line per live record.
    test::CommandResult r =
        test::RunProgram({test::SystemPython(), Tool("dbfread_dump.py"), "--reader", reader, table});
    Dump d;
    EXPECT_EQ(r.exitCode, 0) << reader << " could not read " << table << ": " << r.err;
    // On failure a non-fatal failure is recorded and an empty Dump is returned, so the callers'
    // ASSERTs on names or row counts then stop the test.
    if (r.exitCode != 0) return d;
    std::stringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    // Each header item has the form "NAME:T". The name is everything before the first ':', and the
    // type is the last character: "FDEBIT:N" gives FDEBIT and N.
    for (const std::string& item : SplitTabs(line)) {
        d.names.push_back(item.substr(0, item.find(':')));
        d.types += item.back();
    }
    while (std::getline(lines, line)) d.rows.push_back(SplitTabs(line));
    return d;
}

// The same columns as our data source gives them to the conversion: one SELECT of every column.
Dump OurDump(const std::string& folder, const std::string& table, const Dump& like) {
    // Names and types are copied from the other reader's dump so both dumps line up column by
    // column.
    Dump d;
    d.names = like.names;
    d.types = like.types;
    DataSource source;
    source.Connect(folder);
    Reader reader(source);
    std::string sql = "select ";
    // Names {FNUM, FDATE} with table jckx.dbf give "select FNUM, FDATE from jckx.dbf".
    for (std::size_t i = 0; i < like.names.size(); ++i) sql += (i ? ", " : "") + like.names[i];
    reader.SetQueryText(sql + " from " + table);
    reader.Open();
    // The loop walks RecordCount records, reading every field of the current record before Next
    // moves on. Values are escaped the same way as the dump lines.
    for (int r = 0; r < reader.RecordCount(); ++r) {
        std::vector<std::string> row;
        for (int f = 0; f < reader.FieldCount(); ++f) row.push_back(Escape(reader.ValueText(f)));
        d.rows.push_back(row);
        reader.Next();
    }
    reader.Close();
    source.Disconnect();
    return d;
}

bool SameNumber(const std::string& a, const std::string& b) {
    // Two blanks match, but one blank and one number do not, so a null number must be blank in
    // both readers.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    char* endA;
    char* endB;
    double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    // strtod must consume the whole text. Any leftover character, such as a comma decimal
    // separator, makes the values differ.
    if (*endA || *endB) return false;
    // The tolerance is relative, 1e-9 times the larger of 1 and |x|. Values below 1 may differ by
    // 1e-9, and 1234.5 may differ by about 1.2e-6.
    return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
}

// Values compare as numbers for the numeric types (the text forms of numbers differ by design:
// Python prints 100.0 where we print 100), as the date part for date-times (we show dates without
// the time), and byte for byte otherwise.
void ExpectSameValues(const Dump& theirs, const Dump& ours, const std::string& what) {
    SCOPED_TRACE(what);
    // Structural mismatches (no columns, different record counts, wrong row widths) abort the
    // test. Value mismatches only add failures.
    ASSERT_FALSE(theirs.names.empty());
    ASSERT_EQ(theirs.rows.size(), ours.rows.size());
    int mismatches = 0;
    // The check stops scanning further records once ten mismatched values have been counted, which
    // keeps a broken reader from flooding the log.
    for (std::size_t r = 0; r < theirs.rows.size() && mismatches < 10; ++r) {
        ASSERT_EQ(theirs.rows[r].size(), theirs.names.size()) << "record " << r;
        ASSERT_EQ(ours.rows[r].size(), theirs.names.size()) << "record " << r;
        for (std::size_t f = 0; f < theirs.names.size(); ++f) {
            const std::string& a = theirs.rows[r][f];
            const std::string& b = ours.rows[r][f];
            bool same;
            switch (theirs.types[f]) {
                case 'N':
                case 'F':
                case 'I':
                case 'B':
                case 'Y':
                    same = SameNumber(a, b);
                    break;
                case 'T':
                    // For date-times, the other reader's text may carry a time, so its first ten
                    // characters, the date part, are also accepted against our date-only text.
                    same = a == b || a.substr(0, 10) == b;
                    break;
                default:
                    same = a == b;
            }
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "record " << r << " field " << theirs.names[f] << " (" << theirs.types[f]
                              << "): theirs \"" << U(a) << "\", ours \"" << U(b) << "\"";
            }
        }
    }
}

// ---- tables written by other tools, read by us ----

TEST(CrossCheckTest, TablesWrittenByPythonDbfReadAsDbfreadReadsThem) {
    REQUIRE_PYTHON("dbf, dbfread");
    // One table is written per format kind by the helper script. The dump lists only live records,
    // so five are expected.
    for (const char* kind : {"db3", "fp", "vfp"}) {
        TempDir dir;
        test::CommandResult w =
            test::RunProgram({test::SystemPython(), Tool("write_python_dbf.py"), dir.File("jckx.dbf"), kind});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        Dump theirs = PythonDump(dir.File("jckx.dbf"));
        ASSERT_EQ(theirs.rows.size(), 5u) << kind << ": six records, one deleted";
        ExpectSameValues(theirs, OurDump(dir.Path(), "jckx.dbf", theirs), kind);
    }
}

TEST(CrossCheckTest, TablesWrittenByOgr2ogrReadAsDbfreadReadsThem) {
    REQUIRE_PYTHON("dbfread");
    std::string ogr2ogr = FindProgram("ogr2ogr");
    // The test needs both dbfread, for the dump, and ogr2ogr, to write the table.
    if (ogr2ogr.empty()) GTEST_SKIP() << "ogr2ogr (gdal-bin) is missing";
    // GDAL writes null numbers as '*' runs and null dates as 00000000; one CSV in UTF-8 recoded to
    // code page 936, one in GBK with the bytes kept as they are.
    const std::string csv =
        "FPREPARE,FEXP,FDEBIT,FCREDIT,FNUM,FDATE\n"
        "张三,提取备用金,1234.5,0,1,2007/05/31\n"
        "王五,\"收到货款, 北京华联商厦\",-0.25,,2,2007/01/02\n"
        ",,,,3,\n"
        "李四,ERP实施项目,99999999.99,0.01,,1999/12/31\n";
    // The .csvt sidecar gives each CSV column its type. GDAL then writes numeric fields with the
    // stated widths and precisions and a date field, instead of strings.
    const std::string csvt = "String(20),String(80),Real(14.2),Real(20.5),Integer(10),Date\n";
    struct Case {
        const char* name;
        bool gbkInput;
        const char* encoding;
    };
    // "recoded" feeds UTF-8 and asks GDAL to convert to code page 936. "kept" feeds GBK bytes with
    // an empty encoding. Both must end with the same GBK bytes in the table.
    for (const Case& c : {Case{"recoded", false, "ENCODING=CP936"}, Case{"kept", true, "ENCODING="}}) {
        TempDir dir;
        test::WriteFile(dir.File("in.csv"), c.gbkInput ? G(csv) : csv);
        test::WriteFile(dir.File("in.csvt"), csvt);
        test::CommandResult r = test::RunProgram(
            {ogr2ogr, "-f", "ESRI Shapefile", dir.File("jckx.dbf"), dir.File("in.csv"), "-lco", c.encoding});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Dump theirs = PythonDump(dir.File("jckx.dbf"));
        // All four CSV lines become records, including the third, which is blank except for FNUM.
        ASSERT_EQ(theirs.rows.size(), 4u);
        // The quoted value with its embedded comma stays one field, stored as GBK bytes.
        EXPECT_EQ(theirs.rows[1][1], G("收到货款, 北京华联商厦"));
        ExpectSameValues(theirs, OurDump(dir.Path(), "jckx.dbf", theirs), c.name);
    }
}

TEST(CrossCheckTest, PaddedRecordsReadAsGdalReadsThem) {
    // Records padded after the last field: GDAL steps by the header's record length, as we do.
    // (dbfread 2.0 steps by the fields' widths and loses its place after the first record.)
    std::string ogr2ogr = FindProgram("ogr2ogr");
    if (ogr2ogr.empty()) GTEST_SKIP() << "ogr2ogr (gdal-bin) is missing";
    // In the 50 records, even records carry a GBK name and odd ones "li" plus the number. Every
    // fifth FNUM is blank, which tests blank numbers in padded records.
    const std::vector<DbfField> fields = {{"FPREPARE", 'C', 20}, {"FNUM", 'N', 10, 2}, {"FEXP", 'C', 30}};
    std::vector<DbfRecord> records;
    for (int i = 0; i < 50; ++i) {
        DbfRecord r;
        r.values = {i % 2 == 0 ? G("张三") : "li" + std::to_string(i), i % 5 == 0 ? "" : std::to_string(i * 7) + ".25",
                    G("提取备用金 ") + std::to_string(i)};
        // i = 4, 13, 22, 31, 40 and 49 are deleted, leaving the 44 live records asserted below.
        r.deleted = i % 9 == 4;
        records.push_back(r);
    }
    // Three different padding byte values show that the readers ignore what the padding holds.
    for (char slackByte : {' ', '\0', 'X'}) {
        SCOPED_TRACE(testing::Message() << "slack byte " << int(slackByte));
        TempDir dir;
        DbfOptions options;
        // 13 extra bytes follow the last field of each record, so the header's record length
        // exceeds the sum of the field widths.
        options.recordSlack = 13;
        options.slackByte = slackByte;
        test::WriteDbf(dir.File("jckx.dbf"), fields, records, options);
        // ENCODING= keeps the GBK bytes as they are.
        test::CommandResult r =
            test::RunProgram({ogr2ogr, "-f", "CSV", dir.File("out.csv"), dir.File("jckx.dbf"), "-oo", "ENCODING="});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::stringstream lines(test::ReadFile(dir.File("out.csv")));
        std::string line;
        std::getline(lines, line);
        Dump theirs;
        std::stringstream header(line);
        // GDAL's CSV is split on commas without quote handling. That is enough here because none
        // of the generated values contains a comma.
        for (std::string name; std::getline(header, name, ',');) theirs.names.push_back(name);
        // FNUM is typed N so it compares as a number, not as its text form.
        theirs.types = "CNC";
        while (std::getline(lines, line)) {
            std::vector<std::string> row;
            std::stringstream items(line);
            for (std::string item; std::getline(items, item, ',');) row.push_back(item);
            // getline yields no item after a final comma, so an empty last field is added back to
            // keep the row as wide as the header.
            if (!line.empty() && line.back() == ',') row.push_back("");
            theirs.rows.push_back(row);
        }
        ASSERT_EQ(theirs.names, (std::vector<std::string>{"FPREPARE", "FNUM", "FEXP"}));
        ASSERT_EQ(theirs.rows.size(), 44u);
        ExpectSameValues(theirs, OurDump(dir.Path(), "jckx.dbf", theirs), "padded");
    }
}

// ---- tables we write, read by the other tools ----

TEST(CrossCheckTest, OurTablesReadByDbfreadAndPythonDbfAsWeReadThem) {
    REQUIRE_PYTHON("dbf, dbfread");
    struct Case {
        const char* name;
        VoucherOptions options;
        bool pythonDbf;  // python-dbf knows the version
    };
    // Every case gets 600 records with 10% deleted and 10% blank. The seed is taken from version
    // plus language driver, so each case's data differs but repeats from run to run.
    auto options = [](VoucherLayout layout, std::uint8_t version, std::uint8_t language, bool extraTypes) {
        VoucherOptions o;
        o.layout = layout;
        o.records = 600;
        o.seed = version + language;
        o.version = version;
        o.languageDriver = language;
        // The one flag turns on both the extra fields and the extra types.
        o.extraFields = extraTypes;
        o.extraTypes = extraTypes;
        o.deletedFraction = 0.1;
        o.blankFraction = 0.1;
        return o;
    };
    std::vector<Case> cases = {
        {"K3 0x03", options(VoucherLayout::K3, 0x03, 0x00, false), true},
        {"older 0x03 0x4D", options(VoucherLayout::Older, 0x03, 0x4D, false), true},
        {"K3 0x83 memo", options(VoucherLayout::K3, 0x83, 0x7A, true), true},
        {"K3 0x8B memo", options(VoucherLayout::K3, 0x8B, 0x4D, true), false},
        {"K3 0xF5 memo", options(VoucherLayout::K3, 0xF5, 0x00, true), true},
        {"K3 0x30 binary types", options(VoucherLayout::K3, 0x30, 0x7A, true), true},
    };
    // (dbfread finds the end of the field descriptors only by the 0x0D terminator, so tables
    // without it are left to the codec's own tests.)
    VoucherOptions noEnd = options(VoucherLayout::K3, 0x03, 0x00, false);
    // With eofMarker off, the table is still expected to be read alike by both Python readers.
    noEnd.eofMarker = false;
    cases.push_back({"no end byte", noEnd, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::WriteVoucherTable(dir.File("jckx.dbf"), c.options);
        // dbfread's dump fixes the column list. Our dump is built once from it and compared with
        // each Python reader in turn.
        Dump theirs = PythonDump(dir.File("jckx.dbf"));
        ASSERT_FALSE(theirs.rows.empty());
        Dump ours = OurDump(dir.Path(), "jckx.dbf", theirs);
        ExpectSameValues(theirs, ours, std::string(c.name) + " / dbfread");
        if (c.pythonDbf)
            ExpectSameValues(PythonDump(dir.File("jckx.dbf"), "dbf"), ours, std::string(c.name) + " / dbf");
    }
}

// Values at the edges of what the builder writes: text that fills its field, wide C fields,
// negative and zero numbers, leap days, every logical form.
TEST(CrossCheckTest, BuilderEdgeValuesReadAlike) {
    REQUIRE_PYTHON("dbfread");
    const std::vector<DbfField> fields = {{"FPREPARE", 'C', 8}, {"FEXP", 'C', 300},     {"FDEBIT", 'N', 14, 2},
                                          {"FNUM", 'N', 4, 0},  {"FRATE", 'F', 19, 10}, {"FDATE", 'D', 8},
                                          {"FPOSTED", 'L', 1},  {"FNOTE", 'M', 10}};
    const std::vector<DbfRecord> records = {
        {{G("四个汉字"), std::string(300, 'x'), "-9999999999.99", "9999", "0.0000000001", "20000229", "T", "a"}},
        {{"", G("中文") + " mixed " + G("文本"), "0", "-999", "-1.5", "19000101", "F", ""}},
        {{"A B", "", "", "", "", "", "?", G("多行") + "\r\n" + G("备注\t制表")}},
        {{"deleted", "", "1", "1", "1", "20070531", "T", "gone"}, true},
        {{"y", "z", "0.01", "0", "12345678.0123456789", "99991231", "n", std::string(2000, 'm')}},
    };
    DbfOptions options;
    options.version = 0x83;
    TempDir dir;
    test::WriteDbf(dir.File("edge.dbf"), fields, records, options);
    Dump theirs = PythonDump(dir.File("edge.dbf"));
    ASSERT_EQ(theirs.rows.size(), 4u);
    ExpectSameValues(theirs, OurDump(dir.Path(), "edge.dbf", theirs), "edge values");
}

// ---- our UPDATE, checked by the other tools and byte by byte ----

struct Tm {
    int year, month, day;
};
// tm_year is kept as years since 1900 and the month is made 1-based, the forms compared with the
// header's date bytes at the end of the update test.
Tm Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {local.tm_year, local.tm_mon + 1, local.tm_mday};
}

TEST(CrossCheckTest, UpdateChangesOnlyTheRenamedFieldsAsOtherReadersSee) {
    REQUIRE_PYTHON("dbf, dbfread");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    // Each voucher case writes 400 records with 20% deleted. Extra types are used only for
    // versions other than 0x03.
    auto voucher = [](VoucherLayout layout, std::uint8_t version) {
        return [layout, version](const std::string& path) {
            VoucherOptions o;
            o.layout = layout;
            o.version = version;
            o.records = 400;
            o.deletedFraction = 0.2;
            o.extraTypes = version != 0x03;
            test::WriteVoucherTable(path, o);
        };
    };
    const std::vector<Case> cases = {
        {"sample",
         [](const std::string& path) {
             // Copies the shipped example table byte for byte.
             test::WriteFile(path, test::ReadFile(test::SourceDir() + "/examples/k3-sample.dbf"));
         }},
        {"older layout", voucher(VoucherLayout::Older, 0x03)},
        {"K3 with memo 0xF5", voucher(VoucherLayout::K3, 0xF5)},
        {"python-dbf db3",
         [](const std::string& path) {
             ASSERT_EQ(test::RunProgram({test::SystemPython(), Tool("write_python_dbf.py"), path, "db3"}).exitCode, 0);
         }},
    };
    // Both names are GBK bytes, so the SQL literal and the stored field carry the same encoding.
    const std::string oldName = G("张三"), newName = G("李四");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("jckx.dbf");
        c.write(path);
        const std::string before = test::ReadFile(path);
        // The memo file path depends on the table's version byte. Its contents are kept so the end
        // of the test can show the update left it unchanged, or still absent.
        const std::string memoPath = test::MemoPathFor(path, static_cast<std::uint8_t>(before[0]));
        const std::string memoBefore = test::Exists(memoPath) ? test::ReadFile(memoPath) : "";
        const Dump dumpBefore = PythonDump(path);
        // This is FPREPARE's position in dbfread's column order. If the field is missing it equals
        // names.size(), and the ASSERT_LT stops the case.
        const int prepare = static_cast<int>(std::find(dumpBefore.names.begin(), dumpBefore.names.end(), "FPREPARE") -
                                             dumpBefore.names.begin());
        ASSERT_LT(prepare, static_cast<int>(dumpBefore.names.size()));

        // Reading the date before and after the update brackets it, so a run that crosses midnight
        // still accepts either day.
        const Tm dayBefore = Today();
        DataSource source;
        source.Connect(dir.Path());
        Statement statement(source);
        statement.SetText("update jckx.dbf set fprepare = '" + newName + "' where fprepare = '" + oldName + "'");
        // Run returns the number of records changed.
        std::int64_t changed = statement.Run();
        source.Disconnect();
        const Tm dayAfter = Today();

        // dbfread sees the new names and every other value as before.
        Dump expected = dumpBefore;
        // The dump lists only live records, so every renamed row here is a live one. This count
        // must match both Run's result and the byte scan below.
        std::int64_t renamed = 0;
        for (auto& row : expected.rows) {
            if (row[static_cast<std::size_t>(prepare)] == oldName) {
                row[static_cast<std::size_t>(prepare)] = newName;
                ++renamed;
            }
        }
        EXPECT_GT(renamed, 0);
        EXPECT_EQ(changed, renamed);
        const Dump after = PythonDump(path);
        EXPECT_EQ(after.rows, expected.rows);
        EXPECT_EQ(PythonDump(path, "dbf").rows, expected.rows) << "python-dbf reads the changed table";

        // Byte by byte: only the header's date and the renamed fields of live records changed.
        const std::string now = test::ReadFile(path);
        // The update rewrites in place, so the file length must not change.
        ASSERT_EQ(now.size(), before.size());
        const std::size_t headerLength = test::GetU16(before, test::kDbfHeaderLengthAt);
        const std::size_t recordLength = test::GetU16(before, test::kDbfRecordLengthAt);
        const std::uint32_t count = test::GetU32(before, test::kDbfRecordCountAt);
        // fieldOffset starts at 1 because each record begins with its deletion flag byte, which is
        // checked for '*' below.
        std::size_t fieldOffset = 1, fieldLength = 0;
        // Field descriptors are 32 bytes each, starting at offset 32, until the 0x0D terminator or
        // the header's end. The name is read as a NUL-terminated string at the start of each
        // descriptor and the width from byte 16. If a 10-wide FNUM precedes FPREPARE, the offset
        // is 11.
        for (std::size_t at = 32; at + 32 <= headerLength && before[at] != '\x0D'; at += 32) {
            std::size_t length = static_cast<unsigned char>(before[at + 16]);
            if (std::string(before.c_str() + at) == "FPREPARE") {
                fieldLength = length;
                break;
            }
            fieldOffset += length;
        }
        ASSERT_GT(fieldLength, 0u);
        // A stored C value is the name followed by blanks up to the field width. A 4-byte GBK name
        // in a 20-byte field therefore gets 16 blanks.
        std::string oldField = oldName + std::string(fieldLength - oldName.size(), ' ');
        std::string newField = newName + std::string(fieldLength - newName.size(), ' ');
        std::int64_t rewritten = 0;
        for (std::uint32_t r = 0; r < count; ++r) {
            std::size_t at = headerLength + r * recordLength + fieldOffset;
            // A deleted record keeps its old name even when that name matches, so it falls to the
            // unchanged branch.
            bool live = before[headerLength + r * recordLength] != '*';
            if (live && before.compare(at, fieldLength, oldField) == 0) {
                EXPECT_EQ(now.substr(at, fieldLength), newField) << "record " << r;
                ++rewritten;
            } else {
                EXPECT_EQ(now.substr(at, fieldLength), before.substr(at, fieldLength)) << "record " << r;
            }
        }
        EXPECT_EQ(rewritten, renamed);
        // Both copies get every record's FPREPARE slot and header bytes 1 to 3 (the update date)
        // masked with dots. After that, any difference left lies outside what the update may
        // touch.
        std::string a = before, b = now;
        for (std::uint32_t r = 0; r < count; ++r) {
            std::size_t at = headerLength + r * recordLength + fieldOffset;
            a.replace(at, fieldLength, fieldLength, '.');
            b.replace(at, fieldLength, fieldLength, '.');
        }
        a.replace(1, 3, "...");
        b.replace(1, 3, "...");
        EXPECT_TRUE(a == b) << "bytes outside the renamed fields and the header date changed";
        // The last-update date is today's, as dBase writers set it.
        Tm stamp{static_cast<unsigned char>(now[1]), static_cast<unsigned char>(now[2]),
                 static_cast<unsigned char>(now[3])};
        bool isToday = (stamp.year == dayBefore.year && stamp.month == dayBefore.month && stamp.day == dayBefore.day) ||
                       (stamp.year == dayAfter.year && stamp.month == dayAfter.month && stamp.day == dayAfter.day);
        EXPECT_TRUE(isToday) << stamp.year << "-" << stamp.month << "-" << stamp.day;
        // A memo file is never touched.
        EXPECT_TRUE(memoBefore == (test::Exists(memoPath) ? test::ReadFile(memoPath) : ""));
    }
}

}  // namespace
}  // namespace korvat
