// korvat-cli convert and POSIX signals: an interrupt (SIGINT) ends the run with 130 and removes the
// working copy's folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ConvertCliFixture.h"

namespace korvat {
namespace {

using test::ConvertCli;
using test::Fields;
using test::Records;

TEST_F(ConvertCli, InterruptRemovesTheWorkingCopy) {
    // A table big enough that the run is still going when the signal comes.
    std::vector<test::DbfRecord> records(20000, Records()[0]);
    std::vector<test::DbfField> fields = Fields();
    for (const char* wide : {"FPAD1", "FPAD2", "FPAD3", "FPAD4"}) fields.push_back({wide, 'C', 254});
    test::WriteDbf(source_, fields, records);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(KORVAT_CLI_PATH, KORVAT_CLI_PATH, "convert", source_.c_str(), out_.c_str(), "--settings",
              settings_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the private folder of the working copy, then interrupt.
    for (int i = 0; i < 20000 && test::ListDir(tmp_).empty(); ++i) ::usleep(500);
    ASSERT_FALSE(test::ListDir(tmp_).empty()) << "the run made no working-copy folder";
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // TearDown checks that the folder is gone.
}

}  // namespace
}  // namespace korvat
