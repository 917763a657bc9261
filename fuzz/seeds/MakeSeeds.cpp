// Writes the seed corpora of the fuzz targets: small valid inputs made by the test builders.
//   korvat-fuzz-seeds fuzz/corpus    (files fuzz/corpus/<target>/seed-<what>)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"
#include "support/TestSupport.h"
#include "support/VoucherGenerator.h"

using namespace korvat::test;
namespace fs = std::filesystem;

namespace {

// The corpus root from argv[1]; main sets it before the first Seed call.
std::string g_root;

// Writes bytes to <root>/<target>/seed-<what>, creating folders as needed; a repeated target and
// name overwrites the earlier seed.
void Seed(const std::string& target, const std::string& what, const std::string& bytes) {
    const fs::path folder = fs::path(g_root) / target;
    fs::create_directories(folder);
    korvat::fuzz::WriteBytes((folder / ("seed-" + what)).string(), bytes);
}

// Puts kPartMarker between parts, the layout the targets split with SplitParts. An empty part
// still takes its slot: {voucher, "", name} keeps the name third.
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += korvat::fuzz::kPartMarker;
        out += parts[i];
    }
    return out;
}

// Small tables of every kind the codec reads: name and (table, memo) bytes.
std::vector<std::pair<std::string, DbfFiles>> Tables() {
    std::vector<std::pair<std::string, DbfFiles>> tables;
    const std::vector<DbfField> plain = {{"FNAME", 'C', 8, 0},   {"FAMOUNT", 'N', 10, 2}, {"FDATE", 'D', 8, 0},
                                         {"FPOSTED", 'L', 1, 0}, {"FPREPARE", 'C', 6, 0}, {"_INI_", 'N', 8, 2}};
    const std::vector<DbfRecord> plainRecords = {
        {{"a", "12.50", "20070531", "T", G("张三"), "1.50"}},
        {{G("客户"), "-3", "", "F", G("王五")}, true},
        {{"b c", Raw("*****"), Raw(std::string(8, '\0')), "?", G("张三")}},
    };
    tables.emplace_back("dbase3", BuildDbfFiles(plain, plainRecords));
    // The same plain table, but without the header terminator and the end-of-file marker.
    DbfOptions bare;
    bare.headerTerminator = false;
    bare.eofMarker = false;
    tables.emplace_back("no-terminators", BuildDbfFiles(plain, plainRecords, bare));
    // Header and fields only, no records.
    tables.emplace_back("no-records", BuildDbfFiles(plain, {}));

    const std::vector<DbfField> memo = {{"FNAME", 'C', 4, 0}, {"FNOTE", 'M', 10, 0}};
    const std::vector<DbfRecord> memoRecords = {{{"a", G("第一条备注")}}, {{"b", ""}}, {{"c", "x"}}};
    // One memo table per version byte. The uint8_t is promoted to int for %02x, giving the names
    // memo-83, memo-8b and memo-f5.
    for (std::uint8_t version : {std::uint8_t{0x83}, std::uint8_t{0x8B}, std::uint8_t{0xF5}}) {
        DbfOptions options;
        options.version = version;
        char name[16];
        std::snprintf(name, sizeof name, "memo-%02x", version);
        tables.emplace_back(name, BuildDbfFiles(memo, memoRecords, options));
    }

    // Covers the I, B, Y and T field types and a 300-byte character field with one decimal, under
    // version byte 0x30.
    const std::vector<DbfField> foxpro = {{"FNAME", 'C', 300, 1},  {"FLINEID", 'I', 4, 0}, {"FAMOUNTB", 'B', 8, 0},
                                          {"FAMOUNTY", 'Y', 8, 4}, {"FSTAMP", 'T', 8, 0},  {"FNOTE", 'M', 4, 0}};
    DbfOptions vfp;
    vfp.version = 0x30;
    tables.emplace_back("visual-foxpro",
                        BuildDbfFiles(foxpro, {{{"wide", "7", "1.25", "3.5", "20070531120000", "memo"}}}, vfp));
    return tables;
}

// The sample voucher options with only the record count replaced.
std::string VoucherTable(std::uint32_t records) {
    VoucherOptions options = SampleVoucherOptions();
    options.records = records;
    return BuildVoucherTable(options);
}

// A small plug-in over the plain seed table: every kind of row, the aux lookup, an ordering.
std::string SmallPluginText() {
    return PluginBuilder()
        .Source("金蝶K3,10.3,jckx.dbf")
        .Target("金算盘,8.0,pzdr.dat")
        .OrderBy("FDATE")
        .Row("摘要,名称,0,FNAME")
        .Row("借方金额,金额,1,FAMOUNT")
        .Row("行号,行,1,FAMOUNT")
        .Row("过账,过账,3,FPOSTED")
        .Row("凭证字,字,0,FNAME")
        .Row("科目代码,代码,0,FNAME")
        .Row("单位,单位代码,0,_M_")
        .Row("制单人,制单人,0,FPREPARE")
        .Row("日期,日期,0,FDATE")
        .Row("数量,数量,1,_INI_")
        .Row("序号,末行,1,FAMOUNT")
        .AuxNames("FNAME,FPREPARE")
        .AuxCodes("FAMOUNT,FDATE")
        .Text();
}

