// Faults injected into korvat-cli convert on the copy, the UPDATE and the save: a full disk, short
// writes, fsync/close/rename failing, an unreadable or shrinking source, read-only folders and too
// little memory. Every run must end with its outcome text and exit code, leave the user's table and
// any older import file byte for byte as they were, leave no temporary file and leak nothing.
// At the end the test prints the table "fault -> outcome seen".
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "hardening/HardeningSupport.h"

using testing::HasSubstr;

namespace korvat::test::hardening {
namespace {

// CommandResult texts as the command line shows them (UTF-8 on the terminal).
constexpr const char* kOpenFailed = "数据源打开失败!";
constexpr const char* kRenameFailed = "更新数据失败!";
constexpr const char* kConvertFailed = "转换失败，数据源不符合要求！";
constexpr const char* kSaveFailed = "文件保存失败!";
constexpr const char* kProcessed = "数据处理完毕!";
constexpr const char* kConvertingStage = "正在转换数据，请稍候......";
constexpr const char* kRenamingStage = "正在更新数据中的操作员，请稍候......";

constexpr int kExitOk = 0, kExitRenameFailed = 3, kExitConversionFailed = 4, kExitSaveFailed = 6, kExitOpenFailed = 7;

constexpr const char* kOlderOutput = "an older import file\r\n";

// Rows of the closing table.
std::vector<std::pair<std::string, std::string>>& TableRows() {
    static std::vector<std::pair<std::string, std::string>> rows;
    return rows;
}

class PrintTable : public testing::Environment {
  public:
    void TearDown() override {
        if (TableRows().empty()) return;
        std::printf("\nfault -> outcome seen\n");
        for (const auto& [fault, seen] : TableRows()) std::printf("  %-62s -> %s\n", fault.c_str(), seen.c_str());
    }
};
const testing::Environment* const kPrintTable = testing::AddGlobalTestEnvironment(new PrintTable);

// The outcome line the run printed last (an outcome text), with the exit code.
std::string Seen(const CommandResult& o) {
    std::string text;
    for (const char* t : {kProcessed, kSaveFailed, kConvertFailed, kRenameFailed, kOpenFailed}) {
        if (o.out.find(t) != std::string::npos) {
            text = t;
            break;
        }
    }
    return "exit " + std::to_string(o.exitCode) + (text.empty() ? "" : ", \"" + text + "\"");
}

// The shared library of AddressSanitizer the program loads (g++ links it dynamically): it must come
// first when libfiu's libraries are preloaded.
std::string DynamicAsanLibrary() {
    const CommandResult ldd = RunProgram({"/usr/bin/ldd", CliPath()});
    const std::size_t at = ldd.out.find("libasan.so");
    if (at == std::string::npos) return "";
    const std::size_t arrow = ldd.out.find("=> ", at);
    const std::size_t end = ldd.out.find(' ', arrow + 3);
    if (arrow == std::string::npos || end == std::string::npos) return "";
    return ldd.out.substr(arrow + 3, end - arrow - 3);
}

class FaultInjection : public testing::Test {
  protected:
    // A table of records x columns, an older import file, and the states to compare with afterwards.
    void Prepare(int records, int columns = 4, bool olderOutput = true) {
        fx_.WriteTable(records, columns);
        if (olderOutput) fx_.WriteOlderOutput(kOlderOutput);
        Remember();
    }
    void Remember() {
        sourceBefore_ = ReadFile(fx_.source);
        olderBefore_ = Exists(fx_.OutputPath()) ? std::optional(ReadFile(fx_.OutputPath())) : std::nullopt;
    }

    // Environment of every run: the working copy's folder, and leak reports of the preloaded fault
    // library itself suppressed (its own start-up string is never freed).
    std::map<std::string, std::string> BaseEnv() {
        const std::string suppressions = fx_.dir.File("lsan.supp");
        if (!Exists(suppressions))
            WriteFile(suppressions, "leak:fiu_run_preload.so\nleak:fiu_posix_preload.so\nleak:libfiu.so\n");
        return {{"TMPDIR", fx_.work}, {"LSAN_OPTIONS", "suppressions=" + suppressions}};
    }

