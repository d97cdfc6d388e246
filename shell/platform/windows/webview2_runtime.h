// Finding the WebView2 runtime and creating its environment without Microsoft's loader library
// (which ships only in the SDK package). See README.md, "Creating the environment", for the ways
// a runtime is found, in order, and the risk.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "core/result.h"
#include "platform/windows/webview2_com.h"

namespace zaqpop::windows {

// What the runtime's entry point is told about the runtime it belongs to.
enum class RuntimeKind : int {
  kInstalled = 0,  // the evergreen runtime, installed and updated by Microsoft's updater
  kFixed = 1,      // a Fixed Version runtime in a folder of the publisher's choosing
};

struct RuntimeInstall {
  std::wstring version;           // e.g. 120.0.2210.91; "unknown" when nothing says it
  std::filesystem::path library;  // ...\EBWebView\<architecture>\EmbeddedBrowserWebView.dll
  RuntimeKind kind = RuntimeKind::kInstalled;
  std::string found_by;           // which way found it, for the self-test and the log
};

// The runtime this program would use, found the way the public loaders find it:
//   1. the folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (a Fixed Version runtime), when set:
//      its runtime or an error naming the variable, never another runtime;
//   2. the value "EBWebView" of EdgeUpdate's ClientState key for the runtime (the 32-bit view of
//      the registry), per machine, then per user;
//   3. the values "location" and "pv" of its Clients key, per machine, then per user.
// A record whose library is not on disk is passed over. The error is kRuntimeMissing when no way
// found one.
Result<RuntimeInstall> find_runtime();

// The folder under EBWebView that holds this build's library: x64, x86 or arm64.
const wchar_t* runtime_architecture();

// The start-up failure's reason when no runtime is installed.
inline constexpr const char* kRuntimeMissing =
    "the Microsoft Edge WebView2 runtime is missing; install it from "
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703 and start zaqpop again";

// Whether Microsoft's loader library lies beside the program (a publisher may ship it there);
// when it does, it is used, and it finds the runtime itself.
bool loader_beside_program();

// Starts creating the environment. `handler` is called once, on this thread's message loop, with
// an object that answered for ICoreWebView2Environment, or with the failure; a creation that
// fails or hands back anything else is tried once more first.
Status create_environment(const std::wstring& user_data_folder,
                          webview2::EnvironmentOptions* options,
                          webview2::EnvironmentCompletedHandler* handler);

}  // namespace zaqpop::windows
