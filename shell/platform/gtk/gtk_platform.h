// The WebKitGTK 4.1 backend of the platform seam: a GtkWindow holding a WebKitWebView, the
// application's scheme served through webkit_web_context_register_uri_scheme, the bridge's
// platform half in an isolated script world posting to a script message handler with replies
// that only that world can see, and every navigation put to the application's gate.
//
// Every function GTK or WebKit calls back is guarded: nothing thrown crosses into C.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace zaqpop::gtk {

class GtkPlatform final : public Platform {
 public:
  // Called for each window after its view exists and before its first document loads.
  using WindowCreated =
      std::function<void(const std::string& label, GtkWindow* window, WebKitWebView* view)>;

  GtkPlatform();
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  Status init() override;
  std::string user_data_dir() override;
  std::string user_cache_dir() override;
  Status set_up_web_view(WebViewSetup setup) override;
  Status create_window(const WindowSettings& settings) override;
  void run() override;
  void quit() override;
  void run_script(const std::string& window, const std::string& script) override;
  void dispatch_to_main(std::function<void()> task) override;
  void report_start_failure(const std::string& message) override;

  void on_window_created(WindowCreated callback) { window_created_ = std::move(callback); }

  struct Window;
  // The last window has gone: the loop ends.
  void window_gone();

 private:
  WebViewSetup setup_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  WindowCreated window_created_;
  bool running_ = false;
  bool quit_requested_ = false;
};

}  // namespace zaqpop::gtk