    // The environment that loads libfiu's POSIX failure points, enabling those in enable (commands
    // one per line, may be empty) from the start; fiu-ctrl reaches the process through FiuFifo().
    std::map<std::string, std::string> FiuEnv(const std::string& enable) {
        std::map<std::string, std::string> env = BaseEnv();
        std::string preload;
        if (CliHasAddressSanitizer()) preload = DynamicAsanLibrary();
        preload += (preload.empty() ? "" : " ") +
                   std::string("/usr/lib/fiu/fiu_run_preload.so /usr/lib/fiu/fiu_posix_preload.so");
        env["LD_PRELOAD"] = preload;
        // LLVM's sanitizers symbolize through a child program (llvm-symbolizer), which inherits the
        // failure points and cannot answer once its writes fail: the run would hang at its leak
        // check. Leak reports and the suppressions above (by module) work without it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan != nullptr && *asan != '\0' ? asan : "") +
                              (asan != nullptr && *asan != '\0' ? ":" : "") + "symbolize=0";
        env["FIU_ENABLE"] = enable;
        env["FIU_CTRL_FIFO"] = FiuFifo();
        return env;
    }
    std::string FiuFifo() const { return fx_.dir.File("fiu-ctrl"); }

    // Enables a failure point in the running process when a line holding stage appears.
    std::function<void(std::string_view, int)> EnableAt(const char* stage, std::string command) {
        return [this, stage, command, done = std::make_shared<bool>(false)](std::string_view line, int pid) {
            if (*done || line.find(stage) == std::string_view::npos) return;
            *done = true;
            const CommandResult r =
                RunProgram({"/usr/bin/fiu-ctrl", "-f", FiuFifo(), "-c", command, std::to_string(pid)});
            enabledInTime_ = r.exitCode == 0 && r.out.find("error") == std::string::npos;
        };
    }

    CommandResult Convert(const std::map<std::string, std::string>& env, const std::vector<std::string>& prefix = {},
                          const std::function<void(std::string_view, int)>& hook = {}) {
        std::vector<std::string> argv = prefix;
        const std::vector<std::string> args = fx_.ConvertArgs();
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, env, hook);
    }

    // The run failed with this exit code and outcome text and left everything as it was.
    void ExpectFailedSafely(const std::string& fault, const CommandResult& o, int exitCode, const char* text,
                            bool sourceUntouched = true) {
        TableRows().emplace_back(fault, Seen(o));
        EXPECT_EQ(o.exitCode, exitCode) << o.out << o.err;
        EXPECT_THAT(o.out, HasSubstr(text)) << o.err;
        if (sourceUntouched) {
            EXPECT_TRUE(ReadFile(fx_.source) == sourceBefore_) << "the user's table changed";
        }
        if (olderBefore_) {
            EXPECT_TRUE(ReadFile(fx_.OutputPath()) == *olderBefore_) << "the older import file changed";
            EXPECT_EQ(ListDir(fx_.out), std::vector<std::string>{fx_.outputName}) << "a temporary file stayed";
        } else {
            EXPECT_EQ(ListDir(fx_.out), std::vector<std::string>{}) << "a file was left in the output folder";
        }
        ExpectCleanExit(o);
    }

    // No working copy or temporary file stays behind, and no sanitizer spoke.
    void ExpectCleanExit(const CommandResult& o) {
        std::vector<std::string> left;
        for (const std::string& name : ListDir(fx_.work))
            if (name.rfind("fiu-ctrl", 0) != 0) left.push_back(name);
        EXPECT_EQ(left, std::vector<std::string>{}) << "the working copy's folder stayed";
        EXPECT_FALSE(HasSanitizerReport(o.err)) << o.err;
    }

