// The Windows platform: one top-level window holding a WebView2 view. README.md lists what each
// call does.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/restart_budget.h"
#include "platform/platform.h"
#include "platform/windows/com_callback.h"
#include "platform/windows/self_test.h"
#include "platform/windows/webview2_com.h"

namespace zaqpop::windows {

class WinPlatform final : public Platform {
 public:
  WinPlatform();
  ~WinPlatform() override;

  Status init() override;
  std::string user_data_dir() override;
  std::string user_cache_dir() override;
  Status set_up_web_view(WebViewSetup setup) override;
  Status create_window(const WindowSettings& settings) override;
  void run() override;
  void quit() override;
  int exit_status() const override;
  void run_script(const std::string& window, const std::string& script) override;
  void dispatch_to_main(std::function<void()> task) override;
  void report_start_failure(const std::string& message) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK dispatcher_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT on_message(HWND window, UINT message, WPARAM w, LPARAM l);
  void run_queue();

  // The steps after the window exists, each started by the one before it.
  void on_environment(HRESULT result, webview2::Environment* environment);
  void on_controller(HRESULT result, webview2::Controller* controller);
  Status configure_view();
  void on_web_message(webview2::WebMessageReceivedArgs* args);
  void serve(webview2::WebResourceRequestedArgs* args);
  void on_process_failed(webview2::ProcessFailedArgs* args);
  // A failure after create_window answered: reported as a start-up failure from the main loop,
  // then the program ends with a failure.
  void fail_late(const std::string& reason);
  // Leaves the main loop; the program's exit status is 1.
  void end_with_failure();
  void resize_view();

  WebViewSetup setup_;
  WindowSettings settings_;
  std::string window_label_;
  HWND window_ = nullptr;
  HWND dispatcher_ = nullptr;  // message-only window that runs queued tasks
  bool com_ready_ = false;
  bool ending_ = false;  // a failure that ends the program is on its way to the player
  int exit_status_ = 0;
  ComPtr<webview2::Environment> environment_;
  ComPtr<webview2::Controller> controller_;
  ComPtr<webview2::CoreWebView> view_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  SelfTest self_test_;
  RestartBudget reloads_{3, std::chrono::minutes(1)};
};

}  // namespace zaqpop::windows
