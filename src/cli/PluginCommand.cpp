// korvat-cli plugin: placeholder until the command lands.
#include "Commands.h"

namespace korvat::cli {
CLI::App* AddPluginCommand(CLI::App& app) { return app.add_subcommand("plugin", "(not built yet)"); }
}  // namespace korvat::cli
