// zaqora-service version (and --version): the program's version and its store schema version.
#include <iostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "store/schema.h"

namespace zaqora::cli {

// The metrics and the version command both take the version from here, so they report the same
// one.
std::string_view serviceVersion() { return ZAQORA_VERSION; }

int runVersion(std::span<const std::string_view> args) {
  // Only the first argument is looked at: whatever follows --help is ignored.
  if (!args.empty() && args[0] != "--help") return fail("version takes no arguments", 2);
  // Arguments that get this far start with --help.
  if (!args.empty()) {
    std::cout << "usage: zaqora-service version   (or zaqora-service --version)\n\n"
                 "Prints the program's version and the store schema version it writes.\n";
    return 0;
  }
  std::cout << "zaqora-service " << serviceVersion() << " (store schema " << schemaVersion()
            << ")\n";
  return 0;
}

}  // namespace zaqora::cli
