// Which commands each window's page may call. The window `main` is granted three sets: the
// core default set, the opener's default set and the updater's default set. A command outside
// the sets granted to the calling window, or from a window with no grant, is refused.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zaqpop {

enum class PermissionSet { kCoreDefault, kOpenerDefault, kUpdaterDefault };

// The commands a set allows.
std::span<const std::string_view> commands_in(PermissionSet set);

struct WindowGrant {
  std::string window;
  std::vector<PermissionSet> sets;
};

class Permissions {
 public:
  explicit Permissions(std::vector<WindowGrant> grants) : grants_(std::move(grants)) {}

  bool allows(std::string_view window, std::string_view command) const;

 private:
  std::vector<WindowGrant> grants_;
};

// The grants this program ships with: `main` gets the three default sets.
Permissions default_permissions();

}  // namespace zaqpop
