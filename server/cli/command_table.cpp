// Every subcommand of zaqora-service, in the order --help lists them.
#include "cli/commands.h"
#include "release/cli.h"

namespace zaqora::cli {

namespace {

// ---- The command table. Other folders add their commands here, one entry each. ---------------
const Command kCommands[] = {
    {"serve", runServe, "run the service (sync, hello, seasons, updates, the games' pages)"},
    {"stats", runStats, "daily hello counts as a table"},
    {"players", runPlayers, "show, export or delete a player, or issue a new service player id"},
    {"backup", runBackup, "copy the SQLite store while the service runs, checked"},
    {"restore", runRestore, "put a backup in place of the SQLite store (service stopped)"},
    {"seasons", runSeasons, "check a seasons file"},
    {"daily", runDaily, "the daily board: a day's top, hide a player's runs, verify by replay"},
    {"release", release::runReleaseCommand, "make the update key, publish a signed release, list"},
    {"version", runVersion, "the program's version and its store schema version"},
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace zaqora::cli
