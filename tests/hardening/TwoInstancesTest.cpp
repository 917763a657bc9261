// Two instances of korvat-cli that load the same plug-in and convert at the same time, sharing the
// temporary folder: each writes exactly the import file it writes alone, and neither writes any file
// but its working copy and its import file (the plain plug-in text never reaches the disk).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "hardening/HardeningSupport.h"
#include "support/DbfBuilder.h"

using testing::HasSubstr;

namespace korvat::test::hardening {
namespace {

struct Instance {
    std::string source;
    std::string out;
    std::string expected;  // the import file of a run on its own
    CommandResult outcome;
};

// The files a traced run opened for writing, from strace's lines such as
//   1234  openat(AT_FDCWD, "/x/.jckx.dbf.AbC123", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0600) = 3
//   1234  rename("/x/.pzdr.dat.AbC123", "/x/pzdr.dat") = 0
std::set<std::string> WrittenFiles(const std::string& trace) {
    std::set<std::string> files;
    std::size_t at = 0;
    for (std::size_t end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = trace.substr(at, end - at);
        const bool opens = line.find("open") != std::string::npos || line.find("creat(") != std::string::npos;
        const bool writes = line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
                            line.find("O_CREAT") != std::string::npos || line.find("creat(") != std::string::npos;
        const bool renames = line.find("rename") != std::string::npos;
        if (!((opens && writes) || renames) || line.find("= -1") != std::string::npos) continue;
        // Every quoted path of the line (a rename names two).
        for (std::size_t q = line.find('"'); q != std::string::npos; q = line.find('"', q)) {
            const std::size_t close = line.find('"', q + 1);
            if (close == std::string::npos) break;
            files.insert(line.substr(q + 1, close - q - 1));
            q = close + 1;
        }
    }
    return files;
}

TEST(TwoInstances, LoadPluginsAndConvertAtTheSameTimeWithoutDisturbingEachOther) {
    ConvertFixture fx;  // plug-in, settings and the shared temporary folder
    fx.WriteTable(10, 6);
    std::filesystem::remove(fx.source);
    const bool sanitized = CliHasAddressSanitizer();
    const int records = sanitized ? 20000 : 80000;

    // Two different tables of the same layout (the second written by another generator run).
    Instance instances[2];
    for (int i = 0; i < 2; ++i) {
        Instance& in = instances[i];
        in.source = fx.dir.File("source" + std::to_string(i) + ".dbf");
        in.out = fx.dir.File("out" + std::to_string(i));
        std::filesystem::create_directory(in.out);
        ConvertFixture table;
        table.WriteTable(records + 7919 * i, 6);
        std::filesystem::copy_file(table.source, in.source);
    }
    auto argsFor = [&](const Instance& in) {
        return std::vector<std::string>{CliPath(),    "convert",   in.source,  in.out,
                                        "--settings", fx.settings, "--plugin", fx.plugin};
    };
    const std::map<std::string, std::string> env = {{"TMPDIR", fx.work}};
    for (Instance& in : instances) {
        const CommandResult alone = RunProcess(argsFor(in), env);
        ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;
        in.expected = ReadFile(in.out + "/" + fx.outputName);
        std::filesystem::remove(in.out + "/" + fx.outputName);
    }

    // Several rounds started together, so that the plug-in loads and the conversions overlap.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::thread second([&] { instances[1].outcome = RunProcess(argsFor(instances[1]), env); });
        instances[0].outcome = RunProcess(argsFor(instances[0]), env);
        second.join();
        for (Instance& in : instances) {
            EXPECT_EQ(in.outcome.exitCode, 0) << in.outcome.out << in.outcome.err;
            EXPECT_TRUE(ReadFile(in.out + "/" + fx.outputName) == in.expected) << "the import file differs";
            EXPECT_EQ(ListDir(in.out), std::vector<std::string>{fx.outputName});
            EXPECT_FALSE(HasSanitizerReport(in.outcome.err)) << in.outcome.err;
            std::filesystem::remove(in.out + "/" + fx.outputName);
        }
        EXPECT_EQ(ListDir(fx.work), std::vector<std::string>{}) << "a working folder stayed";
    }

    // Traced, both at once: the only files written are each one's working copy and import file.
    if (!Exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    std::map<std::string, std::string> traced = env;
    traced["ASAN_OPTIONS"] = "detect_leaks=0";  // LeakSanitizer cannot stop the world under ptrace
    auto tracedArgs = [&](int i) {
        std::vector<std::string> argv = {"/usr/bin/strace",
                                         "-f",
                                         "-qq",
                                         "-o",
                                         fx.dir.File("trace" + std::to_string(i)),
                                         "-e",
                                         "trace=open,openat,creat,rename,renameat,renameat2"};
        const auto args = argsFor(instances[i]);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    };
    std::thread second([&] { instances[1].outcome = RunProcess(tracedArgs(1), traced); });
    instances[0].outcome = RunProcess(tracedArgs(0), traced);
    second.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("traced instance " + std::to_string(i));
        const CommandResult& o = instances[i].outcome;
        if (o.exitCode != 0 && o.err.find("PTRACE") != std::string::npos) GTEST_SKIP() << "ptrace is not allowed here";
        ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
        EXPECT_TRUE(ReadFile(instances[i].out + "/" + fx.outputName) == instances[i].expected);
        const std::set<std::string> written = WrittenFiles(ReadFile(fx.dir.File("trace" + std::to_string(i))));
        EXPECT_FALSE(written.empty());
        for (const std::string& path : written) {
            const bool workingCopy =
                path.rfind(fx.work + "/korvat-", 0) == 0 && path.find("jckx.dbf") != std::string::npos;
            const bool importFile =
                path.rfind(instances[i].out + "/", 0) == 0 && path.find("pzdr.dat") != std::string::npos;
            EXPECT_TRUE(workingCopy || importFile) << "wrote " << path;
        }
    }
}

}  // namespace
}  // namespace korvat::test::hardening
