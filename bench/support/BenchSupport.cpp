// What the benchmark programs share (see BenchSupport.h). POSIX only, as the benchmarks are.
#include "BenchSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace korvat::bench {

// An unset variable and one set to the empty string both give the fallback.
std::string Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

fs::path VoucherTable(const fs::path& cache, std::uint32_t records, test::VoucherLayout layout) {
    const char* stem = layout == test::VoucherLayout::K3 ? "k3-" : "older-";
    // The cache folder is made absolute, so for 200000 records in the K3 layout the table is
    // <absolute cache>/k3-200000/jckx.dbf.
    const fs::path folder = fs::absolute(cache) / (stem + std::to_string(records));
    const fs::path table = folder / "jckx.dbf";
    // Reuse depends only on the file existing; its record count and seed are not checked again.
    if (fs::exists(table)) return table;
    std::printf("generating %s (%u records) ...\n", table.c_str(), records);
    std::fflush(stdout);
    fs::create_directories(folder);
    test::VoucherOptions options;
    options.records = records;
    options.seed = 1;
    options.layout = layout;
    // Generating into a separate file and renaming it at the end means an interrupted run leaves
    // no jckx.dbf, so the next call generates again instead of reusing a partial table.
    const fs::path part = folder / "jckx.part";
    test::WriteVoucherTable(part.string(), options);
    fs::rename(part, table);
    return table;
}

ChildRun RunChild(const std::vector<std::string>& argv, Output output) {
    ChildRun run;
    int out[2] = {-1, -1};
    if (output == Output::Captured && pipe(out) != 0) return run;
    // The clock starts before fork and stops after wait4, so the wall time includes process start
    // and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (output == Output::Captured) {
            // With captured output only stdout goes to the pipe and stderr stays with the parent;
            // discarded output sends both stdout and stderr to /dev/null, or leaves them inherited
            // if /dev/null cannot be opened.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
        } else {
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path to the program; if exec fails the
        // child leaves with status 127 through _exit, which skips the atexit handlers and stdio
        // buffers it inherited from the parent.
        execv(args[0], args.data());
        _exit(127);
    }
    if (output == Output::Captured) {
        // Closing the parent's write end lets read return 0 once the child exits; draining the
        // pipe before wait4 keeps a child with more output than the pipe holds from blocking.
        close(out[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // ru_maxrss is reported in kilobytes on Linux, so it is stored as KiB unchanged.
    run.peakKiB = usage.ru_maxrss;
    // The CPU figure is user plus system time of the waited child.
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!run.ok) std::fprintf(stderr, "bench: %s failed (status %d)\n", argv[0].c_str(), status);
    return run;
}

// The fastest wall time is kept, while the peak memory is the largest over all runs; the first
// failed run is returned at once.
ChildRun BestOf(const std::vector<std::string>& argv, int repeat, Output output) {
    ChildRun best;
    for (int r = 0; r < repeat; ++r) {
        ChildRun run = RunChild(argv, output);
        if (!run.ok) return run;
        const long peak = std::max(best.peakKiB, run.peakKiB);
        if (r == 0 || run.seconds < best.seconds) best = std::move(run);
        best.peakKiB = peak;
    }
    return best;
}

// An empty or nonexistent path gives "", which callers take as no floor figures; a path without
// the .c extension is used as a program as it stands.
std::string RawdumpProgram(const std::string& given, const fs::path& self) {
    if (given.empty()) return "";
    const fs::path program = given;
    if (!fs::exists(program)) return "";
    if (program.extension() != ".c") return given;
    const fs::path built = self.parent_path() / "rawdump";
    // The source is compiled into "rawdump" beside this program only when that file is missing or
    // older than the source.
    if (!fs::exists(built) || fs::last_write_time(built) < fs::last_write_time(program)) {
        if (!RunChild({"/usr/bin/cc", "-O2", "-o", built.string(), program.string()}, Output::Discarded).ok) {
            std::fprintf(stderr, "bench: could not compile %s\n", program.c_str());
            return "";
        }
    }
    return built.string();
}

int AuxiliarySlots(test::VoucherLayout layout) { return layout == test::VoucherLayout::K3 ? 8 : 4; }

// Rows are numbered from 1 and the count line equals rows.size(); with auxSlots 3 the two slot
// lines list FCLSNAME1,FCLSNAME2,FCLSNAME3 and FOBJID1,FOBJID2,FOBJID3, and the OrderBy line is
// written only when orderBy is not empty.
std::string K3PluginText(const std::vector<std::string>& rows, const std::string& orderBy, int auxSlots) {
    std::string t = "[\xC6\xBE\xD6\xA4]\r\n";  // [凭证]
    t += "Source=K3,10.3,jckx.dbf\r\n";
    t += "Target=JSP,8.0,pzdr.dat\r\n";
    if (!orderBy.empty()) t += "OrderBy=" + orderBy + "\r\n";
    int n = 0;
    for (const std::string& row : rows) t += "\xD7\xD6\xB6\xCE" + std::to_string(++n) + "=" + row + "\r\n";  // 字段N
    t += "\xD7\xD6\xB6\xCE\xCA\xFD=" + std::to_string(n) + "\r\n";  // 字段数
    const auto slots = [auxSlots](const char* field) {
        std::string list;
        for (int i = 1; i <= auxSlots; ++i) list += (i > 1 ? "," : "") + std::string(field) + std::to_string(i);
        return list;
    };
    t += "\xB8\xA8\xD6\xFA\xBA\xCB\xCB\xE3\xC3\xFB\xB3\xC6\xD7\xD6\xB6\xCE=" + slots("FCLSNAME") +
         "\r\n";  // 辅助核算名称字段
    t += "\xB8\xA8\xD6\xFA\xBA\xCB\xCB\xE3\xB4\xFA\xC2\xEB\xD7\xD6\xB6\xCE=" + slots("FOBJID") +
         "\r\n";  // 辅助核算代码字段
    return t;
}

}  // namespace korvat::bench
