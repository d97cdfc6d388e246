// The seam between the portable shell and a window system with an embedded web view. A
// backend (WebKitGTK here, WebView2 on Windows) implements this and nothing else; everything
// above it is plain C++.
//
// Threading: every member is called on the main thread except dispatch_to_main, which any
// thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/navigation.h"
#include "core/resource_server.h"
#include "core/result.h"

namespace zaqpop {

// Answers a request on the application's scheme; `url` is the whole address requested.
using SchemeHandler = std::function<SchemeResponse(std::string_view url)>;

// Receives what a window's page posted to the bridge. `page_url` is the address of the document
// that posted (as that document's own bridge half reports it, never the view's current address,
// which changes as soon as a navigation starts); the platform passes on only posts from the main
// frame. `reply` settles the page's call and may be called later, on the main thread.
using BridgeReceiver =
    std::function<void(const std::string& window, std::string_view page_url,
                       std::string_view message, std::function<void(const CommandResult&)> reply)>;

// Whether a navigation of a window's view may go ahead (see core/navigation.h for the rule);
// anything else the answer implies (opening the address outside) is the receiver's business.
using NavigationGate = std::function<bool(const NavigationRequest& request)>;

struct Rgb {
  std::uint8_t r, g, b;
};

struct WindowSettings {
  std::string label;
  std::string title;
  int width = 0;  // client area, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centred = true;
  bool resizable = true;
  bool decorated = true;
  Rgb background{0, 0, 0};
  bool zoom_hotkeys = false;
  bool drag_and_drop = true;
  std::vector<std::span<const unsigned char>> icons;  // PNG images, any sizes
  std::string url;                                    // first document
};

struct WebViewSetup {
  std::string data_directory;  // persistent storage (local storage, caches of the view)
  std::string cache_directory;
  std::string scheme;  // the application's own scheme
  std::string origin;  // the local origin on it, e.g. "zaqpop://zaqpop.localhost"
  SchemeHandler serve;
  // The page half of the bridge (core/bridge_script.h), placed into every top-level document of
  // the origin before its own scripts. The platform adds its own half beside it, which carries
  // the page half's calls to `receive` and the answers back.
  std::string document_start_script;
  BridgeReceiver receive;
  NavigationGate navigate;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the window system (e.g. opens the display).
  virtual Status init() = 0;
  // The per-user folders for application data and caches (XDG data and cache homes on Linux).
  virtual std::string user_data_dir() = 0;
  virtual std::string user_cache_dir() = 0;
  // Prepares the web view layer: storage, scheme, injected script, bridge handler.
  virtual Status set_up_web_view(WebViewSetup setup) = 0;
  // Creates and shows a window and loads its first document.
  virtual Status create_window(const WindowSettings& settings) = 0;
  // Runs the event loop until the last window closes or quit() is called.
  virtual void run() = 0;
  virtual void quit() = 0;
  // The program's exit status once run() has returned: 0, or non-zero when the window system's
  // side failed for good and the player was told (WebView2's browser process gone, say).
  virtual int exit_status() const { return 0; }
  // Runs `script` in the top document of a window's page (no answer).
  virtual void run_script(const std::string& window, const std::string& script) = 0;
  // Queues `task` for the main thread. Thread-safe.
  virtual void dispatch_to_main(std::function<void()> task) = 0;
  // Tells the player that the program could not start (standard error here, a message box
  // where a program has no console). May be called before init() or after it failed.
  virtual void report_start_failure(const std::string& message) = 0;
};

}  // namespace zaqpop
