// Opens an address with the desktop's handler for it by running `xdg-open <address>` as a child
// process: an argument vector, no shell, so nothing in the address is interpreted. Blocks the
// calling (background) thread until xdg-open has handed the address over.
// Revealing a file asks the desktop's file manager over the session bus
// (org.freedesktop.FileManager1 ShowItems: its folder opened with the file selected); where no
// file manager answers there, the folder is handed to xdg-open instead.
#pragma once

#include "core/opener.h"

namespace zaqpop::linux_desktop {

class XdgOpenLauncher final : public Launcher {
 public:
  Status open(const std::string& target) override;
  Status reveal(const std::filesystem::path& item) override;
};

}  // namespace zaqpop::linux_desktop
