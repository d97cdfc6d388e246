// The program's subcommands: a plain table from a name to a function that takes the remaining
// arguments and returns the exit code.
#pragma once

#include <span>
#include <string_view>

namespace zaqora::cli {

using CommandFn = int (*)(std::span<const std::string_view> args);

struct Command {
  std::string_view name;
  CommandFn run;
  std::string_view summary;
};

std::span<const Command> commands();

int runServe(std::span<const std::string_view> args);
int runStats(std::span<const std::string_view> args);
int runPlayers(std::span<const std::string_view> args);
int runSeasons(std::span<const std::string_view> args);
int runVersion(std::span<const std::string_view> args);
int runBackup(std::span<const std::string_view> args);
int runRestore(std::span<const std::string_view> args);

// The program's version, from the VERSION file at build time.
std::string_view serviceVersion();
int runDaily(std::span<const std::string_view> args);

}  // namespace zaqora::cli
