// Commands the page can call through the bridge, and how plug-ins provide them.
//
// The page calls `window.__ZAQPOP__.invoke(name, args)` and gets a Promise. The shell checks
// the name against the permissions of the calling window, looks the handler up here, and runs
// it on the application's worker pool so the window never waits on the network or a child process. The
// handler answers exactly once through its Completion, from whatever thread it likes; the
// shell carries the answer back to the main thread and settles the page's promise with it
// (a Success resolves with `value`, a Failure rejects with `error` as the reason).
//
// Channels: a page that wants to hear from a running command (download progress, say) passes
// `window.__ZAQPOP__.channel(callback)` somewhere in its arguments. That object serialises as
// {"__channel__": <id>}; `channel_id()` recognises it and `CommandContext::send` delivers a
// message to the page's callback.
//
// Plug-ins register their handlers at start-up, before the window exists. A plug-in library
// exposes one function that adds its commands, e.g. the updater's
// `void zaqpop::updater::register_plugin(zaqpop::CommandRegistry&)` in `updater/plugin.h`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace zaqpop {

using Json = nlohmann::json;

// Every command name the shell knows. The permission sets are made of these.
namespace command {
// Core default set: facts about the application.
inline constexpr std::string_view kAppName = "plugin:app|name";
inline constexpr std::string_view kAppVersion = "plugin:app|version";
inline constexpr std::string_view kAppIdentifier = "plugin:app|identifier";
// Opener default set.
inline constexpr std::string_view kOpenUrl = "plugin:opener|open_url";
inline constexpr std::string_view kRevealItemInDir = "plugin:opener|reveal_item_in_dir";
// Updater default set.
inline constexpr std::string_view kUpdaterCheck = "plugin:updater|check";
inline constexpr std::string_view kUpdaterDownload = "plugin:updater|download";
inline constexpr std::string_view kUpdaterInstall = "plugin:updater|install";
inline constexpr std::string_view kUpdaterDownloadAndInstall =
    "plugin:updater|download_and_install";
inline constexpr std::string_view kUpdaterRelease = "plugin:updater|release";
}  // namespace command

// What a command answers: a JSON value for the page, or a message saying why it failed.
struct CommandResult {
  bool ok = true;
  Json value;         // meaningful when ok
  std::string error;  // meaningful when !ok

  static CommandResult Success(Json value = nullptr) { return {true, std::move(value), {}}; }
  static CommandResult Failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

// Called exactly once per invocation, from any thread.
using Completion = std::function<void(CommandResult)>;

// What a running command may do besides answering. Every member may be called from any thread
// and stays valid until the command has answered.
struct CommandContext {
  std::string window;  // label of the window whose page made the call

  // Delivers `message` to the page's channel `channel` (see channel_id). Messages to a channel
  // arrive in the order sent; after the page has gone they are dropped.
  std::function<void(std::uint64_t channel, Json message)> send;

  // Asks the program to end once this command's answer is delivered (an installer has taken
  // over). The program ends on its main thread; calling this only marks the wish.
  std::function<void()> request_exit;

  // Raised when the program is closing: a command that waits (on the network, say) should
  // give up soon after. Its answer is then dropped.
  std::stop_token stop;
};

// A command's handler. It runs on a background thread; `args` is the page's argument record
// (an object; `{}` when the page passed nothing).
using CommandHandler =
    std::function<void(const Json& args, const CommandContext& context, Completion done)>;

// The channel id in a value of the form {"__channel__": <id>}, if it is one.
inline std::optional<std::uint64_t> channel_id(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("__channel__");
  if (it == value.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) {
    return std::nullopt;
  }
  return it->get<std::uint64_t>();
}

// Command name → handler. Filled at start-up on the main thread, read-only afterwards.
class CommandRegistry {
 public:
  // Adds a handler. A name that is already taken keeps its first handler and this returns false.
  bool add(std::string name, CommandHandler handler) {
    return handlers_.emplace(std::move(name), std::move(handler)).second;
  }

  // The handler for `name`, or nullptr.
  const CommandHandler* find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace zaqpop
