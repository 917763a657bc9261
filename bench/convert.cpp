// bench-convert: the whole `korvat-cli convert` over generated K3 voucher tables (200,000 and
// 1,000,000 records by default), against the plain dump floor (rawdump) and GDAL's ogr2ogr.
//
//   bench-convert [--cli PATH] [--cache DIR] [--rawdump FILE.c|PROGRAM] [--ogr2ogr PATH|off]
//                 [--records 200000,1000000] [--repeat N] [--layout k3|older]
//
// Tables are generated once into DIR/k3-N/jckx.dbf (seed 1, the K/3 layout, about 2.9 KB a record) or
// with --layout older into DIR/older-N/jckx.dbf (the older exports' narrow widths, about 550 bytes a
// record, 4 auxiliary slots); DIR: --cache, else $KORVAT_BENCH_CACHE, else ./bench-data. They are kept
// for later runs and the other benchmarks.
// --cli defaults to $KORVAT_CLI; rawdump.c is compiled with `cc -O2` beside this program when a .c
// file is given (--rawdump, else $KORVAT_RAWDUMP; without either there are no floor figures). The plug-in has
// 21 field rows (20 columns), an ORDER BY over four fields and auxiliary lookups over all the slots; the
// settings rename two preparers, so the run updates the working copy before it converts. Every
// program runs as a child process: wall time from a steady clock, peak memory from the child's
// resource usage; the floor and ogr2ogr write their files to the same disk as the import file.
// ogr2ogr (default: the one on PATH) runs once per table, as it is slow; "off" skips it. One line per
// table gives all three with the ratios KORVAT / floor and ogr2ogr / KORVAT, and each one's peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cipher/PluginCipher.h"
#include "support/BenchSupport.h"

namespace {

// 21 rows: 20 columns and the closing row that is only selected.
std::string PluginText(int auxSlots) {
    const std::vector<std::string> rows = {
        "\xC8\xD5\xC6\xDA,d,0,FDATE",                    // 日期
        "\xC6\xDA\xBC\xE4,p,1,FPERIOD",                  // 期间
        "\xC6\xBE\xD6\xA4\xD7\xD6,w,0,FGROUP",           // 凭证字
        "\xC6\xBE\xD6\xA4\xBA\xC5,n,1,FNUM",             // 凭证号
        "\xD0\xD0\xBA\xC5,l,1,FENTRYID",                 // 行号
        "\xD5\xAA\xD2\xAA,e,0,FEXP",                     // 摘要
        "\xBF\xC6\xC4\xBF\xB4\xFA\xC2\xEB,a,0,FACCTID",  // 科目代码
        "\xBD\xE8\xB7\xBD,dr,1,FDEBIT",                  // 借方
        "\xB4\xFB\xB7\xBD,cr,1,FCREDIT",                 // 贷方
        "\xCA\xFD\xC1\xBF,q,1,FQTY",                     // 数量
        "\xB1\xD2\xD6\xD6,c,0,FCYID",                    // 币种
        "\xBB\xE3\xC2\xCA,r,1,FEXCHRATE",                // 汇率
        "\xD4\xAD\xB1\xD2,f,1,FFCYAMT",                  // 原币
        "\xB5\xA5\xCE\xBB,u,0,_M_",                      // 单位
        "\xB2\xBF\xC3\xC5,b,0,_M_",                      // 部门
        "\xD4\xB1\xB9\xA4,y,0,_M_",                      // 员工
        "\xCF\xEE\xC4\xBF,x,0,_M_",                      // 项目
        "\xBD\xE1\xCB\xE3,s,0,FSETTLCODE",               // 结算
        "\xD6\xC6\xB5\xA5,m,0,FPREPARE",                 // 制单
        "\xB9\xFD\xD5\xCB,g,3,FPOSTED",                  // 过账
        "\xD0\xF2\xBA\xC5,z,1,FSERIALNO",                // 序号
    };
    return korvat::bench::K3PluginText(rows, "FPERIOD,FGROUP,FNUM,FENTRYID", auxSlots);
}

std::string SettingsText(const std::string& pluginPath) {
    std::string t = "[VOUCHER]\r\n";
    t +=
        "\xB5\xA5\xCE\xBB=\xCD\xF9\xC0\xB4\xB5\xA5\xCE\xBB\xBF\xCD\xBB\xA7\xB9\xA9\xD3\xA6\xC9\xCC\r\n";  // 单位=往来单位客户供应商
    t += "\xB2\xBF\xC3\xC5=\xB2\xBF\xC3\xC5\r\n";                    // 部门=部门
    t += "\xD4\xB1\xB9\xA4=\xD6\xB0\xD4\xB1\r\n";                    // 员工=职员
    t += "\xCF\xEE\xC4\xBF=\xCF\xEE\xC4\xBF\r\n";                    // 项目=项目
    t += "\xC7\xB0\xD7\xBA=\r\n";                                    // 前缀=
    t += "\xC6\xBE\xD6\xA4\xB2\xE5\xBC\xFE=" + pluginPath + "\r\n";  // 凭证插件=
    t += "[OPERATOR]\r\n";
    t += "\xD5\xC5\xC8\xFD=\xC0\xEE\xCB\xC4\r\n";  // 张三=李四
    t += "\xCD\xF5\xCE\xE5=\xD5\xD4\xC1\xF9\r\n";  // 王五=赵六
    return t;
}

void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    std::uint64_t lines = 0;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        lines += static_cast<std::uint64_t>(std::count(buf.data(), buf.data() + in.gcount(), '\n'));
    }
    return lines;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

