// The Windows opener: the system's handler for an address, Explorer for showing a file.
#pragma once

#include "core/opener.h"

namespace zaqpop::windows {

class ShellLauncher final : public Launcher {
 public:
  Status open(const std::string& target) override;
  Status reveal(const std::filesystem::path& item) override;
};

}  // namespace zaqpop::windows
