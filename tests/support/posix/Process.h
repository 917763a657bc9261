// Running a program from a test on POSIX systems, with what the fault-injection tests need beside
// test::RunProgram: more environment, and standard output seen line by line as it comes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace korvat::test::posix {

// Runs argv[0] (a full path, no shell) with argv, the current environment plus LC_ALL=C.UTF-8 and
// then env, stdin from /dev/null, in workDir when it is not empty. Both outputs are read as they come,
// so neither pipe can fill and stall the program. onOutLine sees every line of standard output as it
// arrives (without its line end) with the program's pid, so that a test can act at a stage of the run.
// exitCode is 128 + the signal when the program was killed.
CommandResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                         const std::function<void(std::string_view line, int pid)>& onOutLine = {},
                         const std::string& workDir = "");

}  // namespace korvat::test::posix