int Usage() {
    std::fprintf(stderr,
                 "usage: bench-convert [--cli PATH] [--cache DIR] [--rawdump FILE.c|PROGRAM] [--ogr2ogr PATH|off]\n"
                 "                     [--records 200000,1000000] [--repeat N] [--layout k3|older]\n");
    return 2;
}

// The first executable NAME on PATH, or "".
std::string FindOnPath(const std::string& name) {
    std::string path = korvat::bench::Env("PATH", "/usr/bin:/bin");
    for (std::size_t p = 0; p <= path.size();) {
        std::size_t q = path.find(':', p);
        if (q == std::string::npos) q = path.size();
        std::string candidate = path.substr(p, q - p) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        p = q + 1;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvat::bench;
    std::string cli = Env("KORVAT_CLI", ""), cache = Env("KORVAT_BENCH_CACHE", "bench-data");
    std::string rawdump = Env("KORVAT_RAWDUMP", ""), ogr2ogr = FindOnPath("ogr2ogr");
    std::vector<std::uint32_t> sizes = {200000, 1000000};
    int repeat = 2;
    korvat::test::VoucherLayout layout = korvat::test::VoucherLayout::K3;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--cli")
            cli = value;
        else if (arg == "--cache")
            cache = value;
        else if (arg == "--rawdump")
            rawdump = value;
        else if (arg == "--ogr2ogr")
            ogr2ogr = value == "off" ? "" : value;
        else if (arg == "--repeat")
            repeat = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--layout" && (value == "k3" || value == "older"))
            layout = value == "k3" ? korvat::test::VoucherLayout::K3 : korvat::test::VoucherLayout::Older;
        else if (arg == "--records") {
            sizes.clear();
            for (std::size_t p = 0; p < value.size();) {
                std::size_t q = value.find(',', p);
                if (q == std::string::npos) q = value.size();
                sizes.push_back(static_cast<std::uint32_t>(std::stoul(value.substr(p, q - p))));
                p = q + 1;
            }
        } else {
            return Usage();
        }
    }
    if (cli.empty() || cache.empty() || sizes.empty()) return Usage();
    cache = std::filesystem::absolute(cache).string();
    std::filesystem::create_directories(cache);
    rawdump = RawdumpProgram(rawdump, std::filesystem::absolute(argv[0]));
    if (rawdump.empty())
        std::printf("convert\trawdump not given (--rawdump or KORVAT_RAWDUMP) or not built: no floor figures\n");
    if (ogr2ogr.empty()) std::printf("convert\togr2ogr skipped\n");

    const std::string stem = layout == korvat::test::VoucherLayout::K3 ? "k3" : "older";
    const std::string plugin = cache + "/bench-" + stem + ".pls";
    korvat::PluginCipher cipher;
    cipher.GenerateKey(korvat::kDefaultPassPhrase);
    WriteText(plugin, cipher.EncryptBytes(PluginText(AuxiliarySlots(layout))));
    const std::string settings = cache + "/bench-" + stem + ".ini";
    WriteText(settings, SettingsText(std::filesystem::absolute(plugin).string()));

    struct Row {
        std::uint32_t records;
        double tableMiB;
        ChildRun convert, floor, ogr;
        std::uint64_t lines;
    };
    std::vector<Row> rows;
    for (std::uint32_t n : sizes) {
        const std::string table = VoucherTable(cache, n, layout).string();
        Row row{};
        row.records = n;
        row.tableMiB = MiB(static_cast<double>(std::filesystem::file_size(table)));
        const std::string out = cache + "/out-" + stem + "-" + std::to_string(n);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);

        // The floor first, which also brings the table into the page cache for everyone.
        if (!rawdump.empty()) row.floor = BestOf({rawdump, table, out + "/raw.tsv"}, repeat, Output::Discarded);
        row.convert = BestOf({cli, "convert", "--settings", settings, table, out}, repeat, Output::Discarded);
        row.lines = row.convert.ok ? CountLines(out + "/pzdr.dat") : 0;
        if (!ogr2ogr.empty())
            row.ogr = BestOf({ogr2ogr, "-f", "CSV", "-lco", "SEPARATOR=TAB", "--config", "SHAPE_ENCODING", "",
                              "-overwrite", out + "/ogr.csv", table},
                             1, Output::Discarded);
        std::filesystem::remove_all(out);
        rows.push_back(row);
    }

    std::printf("%-9s %9s | %9s %9s %9s | %9s %9s %9s | %9s %9s | %8s %9s %9s\n", "records", "table MiB", "korvat s",
                "cpu s", "peak MiB", "floor s", "floor cpu", "peak MiB", "x floor", "x cpu", "ogr s", "peak MiB",
                "ogr / us");
    for (const Row& r : rows) {
        std::printf("%-9u %9.1f |", r.records, r.tableMiB);
        if (r.convert.ok)
            std::printf(" %9.3f %9.3f %9.1f |", r.convert.seconds, r.convert.cpuSeconds, r.convert.peakKiB / 1024.0);
        else
            std::printf(" %9s %9s %9s |", "-", "-", "-");
        if (r.floor.ok)
            std::printf(" %9.3f %9.3f %9.1f |", r.floor.seconds, r.floor.cpuSeconds, r.floor.peakKiB / 1024.0);
        else
            std::printf(" %9s %9s %9s |", "-", "-", "-");
        if (r.floor.ok && r.convert.ok)
            std::printf(" %9.2f %9.2f |", r.convert.seconds / r.floor.seconds,
                        r.convert.cpuSeconds / r.floor.cpuSeconds);
        else
            std::printf(" %9s %9s |", "-", "-");
        if (r.ogr.ok)
            std::printf(" %8.2f %9.1f", r.ogr.seconds, r.ogr.peakKiB / 1024.0);
        else
            std::printf(" %8s %9s", "-", "-");
        if (r.ogr.ok && r.convert.ok)
            std::printf(" %9.1f", r.ogr.seconds / r.convert.seconds);
        else
            std::printf(" %9s", "-");
        std::printf("\n");
        std::printf("          lines written %llu; korvat peak memory - table size = %.1f MiB (goal <= 64)\n",
                    static_cast<unsigned long long>(r.lines), r.convert.peakKiB / 1024.0 - r.tableMiB);
    }
    std::printf("goals: x floor <= 3, ogr / us >= 20\n");
    if (rows.size() >= 2 && rows.front().convert.ok && rows.back().convert.ok) {
        const Row& a = rows.front();
        const Row& b = rows.back();
        std::printf("scaling: %.0fx the records took %.2fx the time (goal <= %.1fx)\n",
                    static_cast<double>(b.records) / a.records, b.convert.seconds / a.convert.seconds,
                    1.1 * b.records / a.records);
    }
    return 0;
}
