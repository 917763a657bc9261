// The subcommands of korvat-cli. Each registers itself on the app and runs from its callback.
#pragma once

#include <CLI/CLI.hpp>

namespace korvat::cli {

// Exit codes of korvat-cli.
enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,  // bad arguments (CLI11 reports them)
    kExitError = 1,  // a failure with one clear line on stderr
    kExitRenameFailed = 3,
    kExitConversionFailed = 4,
    kExitVersionRejected = 5,
    kExitSaveFailed = 6,
    kExitOpenFailed = 7,  // the source table could not be opened
    kExitSomeFailed = 8,  // several sources: at least one failed
    kExitUnbalanced = 9,  // a voucher does not balance (check, --require-balanced)
};

// Each returns the subcommand it added; its callback sets the process exit code through SetExitCode.
CLI::App* AddPluginCommand(CLI::App& app);
CLI::App* AddSqlCommand(CLI::App& app);
CLI::App* AddConvertCommand(CLI::App& app);
CLI::App* AddCheckCommand(CLI::App& app);

void SetExitCode(int code);
int ExitCodeSet();

}  // namespace korvat::cli
