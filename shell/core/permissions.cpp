/*
 * Decides whether a window's page may call a command. Each permission set is a fixed array of
 * command names; allows() goes through the grants made to the window, gets each set's names from
 * commands_in() and looks for an exact match. Whatever is not found is refused.
 */
#include "core/permissions.h"

#include <algorithm>
#include <array>

#include "core/commands.h"

namespace zaqpop {

namespace {

constexpr std::array<std::string_view, 3> kCore{command::kAppName, command::kAppVersion,
                                                command::kAppIdentifier};
// Keep the array size equal to the number of names: a larger size would add empty names, and the
// empty command would then be allowed.
constexpr std::array<std::string_view, 2> kOpener{command::kOpenUrl, command::kRevealItemInDir};
// Releasing an update belongs with the others: an update is held until it is installed, the
// page releases it, or the program ends.
constexpr std::array<std::string_view, 5> kUpdater{
    command::kUpdaterCheck, command::kUpdaterDownload, command::kUpdaterInstall,
    command::kUpdaterDownloadAndInstall, command::kUpdaterRelease};

}  // namespace

std::span<const std::string_view> commands_in(PermissionSet set) {
  switch (set) {
    case PermissionSet::kCoreDefault:
      return kCore;
    case PermissionSet::kOpenerDefault:
      return kOpener;
    case PermissionSet::kUpdaterDefault:
      return kUpdater;
  }
  // Reached only for a value outside the enumeration; the empty list grants nothing.
  return {};
}

bool Permissions::allows(std::string_view window, std::string_view command) const {
  for (const WindowGrant& grant : grants_) {
    // Skips rather than refuses, so several grants for one window add up.
    if (grant.window != window) continue;
    for (PermissionSet set : grant.sets) {
      auto commands = commands_in(set);
      if (std::find(commands.begin(), commands.end(), command) != commands.end()) return true;
    }
  }
  return false;
}

Permissions default_permissions() {
  return Permissions({{"main",
                       {PermissionSet::kCoreDefault, PermissionSet::kOpenerDefault,
                        PermissionSet::kUpdaterDefault}}});
}

}  // namespace zaqpop
