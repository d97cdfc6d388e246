/*
 * Checks Permissions::allows() twice: against the grants the program ships with, and against
 * hand-made grants that give two windows different sets.
 */
#include "core/permissions.h"

#include <gtest/gtest.h>

#include "core/commands.h"

namespace zaqpop {
namespace {

TEST(Permissions, MainIsGrantedTheCoreOpenerAndUpdaterSetsAndNothingElse) {
  const Permissions granted = default_permissions();
  struct Case {
    const char* window;
    std::string_view command;
    bool allowed;
  };
  // The first ten rows are every command in the three sets, so a command added to a set needs a
  // row here. The refused names include near misses (a bare prefix, a trailing space, upper case),
  // which fail because names are compared whole and by case. Window names are compared the same
  // way, so "Main" is not "main".
  const Case cases[] = {
      {"main", command::kAppName, true},
      {"main", command::kAppVersion, true},
      {"main", command::kAppIdentifier, true},
      {"main", command::kOpenUrl, true},
      {"main", command::kRevealItemInDir, true},
      {"main", command::kUpdaterCheck, true},
      {"main", command::kUpdaterDownload, true},
      {"main", command::kUpdaterInstall, true},
      {"main", command::kUpdaterDownloadAndInstall, true},
      {"main", command::kUpdaterRelease, true},
      // Commands that belong to no granted set.
      {"main", "plugin:opener|open_path", false},
      {"main", "plugin:shell|execute", false},
      {"main", "plugin:fs|read_file", false},
      {"main", "plugin:updater|", false},
      {"main", "plugin:updater|check ", false},
      {"main", "PLUGIN:OPENER|OPEN_URL", false},
      {"main", "", false},
      // Granted commands from any other window.
      {"second", command::kOpenUrl, false},
      {"second", command::kUpdaterCheck, false},
      {"Main", command::kAppVersion, false},
      {"", command::kOpenUrl, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(granted.allows(c.window, c.command), c.allowed) << c.window << " " << c.command;
  }
}

// Shows that a set granted to one window does not leak to another: "tools" may ask for the version
// but not open an address, and "main" the reverse.
TEST(Permissions, AWindowHasOnlyTheSetsGrantedToIt) {
  const Permissions granted(
      {{"main", {PermissionSet::kOpenerDefault}}, {"tools", {PermissionSet::kCoreDefault}}});
  EXPECT_TRUE(granted.allows("main", command::kOpenUrl));
  EXPECT_FALSE(granted.allows("main", command::kAppVersion));
  EXPECT_FALSE(granted.allows("main", command::kUpdaterCheck));
  EXPECT_TRUE(granted.allows("tools", command::kAppVersion));
  EXPECT_FALSE(granted.allows("tools", command::kOpenUrl));
}

}  // namespace
}  // namespace zaqpop
