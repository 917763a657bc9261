// korvat-cli: convert voucher tables, make and inspect plug-ins, query tables from the command line.
#include <clocale>
#include <csignal>
#include <exception>
#include <iostream>

#include "Commands.h"
#include "Terminal.h"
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
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    } catch (const std::exception& e) {
        PrintError(MessageToTerminal(e.what()));
        return kExitError;
    }
    return ExitCodeSet();
}