    // The import file a run without faults writes for the same table.
    std::string CleanOutput() {
        const CommandResult o = Convert(BaseEnv());
        EXPECT_EQ(o.exitCode, kExitOk) << o.out << o.err;
        const std::string bytes = ReadFile(fx_.OutputPath());
        std::filesystem::remove(fx_.OutputPath());
        return bytes;
    }

    void RequireLibfiu() {
        if (!HaveLibfiu()) GTEST_SKIP() << "libfiu (fiu-utils, libfiu-dev) is not installed";
    }

    ConvertFixture fx_;
    std::string sourceBefore_;
    std::optional<std::string> olderBefore_;
    bool enabledInTime_ = false;
};

// ----- a full disk and short writes -----

TEST_F(FaultInjection, DiskFullOnTheSave) {
    const SmallFileSystem disk(fx_.out, 64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    Prepare(2000, 40);  // a table of 66 KB, an import file of some 600 KB
    ExpectFailedSafely("disk full on the save (output on a 64 KiB file system)", Convert(BaseEnv()), kExitSaveFailed,
                       kSaveFailed);
}

TEST_F(FaultInjection, DiskFullOnTheCopy) {
    const SmallFileSystem disk(fx_.work, 16 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    Prepare(2000);
    ExpectFailedSafely("disk full on the copy (working folder on a 16 KiB file system)", Convert(BaseEnv()),
                       kExitOpenFailed, kOpenFailed);
}

TEST_F(FaultInjection, FileSizeLimitOnTheSaveGivesAShortWriteThenAnError) {
    Prepare(2000, 40);
    // 256 KiB per file: the working copy fits, the import file does not. With SIGXFSZ ignored the
    // write that crosses the limit comes back short and the next one fails with EFBIG.
    const CommandResult o = Convert(BaseEnv(), {"/bin/bash", "-c", "ulimit -f 256; trap '' XFSZ; exec \"$@\"", "bash"});
    ExpectFailedSafely("file size limit on the save (short write, then EFBIG)", o, kExitSaveFailed, kSaveFailed);
}

TEST_F(FaultInjection, DiskFullOnTheUpdate) {
    RequireLibfiu();
    fx_.WriteSettings({"张三=李四"});
    Prepare(500);
    const CommandResult o = Convert(FiuEnv("enable name=posix/io/rw/pwrite,failinfo=28"));  // ENOSPC
    ExpectFailedSafely("disk full on the UPDATE (pwrite fails with ENOSPC)", o, kExitRenameFailed, kRenameFailed);
}

TEST_F(FaultInjection, ShortWritesEverywhereStillWriteEveryByte) {
    RequireLibfiu();
    fx_.WriteSettings({"张三=李四"});
    Prepare(2000, 12, false);
    const std::string expected = CleanOutput();
    ASSERT_THAT(expected, HasSubstr(G("李四")));
    const CommandResult o =
        Convert(FiuEnv("enable name=posix/io/rw/write/reduce\nenable name=posix/io/rw/pwrite/reduce"));
    TableRows().emplace_back("short writes on the copy, the UPDATE and the save", Seen(o));
    EXPECT_EQ(o.exitCode, kExitOk) << o.out << o.err;
    EXPECT_THAT(o.out, HasSubstr(kProcessed));
    EXPECT_TRUE(ReadFile(fx_.OutputPath()) == expected) << "the import file differs from a run without faults";
    EXPECT_TRUE(ReadFile(fx_.source) == sourceBefore_);
    ExpectCleanExit(o);
}

// ----- fsync, close and rename failing -----

struct FirstHitCase {
    const char* fault;
    const char* enable;
    // Where the failure is met first decides the outcome. The copy into the working folder happens
    // inside the kernel where it can, so a failing write() may first be met by the save.
    std::vector<std::pair<int, const char*>> outcomes;
};

// Enabled from the start, each failure point is met by the first stage that calls it.
TEST_F(FaultInjection, FailuresEnabledFromTheStart) {
    RequireLibfiu();
    fx_.WriteSettings({"张三=李四"});
    Prepare(500);
    const FirstHitCase cases[] = {
        {"close fails (EIO) from the start: met by the copy",
         "enable name=posix/io/oc/close,failinfo=5",
         {{kExitOpenFailed, kOpenFailed}}},
        {"rename refused (EPERM) from the start: met by the copy",
         "enable name=posix/io/dir/rename,failinfo=1",
         {{kExitOpenFailed, kOpenFailed}}},
        // The working copy is scratch: neither the copy nor the UPDATE's changes to it are flushed.
        {"fsync fails (EIO) from the start: met by the save",
         "enable name=posix/io/sync/fsync,failinfo=5",
         {{kExitSaveFailed, kSaveFailed}}},
        {"every write() fails (EIO) from the start",
         "enable name=posix/io/rw/write,failinfo=5",
         {{kExitOpenFailed, kOpenFailed}, {kExitSaveFailed, kSaveFailed}}},
    };
    for (const FirstHitCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const CommandResult o = Convert(FiuEnv(c.enable));
        bool expected = false;
        for (const auto& [exitCode, text] : c.outcomes) expected = expected || o.exitCode == exitCode;
        EXPECT_TRUE(expected) << "exit " << o.exitCode << ": " << o.out << o.err;
        if (std::string(c.enable).find("rw/write,") != std::string::npos) {
            // The terminal's own writes fail too: only the exit code can tell.
            TableRows().emplace_back(c.fault, "exit " + std::to_string(o.exitCode) + " (stdout cannot be written)");
            EXPECT_TRUE(ReadFile(fx_.source) == sourceBefore_);
            EXPECT_TRUE(ReadFile(fx_.OutputPath()) == *olderBefore_);
            EXPECT_EQ(ListDir(fx_.out), std::vector<std::string>{fx_.outputName});
            ExpectCleanExit(o);
            continue;
        }
        for (const auto& [exitCode, text] : c.outcomes)
            if (o.exitCode == exitCode) ExpectFailedSafely(c.fault, o, exitCode, text);
    }
}

// Enabled while the records are converted, so that the save is the first to meet them. The table
// is large enough that the conversion outlasts fiu-ctrl by far; should the run still finish first
// (a very slow machine), the case is run again over a table four times as large.
TEST_F(FaultInjection, FailuresMetByTheSave) {
    RequireLibfiu();
    const FirstHitCase cases[] = {
        {"fsync fails (EIO) on the save", "enable name=posix/io/sync/fsync,failinfo=5", {}},
        {"close fails (EIO) on the save", "enable name=posix/io/oc/close,failinfo=5", {}},
        {"rename refused (EPERM) on the save", "enable name=posix/io/dir/rename,failinfo=1", {}},
    };
    int records = CliHasAddressSanitizer() ? 100000 : 300000;
    Prepare(records);
    for (const FirstHitCase& c : cases) {
        SCOPED_TRACE(c.fault);
        CommandResult o;
        for (int attempt = 0; attempt < 3; ++attempt) {
            enabledInTime_ = false;
            o = Convert(FiuEnv(""), {}, EnableAt(kConvertingStage, c.enable));
            ASSERT_TRUE(enabledInTime_) << "fiu-ctrl could not reach the process: " << o.out << o.err;
            if (o.exitCode != kExitOk) break;
            std::filesystem::remove(fx_.OutputPath());  // the run won the race: again, with more records
            records *= 4;
            Prepare(records);
        }
        ExpectFailedSafely(c.fault, o, kExitSaveFailed, kSaveFailed);
    }
}

// The last of many renaming statements is the only one that changes records; the failure point is
// enabled while the first ones scan the table.
// The UPDATE of the scratch working copy flushes nothing, so a failing fsync is first met by the
// save, which must still fail safely.
TEST_F(FaultInjection, FsyncFailingFromTheUpdateOnIsMetByTheSave) {
    RequireLibfiu();
    std::vector<std::string> operators;
    for (int i = 0; i < 300; ++i) operators.push_back("nobody" + std::to_string(i) + "=x");
    operators.push_back("张三=李四");
    fx_.WriteSettings(operators);
    Prepare(CliHasAddressSanitizer() ? 5000 : 20000);
    const CommandResult o =
        Convert(FiuEnv(""), {}, EnableAt(kRenamingStage, "enable name=posix/io/sync/fsync,failinfo=5"));
    ASSERT_TRUE(enabledInTime_) << o.out << o.err;
    ExpectFailedSafely("fsync fails (EIO) from the UPDATE on: met by the save", o, kExitSaveFailed, kSaveFailed);
}

// ----- the source -----

TEST_F(FaultInjection, UnreadableSource) {
    const auto user = UnprivilegedUser();
    if (!user) GTEST_SKIP() << "no unprivileged user to run as";
    Prepare(100);
    chmod(fx_.dir.Path().c_str(), 0755);
    chmod(fx_.out.c_str(), 0777);
    chmod(fx_.work.c_str(), 0777);
    for (const std::string& f : {fx_.plugin, fx_.settings, fx_.OutputPath()}) chmod(f.c_str(), 0666);
    chmod(fx_.source.c_str(), 0);
    const CommandResult o = Convert(BaseEnv(), AsUser(*user));
    chmod(fx_.source.c_str(), 0644);
    ExpectFailedSafely("unreadable source (mode 000, another user)", o, kExitOpenFailed, kOpenFailed);
}

TEST_F(FaultInjection, SourceThatIsAFolder) {
    Prepare(10);
    std::filesystem::remove(fx_.source);
    std::filesystem::create_directory(fx_.source);
    const CommandResult o = Convert(BaseEnv());
    TableRows().emplace_back("source that is a folder", Seen(o));
    EXPECT_EQ(o.exitCode, kExitOpenFailed) << o.out << o.err;
    EXPECT_THAT(o.out, HasSubstr(kOpenFailed));
    EXPECT_EQ(ReadFile(fx_.OutputPath()), kOlderOutput);
    ExpectCleanExit(o);
}

TEST_F(FaultInjection, SourceCutShortMidRecord) {
    Prepare(100);
    std::filesystem::resize_file(fx_.source, std::filesystem::file_size(fx_.source) - 20);
    Remember();
    // The table is checked when it is opened: the damage ends the open, not the conversion.
    ExpectFailedSafely("source cut short in its last record", Convert(BaseEnv()), kExitOpenFailed, kOpenFailed);
}

// The table shrinks as the open begins: the copy holds it whole or cut short, never anything else.
TEST_F(FaultInjection, SourceShrinkingWhileTheOpenRuns) {
    Prepare(CliHasAddressSanitizer() ? 50000 : 200000);
    const std::uintmax_t half = std::filesystem::file_size(fx_.source) / 2;
    const CommandResult o = Convert(BaseEnv(), {}, [&, done = false](std::string_view line, int) mutable {
        if (done || line.find("数据源打开中") == std::string_view::npos) return;
        done = true;
        truncate(fx_.source.c_str(), static_cast<off_t>(half));
    });
    TableRows().emplace_back("source shrinking while it is copied", Seen(o));
    if (o.exitCode == kExitOk) {
        EXPECT_THAT(o.out, HasSubstr(kProcessed));  // the copy was made before the cut
    } else {
        // A copy cut short is found when the table is opened.
        EXPECT_EQ(o.exitCode, kExitOpenFailed) << o.out << o.err;
        EXPECT_THAT(o.out, HasSubstr(kOpenFailed));
        EXPECT_EQ(ReadFile(fx_.OutputPath()), kOlderOutput);
    }
    EXPECT_LE(ListDir(fx_.out).size(), 1u);
    ExpectCleanExit(o);
}

// ----- the terminal -----

// Output piped into a program that stops reading after the first line: the run still ends whole.
TEST_F(FaultInjection, OutputPipeClosedEarly) {
    Prepare(2000, 4, false);
    const CommandResult o =
        Convert(BaseEnv(), {"/bin/bash", "-c", "\"$@\" | head -n 1 >/dev/null; exit ${PIPESTATUS[0]}", "bash"});
    TableRows().emplace_back(
        "standard output closed after one line (korvat-cli ... | head -1)",
        "exit " + std::to_string(o.exitCode) + (Exists(fx_.OutputPath()) ? ", import file written" : ""));
    EXPECT_EQ(o.exitCode, kExitOk) << o.err;
    EXPECT_TRUE(Exists(fx_.OutputPath()));
    EXPECT_EQ(ListDir(fx_.out), std::vector<std::string>{fx_.outputName});
    EXPECT_TRUE(ReadFile(fx_.source) == sourceBefore_);
    ExpectCleanExit(o);
}

// ----- read-only folders -----

TEST_F(FaultInjection, ReadOnlyFolders) {
    const auto user = UnprivilegedUser();
    if (!user) GTEST_SKIP() << "no unprivileged user to run as";
    Prepare(100);
    chmod(fx_.dir.Path().c_str(), 0755);
    for (const std::string& f : {fx_.source, fx_.plugin, fx_.settings, fx_.OutputPath()}) chmod(f.c_str(), 0644);
    struct Case {
        const char* fault;
        mode_t workMode, outMode;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        {"read-only working folder ($TMPDIR, another user)", 0555, 0777, kExitOpenFailed, kOpenFailed},
        {"read-only output folder (another user)", 0777, 0555, kExitSaveFailed, kSaveFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        chmod(fx_.work.c_str(), c.workMode);
        chmod(fx_.out.c_str(), c.outMode);
        ExpectFailedSafely(c.fault, Convert(BaseEnv(), AsUser(*user)), c.exitCode, c.text);
    }
    chmod(fx_.work.c_str(), 0700);
    chmod(fx_.out.c_str(), 0755);
}

TEST_F(FaultInjection, ReadOnlyFileSystemForTheOutput) {
    Prepare(100, 4, false);
    const SmallFileSystem disk(fx_.out, 64 * 1024, true);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a file system here";
    ExpectFailedSafely("output folder on a read-only file system (EROFS)", Convert(BaseEnv()), kExitSaveFailed,
                       kSaveFailed);
}

// ----- memory -----

TEST_F(FaultInjection, TooLittleMemory) {
    if (CliHasAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
    Prepare(150000, 60);  // some 55 MB of import lines, held once as lines and once as the file's bytes
    const CommandResult o = Convert(BaseEnv(), {"/bin/bash", "-c", "ulimit -v 98304; exec \"$@\"", "bash"});
    TableRows().emplace_back("too little memory (ulimit -v 96 MiB)", Seen(o));
    // The conversion or the save runs out: either way a failure with its text, never a crash.
    if (o.exitCode == kExitConversionFailed) {
        EXPECT_THAT(o.out, HasSubstr(kConvertFailed));
    } else {
        EXPECT_EQ(o.exitCode, kExitSaveFailed) << o.out << o.err;
        EXPECT_THAT(o.out, HasSubstr(kSaveFailed));
    }
    EXPECT_TRUE(ReadFile(fx_.source) == sourceBefore_);
    EXPECT_TRUE(ReadFile(fx_.OutputPath()) == kOlderOutput);
    EXPECT_EQ(ListDir(fx_.out), std::vector<std::string>{fx_.outputName});
    ExpectCleanExit(o);
}

}  // namespace
}  // namespace korvat::test::hardening
