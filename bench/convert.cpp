// bench-convert: the whole `korvat-cli convert` over generated K3 voucher tables (200,000 and
// 1,000,000 records by default), against the plain dump floor (rawdump) and GDAL's ogr2ogr.
//
//   bench-convert [--cli PATH] [--cache DIR] [--rawdump FILE.c|PROGRAM] [--ogr2ogr PATH|off]
//                 [--records 200000,1000000] [--repeat N]
//
// Tables are generated once into DIR/k3-N/jckx.dbf (seed 1, K/3 layout; DIR: --cache, else
// $KORVAT_BENCH_CACHE, else ./bench-data) and kept for later runs and the other benchmarks.
// --cli defaults to $KORVAT_CLI; rawdump.c is compiled with `cc -O2` beside this program when a .c
// file is given (default /work/shared/bench/rawdump.c, skipped when it is missing). The plug-in has
// 21 field rows (20 columns), an ORDER BY over four fields and auxiliary lookups over all 8 slots; the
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
#include "support/VoucherGenerator.h"

namespace {

struct Measure {
    bool ok = false;
    double seconds = 0;     // wall time, best of the runs
    double cpuSeconds = 0;  // user + system time of that run (steadier than wall time on a busy machine)
    long peakKiB = 0;
};

// Runs argv with stdout and stderr to /dev/null; the best wall time of `repeat` runs and the largest
// peak resident set among them.
Measure RunChild(const std::vector<std::string>& argv, int repeat) {
    Measure best;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid < 0) return best;
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) return best;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok) {
            std::fprintf(stderr, "bench-convert: %s failed (status %d)\n", argv[0].c_str(), status);
            return Measure{};
        }
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (r == 0 || seconds < best.seconds) {
            best.seconds = seconds;
            best.cpuSeconds = cpu;
        }
        best.ok = true;
        best.peakKiB = std::max(best.peakKiB, usage.ru_maxrss);
    }
    return best;
}

// 21 rows: 20 columns and the closing row that is only selected.
std::string PluginText() {
    std::string t;
    t += "[\xC6\xBE\xD6\xA4]\r\n";  // [凭证]
    t += "Source=K3,10.3,jckx.dbf\r\n";
    t += "Target=JSP,8.0,pzdr.dat\r\n";
    t += "OrderBy=FPERIOD,FGROUP,FNUM,FENTRYID\r\n";
    const char* rows[] = {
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
    int n = 0;
    for (const char* row : rows) t += "\xD7\xD6\xB6\xCE" + std::to_string(++n) + "=" + row + "\r\n";  // 字段N
    t += "\xD7\xD6\xB6\xCE\xCA\xFD=" + std::to_string(n) + "\r\n";                                    // 字段数
    t += "\xB8\xA8\xD6\xFA\xBA\xCB\xCB\xE3\xC3\xFB\xB3\xC6\xD7\xD6\xB6\xCE="  // 辅助核算名称字段
         "FCLSNAME1,FCLSNAME2,FCLSNAME3,FCLSNAME4,FCLSNAME5,FCLSNAME6,FCLSNAME7,FCLSNAME8\r\n";
    t += "\xB8\xA8\xD6\xFA\xBA\xCB\xCB\xE3\xB4\xFA\xC2\xEB\xD7\xD6\xB6\xCE="  // 辅助核算代码字段
         "FOBJID1,FOBJID2,FOBJID3,FOBJID4,FOBJID5,FOBJID6,FOBJID7,FOBJID8\r\n";
    return t;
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
                 "                     [--records 200000,1000000] [--repeat N]\n");
    return 2;
}

std::string Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The first executable NAME on PATH, or "".
std::string FindOnPath(const std::string& name) {
    std::string path = Env("PATH", "/usr/bin:/bin");
    for (std::size_t p = 0; p <= path.size();) {
        std::size_t q = path.find(':', p);
        if (q == std::string::npos) q = path.size();
        std::string candidate = path.substr(p, q - p) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        p = q + 1;
    }
    return "";
}

// rawdump from its source, compiled beside this program; or the program as given.
std::string RawdumpProgram(const std::string& given, const std::filesystem::path& self) {
    namespace fs = std::filesystem;
    fs::path program = given;
    if (program.extension() != ".c") return fs::exists(program) ? given : "";
    if (!fs::exists(program)) return "";
    fs::path built = self.parent_path() / "rawdump";
    if (!fs::exists(built) || fs::last_write_time(built) < fs::last_write_time(program)) {
        std::string cmd = "cc -O2 -o '" + built.string() + "' '" + program.string() + "'";
        if (std::system(cmd.c_str()) != 0) return "";
    }
    return built.string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string cli = Env("KORVAT_CLI", ""), cache = Env("KORVAT_BENCH_CACHE", "bench-data");
    std::string rawdump = "/work/shared/bench/rawdump.c", ogr2ogr = FindOnPath("ogr2ogr");
    std::vector<std::uint32_t> sizes = {200000, 1000000};
    int repeat = 2;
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
    if (rawdump.empty()) std::printf("convert\trawdump not available: no floor figures\n");
    if (ogr2ogr.empty()) std::printf("convert\togr2ogr skipped\n");

    const std::string plugin = cache + "/bench-k3.pls";
    korvat::PluginCipher cipher;
    cipher.GenerateKey(korvat::kDefaultPassPhrase);
    WriteText(plugin, cipher.EncryptBytes(PluginText()));
    const std::string settings = cache + "/bench-korvat.ini";
    WriteText(settings, SettingsText(std::filesystem::absolute(plugin).string()));

    struct Row {
        std::uint32_t records;
        double tableMiB;
        Measure convert, floor, ogr;
        std::uint64_t lines;
    };
    std::vector<Row> rows;
    for (std::uint32_t n : sizes) {
        const std::string folder = cache + "/k3-" + std::to_string(n);
        const std::string table = folder + "/jckx.dbf";
        if (!std::filesystem::exists(table)) {
            std::printf("convert\tgenerating %s ...\n", table.c_str());
            std::fflush(stdout);
            std::filesystem::create_directories(folder);
            korvat::test::VoucherOptions options;
            options.records = n;
            options.seed = 1;
            korvat::test::WriteVoucherTable(folder + "/jckx.part", options);
            std::filesystem::rename(folder + "/jckx.part", table);
        }
        Row row{};
        row.records = n;
        row.tableMiB = MiB(static_cast<double>(std::filesystem::file_size(table)));
        const std::string out = cache + "/out-" + std::to_string(n);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);

        // The floor first, which also brings the table into the page cache for everyone.
        if (!rawdump.empty()) row.floor = RunChild({rawdump, table, out + "/raw.tsv"}, repeat);
        row.convert = RunChild({cli, "convert", "--settings", settings, table, out}, repeat);
        row.lines = row.convert.ok ? CountLines(out + "/pzdr.dat") : 0;
        if (!ogr2ogr.empty())
            row.ogr = RunChild({ogr2ogr, "-f", "CSV", "-lco", "SEPARATOR=TAB", "--config", "SHAPE_ENCODING", "",
                                "-overwrite", out + "/ogr.csv", table},
                               1);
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
