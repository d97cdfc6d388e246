// Finding the installed WebView2 runtime and creating its environment without Microsoft's loader
// library (which ships only in the SDK package). See README.md, "Creating the environment", for
// the design and its risk.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/result.h"
#include "platform/windows/webview2_com.h"

namespace zaqpop::windows {

struct RuntimeInstall {
  std::wstring version;  // "pv", e.g. 120.0.2210.91
  std::wstring folder;   // the folder that holds the version folders
};

// The evergreen runtime as the registry records it (per machine, its 32-bit view, per user), or
// nothing when none is installed.
std::optional<RuntimeInstall> find_installed_runtime();

// The start-up failure's reason when no runtime is installed.
inline constexpr const char* kRuntimeMissing =
    "the Microsoft Edge WebView2 runtime is missing; install it from "
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703 and start zaqpop again";

// Starts creating the environment; `handler` is called on this thread's message loop.
Status create_environment(const std::wstring& user_data_folder,
                          webview2::EnvironmentOptions* options,
                          webview2::EnvironmentCompletedHandler* handler);

}  // namespace zaqpop::windows
