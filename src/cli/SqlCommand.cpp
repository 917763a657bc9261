// korvat-cli sql: placeholder until the command lands.
#include "Commands.h"

namespace korvat::cli {
CLI::App* AddSqlCommand(CLI::App& app) { return app.add_subcommand("sql", "(not built yet)"); }
}  // namespace korvat::cli
