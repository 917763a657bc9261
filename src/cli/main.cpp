// korvat-cli: convert voucher tables, make and inspect plug-ins, query tables from the command line.
#include <clocale>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Terminal.h"
#include "core/platform/Console.h"
#include "core/text/Errors.h"
#include "core/text/NumberText.h"

namespace korvat::cli {
namespace {
int g_exitCode = kExitOk;
}
void SetExitCode(int code) { g_exitCode = code; }
int ExitCodeSet() { return g_exitCode; }
}  // namespace korvat::cli

int main(int argc, char** argv) {
    using namespace korvat::cli;
    std::setlocale(LC_ALL, "");
    korvat::RefreshLocaleDecimalSeparator();
#ifdef SIGPIPE
    // Output piped into a program that stops reading (korvat-cli convert ... | head) must not end the
    // run half way, with its working copy left behind and no import file: a write to the closed pipe
    // fails instead, and the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    CLI::App app{"KORVAT: Kingdee K3 voucher tables (.dbf) to Jinsuanpan import files (.dat)", "korvat-cli"};
    app.set_version_flag("--version", std::string("korvat-cli ") + KORVAT_VERSION_TEXT);
    app.require_subcommand(1);
    AddConvertCommand(app);
    AddCheckCommand(app);
    AddPluginCommand(app);
    AddSqlCommand(app);
    // The arguments as the file functions take them (on Windows: converted from the UTF-16 command line).
    std::vector<std::string> arguments;
    std::string argumentError;
    if (!korvat::platform::ProgramArguments(argc, argv, arguments, argumentError)) {
        PrintError(argumentError);
        return kExitUsage;
    }
    std::vector<char*> argumentPointers;
    for (auto& a : arguments) argumentPointers.push_back(a.data());
    try {
        app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    } catch (const std::exception& e) {
        PrintError(MessageToTerminal(korvat::ErrorMessage(e)));
        return kExitError;
    }
    return ExitCodeSet();
}
