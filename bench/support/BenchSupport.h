// What the benchmark programs share: the generated K3 tables they measure, running a program as a
// child with its times and peak memory, the rawdump floor, and the plug-in text they convert with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/VoucherGenerator.h"

namespace korvat::bench {

// The value of an environment variable, or fallback when it is unset or empty.
std::string Env(const char* name, const char* fallback);

// cache/k3-N/jckx.dbf (older layout: cache/older-N/jckx.dbf): a voucher table of N records (seed 1),
// generated on first use (through a temporary name, so that a cut-off generation never leaves a short
// table behind) and kept.
std::filesystem::path VoucherTable(const std::filesystem::path& cache, std::uint32_t records,
                                   test::VoucherLayout layout = test::VoucherLayout::K3);
// The auxiliary slots a layout has: 8 in K/3 exports, 4 in older ones.
int AuxiliarySlots(test::VoucherLayout layout);

struct ChildRun {
    bool ok = false;        // exited with 0
    double seconds = 0;     // wall time (the best of the runs for BestOf)
    double cpuSeconds = 0;  // user + system time of that run: steadier than wall time on a busy machine
    long peakKiB = 0;       // peak resident set (the largest of the runs for BestOf)
    std::string out;        // standard output, when captured
};

// Captured: standard output kept in ChildRun::out, standard error passed on. Discarded: both to
// /dev/null (the programs measured write their figures or files elsewhere).
enum class Output { Captured, Discarded };

// Runs argv[0] (a path, no shell) with argv as a child process.
ChildRun RunChild(const std::vector<std::string>& argv, Output output);
// The run with the best wall time of `repeat`, with the largest peak among them; stops at a failure.
ChildRun BestOf(const std::vector<std::string>& argv, int repeat, Output output);

// The rawdump floor: compiled with `cc -O2` beside `self` when given its .c source (again when the
// source is newer), or the program as given; "" when it is not given, missing or does not compile.
std::string RawdumpProgram(const std::string& given, const std::filesystem::path& self);

// A K3 plug-in text (GBK): section [凭证], source jckx.dbf, target pzdr.dat, the optional OrderBy, the
// field rows (字段N=...), 字段数 and the auxiliary name and code fields FCLSNAME1..n / FOBJID1..n.
std::string K3PluginText(const std::vector<std::string>& rows, const std::string& orderBy = "", int auxSlots = 8);

}  // namespace korvat::bench
