// zaqora-service: the publisher's service and its administration commands.
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"

namespace {

// Takes the first argument as a command name, finds it in commands() and returns that function's
// exit code. usage prints the same table, so a new entry is listed and runnable at once.
void usage(std::ostream& out) {
  out << "usage: zaqora-service <command> [options]\n\ncommands:\n";
  for (const auto& c : zaqora::cli::commands()) {
    // Pads names to a column of 10. The cap at 9 leaves at least one space and keeps the unsigned
    // subtraction from wrapping: "stats" gets 5 spaces, a 12-letter name 1.
    out << "  " << c.name << std::string(10 - std::min<std::size_t>(c.name.size(), 9), ' ')
        << c.summary << "\n";
  }
  out << "\n'zaqora-service <command> --help' describes a command; --version prints the version.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage(std::cerr);
    return 2;
  }
  if (args[0] == "--version") args[0] = "version";
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    usage(std::cout);
    return 0;
  }
  for (const auto& c : zaqora::cli::commands()) {
    if (c.name == args[0]) {
      try {
        return c.run(std::span<const std::string_view>(args).subspan(1));
      } catch (const std::exception& e) {
        return zaqora::cli::fail(e.what());
      }
    }
  }
  return zaqora::cli::fail("unknown command '" + std::string(args[0]) + "' (see --help)", 2);
}
