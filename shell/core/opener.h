// The opener plug-in: hands outside addresses to the system's handler for them (the browser,
// the mail program, the telephone handler). Only http, https, mailto and tel addresses are
// opened; every other scheme (file, javascript, data, anything custom) is refused, so the page
// cannot make the system run or open local things.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "core/result.h"

namespace zaqpop {

// Starts the system's handler for a target. Called on a background thread; may block until
// the handler has taken the target.
class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual Status open(const std::string& target) = 0;
  // Shows an existing file in the system's file manager: its folder opened with the file
  // selected where the file manager can do that, else just its folder. The file is never
  // opened or run. `item` is absolute.
  virtual Status reveal(const std::filesystem::path& item) = 0;
};

// The lower-case scheme of `url` when the opener accepts it, else an error saying why not.
Result<std::string> check_openable_url(std::string_view url);

// Adds `plugin:opener|open_url` ({url}) and `plugin:opener|reveal_item_in_dir` ({path}).
void register_opener_plugin(CommandRegistry& registry, const std::shared_ptr<Launcher>& launcher);

// Adds the core default commands: the application's name, version and identifier.
void register_core_commands(CommandRegistry& registry);

}  // namespace zaqpop
