// Opens an address with the desktop's handler for it by running `xdg-open <address>` as a child
// process: an argument vector, no shell, so nothing in the address is interpreted. Blocks the
// calling (background) thread until xdg-open has handed the address over.
#pragma once

#include "core/opener.h"

namespace zaqpop::linux_desktop {

class XdgOpenLauncher final : public Launcher {
 public:
  Status open(const std::string& target) override;
};

}  // namespace zaqpop::linux_desktop
