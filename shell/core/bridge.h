// The native end of the page's bridge: takes a message the page posted, checks it, runs the
// command's handler on the application's worker pool and answers on the main thread.
//
// A message is the JSON text {"cmd": <command name>, "args": <object>}. The call is refused
// when the command is not granted to the calling window, when the page making it is not on the
// local origin (a window that navigated to an outside site gets no native commands), or when no
// plug-in provides the command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "core/permissions.h"

namespace zaqpop {

class Bridge {
 public:
  using Task = std::function<void()>;
  // Queues a task for the main thread; callable from any thread.
  using MainDispatch = std::function<void(Task)>;
  // Runs a task on some thread other than the main one; false when it was not taken (the
  // program is closing).
  using Background = std::function<bool(Task)>;
  // Delivers a channel message to a window's page; called on the main thread.
  using ChannelSender =
      std::function<void(const std::string& window, std::uint64_t channel, const Json& message)>;
  // Settles the page's call; called on the main thread, and every copy of it is let go there
  // too, so it may hold objects of the view that belong to that thread.
  using Reply = std::function<void(const CommandResult&)>;

  struct Hooks {
    MainDispatch to_main;
    Background in_background;
    ChannelSender send_to_channel;
    // Ends the program; called on the main thread, after the answer of the command that asked.
    Task request_exit;
    // Raised when the program is closing; handed to every command.
    std::stop_token stop;
  };

  Bridge(const CommandRegistry& registry, Permissions permissions, Hooks hooks)
      : registry_(registry), permissions_(std::move(permissions)), hooks_(std::move(hooks)) {}

  // Called on the main thread. `page_url` is the address the calling window shows.
  void receive(const std::string& window, std::string_view page_url, std::string_view message,
               Reply reply) const;

 private:
  const CommandRegistry& registry_;
  Permissions permissions_;
  Hooks hooks_;
};

}  // namespace zaqpop