// Examples are read from the source tree, so this needs SourceDir to point at a checkout.
std::string ReadExample(const std::string& name) { return ReadFile(SourceDir() + "/examples/" + name); }

}  // namespace

// Takes exactly one argument, the corpus folder; otherwise it prints usage and exits with 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    g_root = argv[1];

    // The codec seed holds the dbf alone when there is no memo file, else dbf and memo joined. The
    // sql seed always has three parts: dbf, memo (possibly empty) and a GBK name.
    for (const auto& [name, files] : Tables()) {
        const bool hasMemo = !files.memo.empty();
        Seed("fuzz_dbf_codec", name, hasMemo ? Join({files.dbf, files.memo}) : files.dbf);
        Seed("fuzz_dbf_sql", name, Join({files.dbf, files.memo, G("李四")}));
    }
    const std::string voucher = VoucherTable(2);
    Seed("fuzz_dbf_codec", "k3-vouchers", voucher);
    // No memo file, so the second part is left empty.
    Seed("fuzz_dbf_sql", "k3-vouchers", Join({voucher, "", G("李四")}));

    const std::string sample = ReadExample("k3-10.3-jinsuanpan.ini");
    const std::string small = SmallPluginText();
    // Container seeds are enciphered texts: the sample plug-in, an empty plaintext and exactly one
    // 16-byte block.
    Seed("fuzz_plugin_container", "sample-plugin", PluginBuilder::Encipher(sample));
    Seed("fuzz_plugin_container", "empty-plain", PluginBuilder::Encipher(""));
    Seed("fuzz_plugin_container", "one-block-plain", PluginBuilder::Encipher("0123456789abcdef"));
    Seed("fuzz_plugin_text", "sample", sample);
    Seed("fuzz_plugin_text", "small", small);
    // A one-item Target list reaches the short-list path, which fuzz_plugin_text expects to raise
    // EStringListError.
    Seed("fuzz_plugin_text", "short-target", PluginBuilder().Source("a,10.3,t.dbf").Target("b").Text());
    // The field count is written in hex, "0x2", matching the two rows that follow.
    Seed("fuzz_plugin_text", "hex-count",
         PluginBuilder().Source("a,b,c").Target("d,e,f").FieldCount("0x2").Row("x,,1,F").Row("y,,3,_m_").Text());

    const std::string settings = ReadExample("korvat.ini");
    // Four parts, in the order fuzz_profile splits them: profile text, section, key, value.
    Seed("fuzz_profile", "settings", Join({settings, "VOUCHER", G("前缀"), G("记")}));
    Seed("fuzz_profile", "plugin", Join({sample, G("凭证"), "OrderBy", "FDATE, FNUM"}));
    // A quoted value with blanks, a comment line, and two sections whose names differ only in
    // case.
    Seed("fuzz_profile", "quotes", Join({"[a]\r\nk = \" spaced \"\r\n;c=1\r\n[A]\r\nk=2\r\n", "a", "k", " v "}));

    int n = 0;
    // n numbers the seeds text-0 to text-4.
    for (const char* text : {"a,b,c", "\"x, y\",z", "a b,,c,", "\"\"", "ab\"cd, \"e\"\"f\"g"})
        Seed("fuzz_comma", "text-" + std::to_string(n++), text);
    Seed("fuzz_comma", "gbk", G("单位,部门, 员工 \"统 计\""));

    n = 0;
    for (const char* text : {"12.50", "-2147483648", "$FFFFFFFF", " 0x10", "1e3", "1.5E-5", "0.1", " 12.5 ",
                             "999999999999999.5", "4.94065645841247E-324"})
        Seed("fuzz_numbers", "text-" + std::to_string(n++), text);

    // Indexes follow the order Tables() adds them in: 0 is "dbase3" and 2 is "no-records".
    const auto tables = Tables();
    // Each convert seed has three parts: table, plug-in text and settings text.
    Seed("fuzz_convert", "small", Join({tables[0].second.dbf, small, settings}));
    Seed("fuzz_convert", "k3-sample", Join({voucher, sample, settings}));
    // Here the settings are just an OPERATOR section whose key holds an apostrophe and whose value
    // holds a semicolon.
    Seed("fuzz_convert", "no-records", Join({tables[2].second.dbf, small, "[OPERATOR]\r\nO'Neil=a;b\r\n"}));
    std::printf("seeds written under %s\n", g_root.c_str());
    return 0;
}
