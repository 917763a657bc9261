// bench-check: what the voucher check adds to a run, over a generated K3 voucher table: the
// conversion alone, the conversion noting the auxiliary items that found no code, and the check of
// the converted lines (grouping and exact decimal sums).
//
//   bench-check [--records N] [--cache DIR] [--repeat N]
//
// The table (seed 1, K/3 layout, N records, default 1,000,000) is generated once into
// DIR/k3-N/jckx.dbf (DIR: --cache, else $KORVAT_BENCH_CACHE, else ./bench-data) and kept. Every
// figure is the best of the runs, as wall time and as this process's CPU time (the CPU time tells a
// busy machine apart).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/check/VoucherCheck.h"
#include "core/datasource/DataSource.h"
#include "core/settings/Settings.h"
#include "core/text/NumberText.h"
#include "support/BenchSupport.h"

namespace fs = std::filesystem;

namespace {

struct Figure {
    double wall = 0;
    double cpu = 0;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <typename Body>
Figure Time(Body body) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    body();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpuStart};
}

void Keep(Figure& best, const Figure& f, int run) {
    if (run == 0 || f.wall < best.wall) best.wall = f.wall;
    if (run == 0 || f.cpu < best.cpu) best.cpu = f.cpu;
}

// The columns of the sample plug-in that the check reads, two auxiliary lookups and the closing row.
std::string PluginText() {
    const std::vector<std::string> rows = {
        "\xC8\xD5\xC6\xDA,d,0,FDATE",                     // 日期
        "\xC6\xBE\xD6\xA4\xD7\xD6,w,0,FGROUP",            // 凭证字
        "\xC6\xBE\xD6\xA4\xBA\xC5,n,1,FNUM",              // 凭证号
        "\xBF\xC6\xC4\xBF\xB4\xFA\xC2\xEB,a,0,FACCTID",   // 科目代码
        "\xBD\xE8\xB7\xBD\xBD\xF0\xB6\xEE,dr,1,FDEBIT",   // 借方金额
        "\xB4\xFB\xB7\xBD\xBD\xF0\xB6\xEE,cr,1,FCREDIT",  // 贷方金额
        "\xB5\xA5\xCE\xBB,u,0,_M_",                       // 单位
        "\xB2\xBF\xC3\xC5,b,0,_M_",                       // 部门
        "\xD0\xF2\xBA\xC5,z,1,FSERIALNO",                 // 序号
    };
    return korvat::bench::K3PluginText(rows);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t records = 1000000;
    int repeat = 3;
    std::string cache = korvat::bench::Env("KORVAT_BENCH_CACHE", "bench-data");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cache") == 0)
            cache = argv[i + 1];
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    const fs::path table = korvat::bench::VoucherTable(cache, records);
    const fs::path folder = table.parent_path();

    korvat::PluginDefinition plugin;
    korvat::LoadPluginText(PluginText(), plugin);
    korvat::Settings settings;
    settings.CustomerCategory = "\xBF\xCD\xBB\xA7";    // 客户 (the generator's supplier items find no code)
    settings.DepartmentCategory = "\xB2\xBF\xC3\xC5";  // 部门

    Figure plain, noted, check;
    korvat::CheckReport report;
    std::size_t misses = 0;
    for (int run = 0; run < repeat; ++run) {
        for (bool note : {false, true}) {
            korvat::DataSource source;
            source.Connect(folder.string());
            korvat::Reader reader(source);
            korvat::TStringList lines;
            korvat::ConversionView view;
            korvat::ConversionStats stats;
            const Figure f = Time([&] {
                if (!korvat::ConvertRecords(true, source, reader, plugin, settings, lines, view, &stats, note)) {
                    std::fprintf(stderr, "bench-check: the conversion failed: %s\n", stats.errorMessage.c_str());
                    std::exit(1);
                }
            });
            Keep(note ? noted : plain, f, run);
            if (note) {
                misses = stats.auxiliaryMisses.size();
                Keep(check, Time([&] {
                         report = korvat::CheckVouchers(plugin, lines, stats, korvat::LocaleDecimalSeparator());
                     }),
                     run);
            }
        }
    }
    std::printf(
        "bench-check: %u records, %lld vouchers, %zu unbalanced, %zu auxiliary items without code; best of %d\n",
        records, static_cast<long long>(report.vouchers), report.unbalanced.size(), misses, repeat);
    std::printf("  %-40s %8.3f s wall %8.3f s CPU\n", "conversion", plain.wall, plain.cpu);
    std::printf("  %-40s %8.3f s wall %8.3f s CPU\n", "conversion noting auxiliary items", noted.wall, noted.cpu);
    std::printf("  %-40s %8.3f s wall %8.3f s CPU\n", "check of the converted lines", check.wall, check.cpu);
    return 0;
}
