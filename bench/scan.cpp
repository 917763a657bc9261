// bench-scan: how fast every field of a big K3 voucher table is read, (a) straight through our dBase
// codec, (b) as one SELECT of every column through the data source and its reader, and (c) by the
// plain dump floor rawdump (mapped, and with read(2) in chunks), on the same file.
//
//   bench-scan [--records N] [--cache DIR] [--rawdump FILE.c|PROGRAM] [--repeat N]
//
// The table (seed 1, K/3 layout, N records, default 1,000,000) is generated once into
// DIR/k3-N/jckx.dbf (DIR: --cache, else $KORVAT_BENCH_CACHE, else ./bench-data) and kept. Each
// measurement runs in a child process of its own: the child times its scan, the parent takes the
// child's CPU time and peak resident set from wait4 (the CPU time tells a busy machine apart). rawdump.c is compiled
// with `cc -O2` beside this program when it is given (--rawdump, else $KORVAT_RAWDUMP; without either, or when cc
// fails, there are no floor figures).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/datasource/DataSource.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/datasource/dbf/DbfValue.h"
#include "support/BenchSupport.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Phase (a): every field of every live record decoded by the codec's value decoder.
int ScanCodec(const std::string& table) {
    auto start = Clock::now();
    auto t = korvat::dbf::DbfTable::Open(table);
    const auto& fields = t->Fields();
    std::uint64_t live = 0, check = 0;
    korvat::dbf::FieldValue value;
    const std::uint32_t count = t->RecordCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* record = t->Record(i);
        if (record[0] == '*') continue;
        ++live;
        for (const auto& f : fields) {
            korvat::dbf::DecodeField(*t, f, record, value);
            switch (value.kind) {
                case korvat::dbf::FieldValue::Text:
                    check += value.text.size();
                    break;
                case korvat::dbf::FieldValue::Integer:
                    check += static_cast<std::uint64_t>(value.integer);
                    break;
                case korvat::dbf::FieldValue::Real:
                    check += static_cast<std::uint64_t>(value.real);
                    break;
                case korvat::dbf::FieldValue::Null:
                    break;
            }
        }
        if ((i & 4095) == 4095) t->ReleaseRecords(i - 4095, 4096);
    }
    double seconds = Since(start);
    std::printf("%.6f %llu %llu\n", seconds, static_cast<unsigned long long>(live),
                static_cast<unsigned long long>(check));
    return 0;
}

// Phase (b): one SELECT of every column, every value taken as text, as the conversion reads them.
int ScanSelect(const std::string& table) {
    auto start = Clock::now();
    auto t = korvat::dbf::DbfTable::Open(table);
    std::string sql = "select ";
    for (std::size_t i = 0; i < t->Fields().size(); ++i) sql += (i ? ", " : "") + t->Fields()[i].name;
    t.reset();
    fs::path path(table);
    sql += " from " + path.filename().string();

    korvat::DataSource source;
    source.Connect(path.parent_path().string());
    korvat::Reader reader(source);
    reader.SetQueryText(sql);
    reader.Open();
    const int records = reader.RecordCount();
    const int columns = reader.FieldCount();
    std::uint64_t check = 0;
    for (int r = 0; r < records; ++r) {
        for (int c = 0; c < columns; ++c) check += reader.ValueText(c).size();
        reader.Next();
    }
    reader.Close();
    source.Disconnect();
    double seconds = Since(start);
    std::printf("%.6f %d %llu\n", seconds, records, static_cast<unsigned long long>(check));
    return 0;
}

// A phase's figures: the child prints its own scan time, record count and check sum, which leave out
// its start; the rawdump floor prints nothing and is taken at its wall time.
struct Measure {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    std::uint64_t records = 0;
    long peakKiB = 0;
};

Measure Best(const std::vector<std::string>& argv, bool childTimes, int repeat) {
    using namespace korvat::bench;
    const ChildRun run = BestOf(argv, repeat, childTimes ? Output::Captured : Output::Discarded);
    Measure m{run.ok, run.seconds, run.cpuSeconds, 0, run.peakKiB};
    if (childTimes && m.ok) {
        unsigned long long records = 0, check = 0;
        m.ok = std::sscanf(run.out.c_str(), "%lf %llu %llu", &m.seconds, &records, &check) == 3;
        m.records = records;
    }
    return m;
}

void Report(const char* what, std::uint64_t records, const Measure& m) {
    if (!m.ok) {
        std::printf("scan\t%-28s\tfailed\n", what);
        return;
    }
    std::printf("scan\t%-28s\t%llu records\t%8.3f s\t%10.0f records/s\tcpu %7.3f s\tpeak %7.1f MiB\n", what,
                static_cast<unsigned long long>(records), m.seconds, m.seconds > 0 ? records / m.seconds : 0.0,
                m.cpuSeconds, m.peakKiB / 1024.0);
    std::fflush(stdout);
}

fs::path SelfPath(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : self;
}

int Usage() {
    std::fprintf(stderr, "usage: bench-scan [--records N] [--cache DIR] [--rawdump FILE.c|PROGRAM] [--repeat N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "--phase") == 0) {
            if (std::strcmp(argv[2], "codec") == 0) return ScanCodec(argv[3]);
            if (std::strcmp(argv[2], "select") == 0) return ScanSelect(argv[3]);
            return Usage();
        }
        std::uint32_t records = 1'000'000;
        fs::path cache = korvat::bench::Env("KORVAT_BENCH_CACHE", "bench-data");
        std::string rawdump = korvat::bench::Env("KORVAT_RAWDUMP", "");
        int repeat = 1;
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (i + 1 >= argc) return Usage();
            if (arg == "--records")
                records = static_cast<std::uint32_t>(std::stoul(argv[++i]));
            else if (arg == "--cache")
                cache = argv[++i];
            else if (arg == "--rawdump")
                rawdump = argv[++i];
            else if (arg == "--repeat")
                repeat = std::max(1, std::stoi(argv[++i]));
            else
                return Usage();
        }

        const fs::path self = SelfPath(argv[0]);
        const fs::path table = korvat::bench::VoucherTable(cache, records);
        std::printf("scan\ttable %s, %.0f MiB\n", table.c_str(), fs::file_size(table) / 1048576.0);

        Measure codec = Best({self.string(), "--phase", "codec", table.string()}, true, repeat);
        Report("codec: every field decoded", codec.records, codec);
        Measure select = Best({self.string(), "--phase", "select", table.string()}, true, repeat);
        Report("SELECT of every column", select.records, select);

        const std::string program = korvat::bench::RawdumpProgram(rawdump, self);
        if (!program.empty()) {
            // rawdump writes TSV; /dev/null keeps the disk out of the figure, as for our scans.
            Measure mapped = Best({program, table.string(), "/dev/null"}, false, repeat);
            Report("rawdump floor (mapped)", codec.records, mapped);
            Measure chunked = Best({program, "-r", table.string(), "/dev/null"}, false, repeat);
            Report("rawdump floor (read -r)", codec.records, chunked);
        } else {
            std::printf("scan\trawdump not given (--rawdump or KORVAT_RAWDUMP) or not built: no floor figures\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-scan: %s\n", e.what());
        return 1;
    }
    return 0;
}
