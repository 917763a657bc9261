// The processing run where only POSIX can inject the fault: a file-size limit that cuts the import
// file's write short.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "RunFixture.h"

namespace korvat {
namespace {

using test::Fields;
using test::G;
using test::Run;

// A write that fails half-way (the file-size limit cuts it short) leaves the older file exactly as it
// was and no temporary file beside it. Runs in a child process, which alone gets the limit.
TEST_F(Run, FailedWriteKeepsTheOlderFileAndLeavesNoTemporaryFile) {
    std::vector<test::DbfRecord> many;
    for (int i = 0; i < 2000; ++i) many.push_back({{G("记"), std::to_string(i), "1001.01", "1.5", G("张三")}});
    Table(Fields(), many);
    const std::string older = "older import file\r\n";
    test::WriteFile(out_ + "/pzdr.dat", older);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const RunResult r = Go();
        const bool ok = r.outcome == RunOutcome::SaveFailed && r.outcomeText == kTextSaveFailed &&
                        log_.statusTexts.back() == kTextSaveFailed;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Output(), older);
    EXPECT_EQ(test::ListDir(out_), std::vector<std::string>{"pzdr.dat"});

    // Without the limit the same run replaces the file.
    ASSERT_EQ(Go().outcome, RunOutcome::Written);
    EXPECT_GT(Output().size(), 4096u);
}

}  // namespace
}  // namespace korvat
