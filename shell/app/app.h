// Start-up of the shell, in order: register the plug-ins (the updater, then the opener), build
// the application from the compiled-in configuration (identity, window, content policy,
// permissions, resource table), create the window `main` with its document, and run until it
// closes. Any failure on the way reports "zaqpop could not start" with the reason through the
// platform and ends the program with a non-zero status; no window is shown. When the loop ends,
// late answers to the page are dropped and every background command is stopped and joined
// before the program goes on to end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "core/commands.h"
#include "core/content_policy.h"
#include "core/opener.h"
#include "core/resource_table.h"
#include "platform/platform.h"

namespace zaqpop {

struct AppParts {
  const ResourceTable* table = nullptr;
  std::vector<std::span<const unsigned char>> icons;
  PublisherOrigins publisher;
  // Plug-ins that come before the opener (the updater), each adding its commands.
  std::vector<std::function<void(CommandRegistry&)>> plugins;
  std::shared_ptr<Launcher> launcher;
};

// The window `main` as this program shows it.
WindowSettings main_window_spec(std::vector<std::span<const unsigned char>> icons);

inline constexpr std::string_view kStartFailure = "zaqpop could not start";

// Runs the program; returns the exit status. Every failure before the event loop runs is
// reported through the platform as "zaqpop could not start: <reason>".
int run_app(Platform& platform, AppParts parts);

// Reports a start-up failure that happened before run_app could (making the parts, say).
void report_start_failure(Platform& platform, const std::string& reason);

}  // namespace zaqpop
