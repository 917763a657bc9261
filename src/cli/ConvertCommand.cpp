// korvat-cli convert: placeholder until the command lands.
#include "Commands.h"

namespace korvat::cli {
CLI::App* AddConvertCommand(CLI::App& app) { return app.add_subcommand("convert", "(not built yet)"); }
}  // namespace korvat::cli
