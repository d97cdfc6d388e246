/*
 * Runs a top-level window with a WebView2 page inside it, and the message loop both depend on.
 * init readies COM and a hidden window for queued tasks, set_up_web_view stores the program's
 * hooks, and create_window shows the window and starts a chain of completion handlers:
 * environment, controller, then configure_view, which installs the hooks before it navigates. From
 * then on requests, navigations and messages from the page reach the stored hooks, and answers go
 * back as scripts run in the page. The chain advances only while messages are pumped, so its later
 * failures are reported through the task queue.
 */
#include "platform/windows/win_platform.h"

#include <windows.h>
// After windows.h, which they need.
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/identity.h"
#include "core/local_origin.h"
#include "core/step_log.h"
#include "platform/windows/resource.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide.h"

namespace zaqpop::windows {
namespace {

constexpr wchar_t kWindowClass[] = L"zaqpop.window";
constexpr wchar_t kDispatcherClass[] = L"zaqpop.dispatcher";
// WM_APP begins the range Windows leaves to applications, so this number collides with no system
// message.
constexpr UINT kRunQueue = WM_APP + 1;

// Per-monitor DPI awareness (v2) where the system knows it; the manifest asks for the same, this
// covers a start where the manifest was not read.
void become_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  // user32 is already loaded, so a handle that adds no reference is enough. The function is looked
  // up at run time because linking to it would keep the program from starting on a Windows that
  // lacks it.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set_context = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set_context) set_context(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)));
}

// The window's own DPI where the system can tell it, else the screen's, else 96, so that callers
// get a non-zero value to scale by.
UINT dpi_of(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  auto get_dpi = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = get_dpi ? get_dpi(window) : 0;
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  return dpi ? dpi : 96;
}

// The outer size of a window whose client area is `width` × `height` logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi, DWORD style) {
  // MulDiv multiplies in 64 bits and rounds: 800 logical pixels at 144 dpi become 800 × 144 / 96 =
  // 1200. AdjustWindowRectEx then grows the rectangle outwards, so left and top may turn negative
  // and only the differences give the size.
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), 96), MulDiv(height, static_cast<int>(dpi), 96)};
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Creates the folder when it does not exist yet. A failure shows to the caller only as an empty
// string.
std::string known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path) {
    out = utf8(path);
  }
  // The buffer has to be freed whether or not the call succeeded; freeing null does nothing.
  CoTaskMemFree(path);
  return out;
}

// Takes over a string allocated with COM's task allocator: copies it as UTF-8, then frees it, so
// the caller must not touch the pointer again. Null gives an empty string, which lets callers pass
// on the result of a getter without testing it.
std::string take_text(LPWSTR text) {
  std::string out = text ? utf8(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Internal Server Error";
  }
}

// The platform half of the bridge (see core/bridge_script.h): only in the main frame of a document
// of the local origin, it forwards the page half's calls with the document's address. Answers
// come back as scripts the platform runs in the page.
std::string platform_half(const std::string& origin) {
  // The origin is written as a JSON string, which is also a JavaScript string literal, so a quote
  // in it cannot end the comparison early. Of the posted object on_web_message reads `call`; it
  // takes the document's address from the runtime, not from `page`.
  return "(() => {\n"
         "  'use strict';\n"
         "  const view = window.chrome && window.chrome.webview;\n"
         "  if (!view || window.top !== window || location.origin !== " +
         nlohmann::json(origin).dump() +
         ") return;\n"
         "  document.addEventListener('zaqpop:call', (event) => {\n"
         "    const text = event.detail;\n"
         "    if (typeof text !== 'string') return;\n"
         "    view.postMessage({ page: location.href, call: text });\n"
         "  });\n"
         "})();\n";
}

// The page half goes only into documents of the local origin's main frame.
std::string page_half(const std::string& origin, const std::string& script) {
  // The script stands on lines of its own, so a line comment at its end cannot swallow the closing
  // brace.
  return "if (window.top === window && location.origin === " + nlohmann::json(origin).dump() +
         ") {\n" + script + "\n}\n";
}

// Serialises in layers: the value becomes JSON text inside `detail`, `detail` becomes JSON text,
// and that text becomes a JavaScript string literal. With id 7 and the value true, the event's
// detail is the string {"id":7,"ok":true,"value":"true"}, so the page has to parse the value a
// second time.
std::string answer_script(const nlohmann::json& id, const CommandResult& result) {
  nlohmann::json detail = {{"id", id}, {"ok", result.ok}};
  if (result.ok) {
    // Invalid UTF-8 is replaced with U+FFFD. The default handler would throw instead, and the page
    // would wait for an answer that never comes.
    detail["value"] = result.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    detail["error"] = result.error;
  }
  std::string text = detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "document.dispatchEvent(new CustomEvent('zaqpop:answer', { detail: " +
         nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         " }));";
}

// Lets a call name the interface and the handler's argument types while the lambda's type, which
// cannot be written out, is deduced. The caller owns the reference it gets and releases it after
// handing the handler on.
template <class Interface, class... Args, class Body>
Interface* callback(const GUID& iid, Body body) {
  return Callback<Interface, Args...>::make(iid, std::move(body));
}

// The prefix, eight digits and the terminator take 11 of the 16 bytes. E_FAIL comes out as
// 0x80004005.
std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

WinPlatform::WinPlatform() = default;

// Interfaces are released in the reverse of the order they were obtained, and before
// CoUninitialize, because COM objects must not be used once the thread has left COM. com_ready_ is
// set only after a successful start, which keeps the two COM calls paired.
WinPlatform::~WinPlatform() {
  view_ = {};
  controller_ = {};
  environment_ = {};
  if (dispatcher_) DestroyWindow(dispatcher_);
  if (com_ready_) CoUninitialize();
}

Status WinPlatform::init() {
  self_test_.step("start: " + std::string(identity::kProductName) + " " +
                  std::string(identity::kVersion));
  // Has to come before the first window is made; the process's DPI awareness cannot be changed
  // after that.
  become_dpi_aware();
  // WebView2 needs its thread to be a single-threaded apartment that pumps messages. S_FALSE, for
  // a thread already initialised this way, passes the check below and must be balanced by
  // CoUninitialize too.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return Error{"COM could not be started (" + hresult_text(com) + ")"};
  com_ready_ = true;

  // Which common-controls library the manifest brought in: version 6 lives in the side-by-side
  // store, the old one in the system folder.
  if (HMODULE controls = LoadLibraryW(L"comctl32.dll")) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(controls, path, MAX_PATH);
    self_test_.step("common controls: " + utf8(std::wstring(path, length)));
  }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW dispatcher{};
  dispatcher.cbSize = sizeof dispatcher;
  dispatcher.lpfnWndProc = dispatcher_procedure;
  dispatcher.hInstance = instance;
  dispatcher.lpszClassName = kDispatcherClass;
  if (!RegisterClassExW(&dispatcher)) return Error{"the task window class could not be registered"};
  // HWND_MESSAGE makes a message-only window that is never shown. Posting to a window rather than
  // to the thread matters: a modal loop, such as a message box's, still dispatches window
  // messages, while thread messages would be lost in it. `this` comes back in WM_NCCREATE.
  dispatcher_ = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, this);
  if (!dispatcher_) return Error{"the task window could not be made"};

  // Microsoft's loader library, when it lies beside the program, finds the runtime itself.
  Result<RuntimeInstall> runtime = find_runtime();
  // Finding no runtime is not a failure while the loader library is there, since
  // create_environment then leaves the search to it.
  if (!runtime) {
    if (loader_beside_program()) {
      self_test_.step("webview2 runtime: left to WebView2Loader.dll");
      return Ok{};
    }
    // The error text is compared to tell an absent runtime from one that was named but cannot be
    // used. Only the self-test's wording depends on it; the caller gets the error itself.
    self_test_.step(runtime.error() == kRuntimeMissing ? "webview2 runtime: missing"
                                                       : "webview2 runtime: not usable");
    return Error{runtime.error()};
  }
  self_test_.step("webview2 runtime: " + utf8(runtime->version) + " (" + runtime->found_by +
                  ": " + utf8(runtime->library.wstring()) + ")");
  return Ok{};
}

// Roaming data may follow the user to another machine, while the cache below stays on this one.
// Either is empty when Windows gives no folder.
std::string WinPlatform::user_data_dir() { return known_folder(FOLDERID_RoamingAppData); }
std::string WinPlatform::user_cache_dir() { return known_folder(FOLDERID_LocalAppData); }

// Only stores the setup, since there is no view yet. It must be called before create_window, which
// reads the data directory from it; the origin, scripts and functions are used later by the
// handlers.
Status WinPlatform::set_up_web_view(WebViewSetup setup) {
  setup_ = std::move(setup);
  return Ok{};
}

// Success means that the window is up and the environment has been asked for, not that a page
// exists. What goes wrong after this returns reaches the user through fail_late.
Status WinPlatform::create_window(const WindowSettings& settings) {
  // Stored before the window is made, because on_message reads the minimum size while the window
  // is being sized below. The colour, zoom setting and address are read later still, from
  // WebView2's handlers.
  settings_ = settings;
  window_label_ = settings.label;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // GetSystemMetrics gives 0 when it fails; the usual sizes of 32 and 16 stand in.
  const int large = GetSystemMetrics(SM_CXICON) > 0 ? GetSystemMetrics(SM_CXICON) : 32;
  const int small = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_ZAQPOP),
                                                     IMAGE_ICON, large, large, LR_DEFAULTCOLOR));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_ZAQPOP),
                                                       IMAGE_ICON, small, small, LR_DEFAULTCOLOR));
  // Paints the client area in the page's colour until the web view covers it. Once the class is
  // registered the system owns the brush and frees it with the class.
  window_class.hbrBackground =
      CreateSolidBrush(RGB(settings.background.r, settings.background.g, settings.background.b));
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class)) return Error{"the window class could not be registered"};

  DWORD style = WS_OVERLAPPEDWINDOW;
  std::wstring title = wide(settings.title);
  // Made hidden, at a default place and size, because the DPI depends on the monitor the window
  // lands on. It gets its real size and place below and is shown only then.
  window_ = CreateWindowExW(0, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (!window_) return Error{"the window could not be made (error " + std::to_string(GetLastError()) + ")"};

  // Client size at the monitor's DPI, centred on that monitor's work area.
  UINT dpi = dpi_of(window_);
  // From here on sizes are physical pixels and include the frame and title bar.
  SIZE size = outer_size(settings.width, settings.height, dpi, style);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // In a work area 1920 wide, a window 1220 wide starts (1920 - 1220) / 2 = 350 from its left
  // edge. When the window is larger than the area the difference is negative, and the maximum with
  // 0 keeps the top left corner, and so the title bar, on the screen.
  int left = area.left + std::max(0L, ((area.right - area.left) - size.cx) / 2);
  int top = area.top + std::max(0L, ((area.bottom - area.top) - size.cy) / 2);
  SetWindowPos(window_, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  self_test_.step("window: " + std::to_string(settings.width) + " x " +
                  std::to_string(settings.height) + " at " + std::to_string(dpi) + " dpi");

  // The directory is UTF-8. A path made from a plain std::string would be read in the system's
  // code page, which garbles names outside it; u8string says what the bytes are. make_preferred
  // turns forward slashes into backslashes.
  std::wstring data = std::filesystem::path(std::u8string(
                                                setup_.data_directory.begin(),
                                                setup_.data_directory.end()))
                          .make_preferred()
                          .wstring();
  // The handlers made in this class that call back into it capture a bare `this`, so the object
  // has to outlive them.
  auto* handler = callback<webview2::EnvironmentCompletedHandler, HRESULT, webview2::Environment*>(
      webview2::kIidEnvironmentCompletedHandler,
      [this](HRESULT result, webview2::Environment* environment) {
        on_environment(result, environment);
        return S_OK;
      });
  Status started = create_environment(data, nullptr, handler);
  // Drops this function's own reference. By COM's rules, whoever still has to call the handler
  // holds one of its own.
  handler->Release();
  return started;
}

void WinPlatform::on_environment(HRESULT result, webview2::Environment* environment) {
  if (FAILED(result) || !environment) {
    return fail_late("the WebView2 environment could not be created (" + hresult_text(result) +
                     ")");
  }
  // The pointer is only lent for the length of this call; the added reference is what keeps the
  // environment alive in environment_, which serve needs for each response.
  environment->AddRef();
  environment_ = ComPtr<webview2::Environment>(environment);
  LPWSTR version = nullptr;
  environment_->get_BrowserVersionString(&version);
  self_test_.step("environment: browser " + take_text(version));
  auto* handler = callback<webview2::ControllerCompletedHandler, HRESULT, webview2::Controller*>(
      webview2::kIidControllerCompletedHandler,
      [this](HRESULT done, webview2::Controller* controller) {
        on_controller(done, controller);
        return S_OK;
      });
  HRESULT asked = environment_->CreateCoreWebView2Controller(window_, handler);
  handler->Release();
  // Catches a request refused at once. A creation that fails later arrives in on_controller
  // instead, and fail_late ignores a second report.
  if (FAILED(asked)) fail_late("the web view could not be made (" + hresult_text(asked) + ")");
}

void WinPlatform::on_controller(HRESULT result, webview2::Controller* controller) {
  if (FAILED(result) || !controller) {
    return fail_late("the web view could not be made (" + hresult_text(result) + ")");
  }
  controller->AddRef();
  // The controller places, shows and closes the view inside the window; view_ is the page itself,
  // with its scripts and events. Both are needed from here on.
  controller_ = ComPtr<webview2::Controller>(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    return fail_late("the web view has no page");
  }
  if (Status configured = configure_view(); !configured) fail_late(configured.error());
}

// The order matters: navigation comes last, because a document that began loading earlier could
// miss the bridge scripts, the local origin's answers or the navigation gate. The first checked
// step that fails ends the set-up, and on_controller passes its reason to fail_late.
Status WinPlatform::configure_view() {
  auto check = [](HRESULT result, const char* what) -> Status {
    if (FAILED(result)) return Error{std::string(what) + " failed (" + hresult_text(result) + ")"};
    return Ok{};
  };
  // The page's colour behind everything until the first paint.
  if (auto coloured = controller_.as<webview2::Controller2>(webview2::kIidController2)) {
    const Rgb& colour = settings_.background;
    coloured->put_DefaultBackgroundColor(webview2::Color{255, colour.r, colour.g, colour.b});
  }
  // Size messages that came before the controller existed were ignored by resize_view, so the view
  // has to be given its bounds now.
  resize_view();
  controller_->put_IsVisible(TRUE);

  ComPtr<webview2::Settings> view_settings;
  if (Status got = check(view_->get_Settings(view_settings.put()), "reading the view's settings");
      !got) {
    return got;
  }
  view_settings->put_IsZoomControlEnabled(settings_.zoom_hotkeys ? TRUE : FALSE);
  // With web messages off, the bridge's postMessage would not reach on_web_message and calls from
  // the page would go unanswered. Host objects stay off because the bridge does not use them.
  view_settings->put_IsWebMessageEnabled(TRUE);
  view_settings->put_AreHostObjectsAllowed(FALSE);
  if (auto newer = view_settings.as<webview2::Settings3>(webview2::kIidSettings3)) {
    newer->put_AreBrowserAcceleratorKeysEnabled(TRUE);
  }

  // One handler serves both scripts. It drops the id it is given, which would be needed only to
  // remove a script again.
  auto* added = callback<webview2::AddScriptCompletedHandler, HRESULT, LPCWSTR>(
      webview2::kIidAddScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
  std::wstring page = wide(page_half(setup_.origin, setup_.document_start_script));
  std::wstring platform = wide(platform_half(setup_.origin));
  // A script added this way runs in each new document before the document's own scripts, in frames
  // and on other sites too. That is why both halves begin by testing the frame and the origin.
  HRESULT scripts = view_->AddScriptToExecuteOnDocumentCreated(page.c_str(), added);
  if (SUCCEEDED(scripts)) scripts = view_->AddScriptToExecuteOnDocumentCreated(platform.c_str(), added);
  added->Release();
  if (Status ok = check(scripts, "placing the bridge"); !ok) return ok;

  // Overwritten by each registration below. A token serves only to remove a handler, and these
  // stay for the life of the view.
  webview2::EventToken token{};
  std::wstring filter = wide(setup_.origin + "/*");
  if (Status ok = check(view_->AddWebResourceRequestedFilter(filter.c_str(),
                                                             webview2::kWebResourceContextAll),
                        "hooking the local origin");
      !ok) {
    return ok;
  }
  auto* resources =
      callback<webview2::WebResourceRequestedHandler, webview2::CoreWebView*,
               webview2::WebResourceRequestedArgs*>(
          webview2::kIidWebResourceRequestedHandler,
          [this](webview2::CoreWebView*, webview2::WebResourceRequestedArgs* args) {
            serve(args);
            return S_OK;
          });
  HRESULT hooked = view_->add_WebResourceRequested(resources, &token);
  resources->Release();
  if (Status ok = check(hooked, "hooking resource requests"); !ok) return ok;

  auto* navigation = callback<webview2::NavigationStartingHandler, webview2::CoreWebView*,
                              webview2::NavigationStartingArgs*>(
      webview2::kIidNavigationStartingHandler,
      [this](webview2::CoreWebView*, webview2::NavigationStartingArgs* args) {
        LPWSTR uri = nullptr;
        BOOL user = FALSE;
        args->get_Uri(&uri);
        args->get_IsUserInitiated(&user);
        std::string url = take_text(uri);
        // With no gate set the navigation is cancelled. The event is also raised for the program's
        // own Navigate calls, so the gate has to let the start address through or the window stays
        // empty. The last field is false here and true for a new window.
        bool allowed = setup_.navigate && setup_.navigate(NavigationRequest{url, user != FALSE, false});
        if (!allowed) args->put_Cancel(TRUE);
        return S_OK;
      });
  hooked = view_->add_NavigationStarting(navigation, &token);
  // Frames go through the same gate.
  if (SUCCEEDED(hooked)) hooked = view_->add_FrameNavigationStarting(navigation, &token);
  // Released only after both registrations, as the same handler object serves the main frame and
  // the frames.
  navigation->Release();
  if (Status ok = check(hooked, "hooking navigations"); !ok) return ok;

  auto* windows = callback<webview2::NewWindowRequestedHandler, webview2::CoreWebView*,
                           webview2::NewWindowRequestedArgs*>(
      webview2::kIidNewWindowRequestedHandler,
      [this](webview2::CoreWebView*, webview2::NewWindowRequestedArgs* args) {
        LPWSTR uri = nullptr;
        BOOL user = FALSE;
        args->get_Uri(&uri);
        args->get_IsUserInitiated(&user);
        std::string url = take_text(uri);
        // Handled with no new view: no window opens, whatever the gate does with the address.
        args->put_Handled(TRUE);
        // The gate still hears of the address, but its answer is not used here, unlike in the
        // navigation handler.
        if (setup_.navigate) setup_.navigate(NavigationRequest{url, user != FALSE, true});
        return S_OK;
      });
  hooked = view_->add_NewWindowRequested(windows, &token);
  windows->Release();
  if (Status ok = check(hooked, "hooking new windows"); !ok) return ok;

  auto* messages = callback<webview2::WebMessageReceivedHandler, webview2::CoreWebView*,
                            webview2::WebMessageReceivedArgs*>(
      webview2::kIidWebMessageReceivedHandler,
      [this](webview2::CoreWebView*, webview2::WebMessageReceivedArgs* args) {
        on_web_message(args);
        return S_OK;
      });
  hooked = view_->add_WebMessageReceived(messages, &token);
  messages->Release();
  if (Status ok = check(hooked, "hooking the bridge"); !ok) return ok;

  auto* failures = callback<webview2::ProcessFailedHandler, webview2::CoreWebView*,
                            webview2::ProcessFailedArgs*>(
      webview2::kIidProcessFailedHandler,
      [this](webview2::CoreWebView*, webview2::ProcessFailedArgs* args) {
        on_process_failed(args);
        return S_OK;
      });
  hooked = view_->add_ProcessFailed(failures, &token);
  failures->Release();
  if (Status ok = check(hooked, "watching the page's process"); !ok) return ok;

  // Only a self-test needs to know when a load ends: the bridge script can run only once there is
  // a document, and the `selfTest` message it waits for is handled in on_web_message.
  if (self_test_.active()) {
    auto* completed = callback<webview2::NavigationCompletedHandler, webview2::CoreWebView*,
                               webview2::NavigationCompletedArgs*>(
        webview2::kIidNavigationCompletedHandler,
        [this](webview2::CoreWebView*, webview2::NavigationCompletedArgs* args) {
          BOOL success = FALSE;
          int status = 0;
          args->get_IsSuccess(&success);
          args->get_WebErrorStatus(&status);
          if (!success) self_test_.fail("document: not loaded (web error " + std::to_string(status) + ")");
          LPWSTR source = nullptr;
          view_->get_Source(&source);
          self_test_.step("document: loaded " + take_text(source));
          run_script(window_label_, self_test_bridge_script());
          return S_OK;
        });
    view_->add_NavigationCompleted(completed, &token);
    completed->Release();
  }

  std::wstring url = wide(settings_.url);
  // Navigate only starts the load. Success means it was accepted; a load that fails afterwards
  // does not show in this status.
  return check(view_->Navigate(url.c_str()), "loading the index document");
}

// Answers one request from the program's own table. Each return before put_Response leaves the
// request unanswered here, and WebView2 then handles it as it would any other.
void WinPlatform::serve(webview2::WebResourceRequestedArgs* args) {
  ComPtr<webview2::WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return;
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  std::string url = take_text(uri);
  if (!local_origin::contains(url) || !setup_.serve) return;  // not answered from the table
  SchemeResponse answer = setup_.serve(url);

  // WebView2 takes the headers as one block of lines. The type comes from its own field, so an
  // entry of that name among the others, in whatever letter case, is skipped rather than sent
  // twice.
  std::string headers = "Content-Type: " + answer.content_type + "\r\n";
  for (const auto& [name, value] : answer.headers) {
    if (_stricmp(name.c_str(), "Content-Type") == 0) continue;
    headers += name + ": " + value + "\r\n";
  }
  // The stream copies the bytes, so `answer` may go when this returns even if WebView2 reads the
  // body later.
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                      static_cast<UINT>(answer.body.size()));
  if (!stream) return;
  ComPtr<webview2::WebResourceResponse> response;
  std::wstring wide_headers = wide(headers);
  std::wstring reason = wide(reason_phrase(answer.status));
  HRESULT made = environment_->CreateWebResourceResponse(stream, answer.status, reason.c_str(),
                                                         wide_headers.c_str(), response.put());
  // Released whether or not the response was made; a response that was made holds the stream by
  // its own reference.
  stream->Release();
  if (SUCCEEDED(made) && response) args->put_Response(response.get());
}

void WinPlatform::on_web_message(webview2::WebMessageReceivedArgs* args) {
  // Only documents of the local origin speak to the program: a frame of another site, or the
  // view after it went somewhere else, is not heard. The source is the runtime's word for the
  // document that posted, unlike anything in the message itself.
  LPWSTR source_text = nullptr;
  if (FAILED(args->get_Source(&source_text))) return;
  std::string source = take_text(source_text);
  if (!local_origin::contains(source)) {
    // Cut to 200 bytes because an address can be of nearly any length, a data address above all,
    // and would fill the log.
    log_step("window: a message from " + source.substr(0, 200) +
             " was ignored: it is not from the local origin");
    return;
  }
  LPWSTR json = nullptr;
  if (FAILED(args->get_WebMessageAsJson(&json))) return;
  // The last argument turns a parse error into a discarded value instead of an exception. Such a
  // value is not an object, so the next line drops the message.
  nlohmann::json message = nlohmann::json::parse(take_text(json), nullptr, false);
  if (!message.is_object()) return;

  if (self_test_.active() && message.contains("selfTest")) {
    std::string outcome = message["selfTest"].is_string() ? message["selfTest"].get<std::string>() : "";
    if (outcome != "answered") self_test_.fail("bridge: " + outcome);
    self_test_.step("bridge: round trip answered");
    self_test_.pass();
  }

  auto call = message.find("call");
  if (call == message.end() || !call->is_string()) return;
  // The text is parsed here only to learn the id, which lets the page match the answer to its
  // call. A call that cannot be parsed is still passed on as it came, and its answer carries a
  // null id.
  nlohmann::json id = nullptr;
  nlohmann::json parsed = nlohmann::json::parse(call->get<std::string>(), nullptr, false);
  if (parsed.is_object() && parsed.contains("id")) id = parsed["id"];
  if (!setup_.receive) return;
  std::string label = window_label_;
  // The answer may come after this handler has returned, so the callback keeps its own copies of
  // the label and id. It ends in run_script, which touches the view, so it has to be called on the
  // main thread.
  setup_.receive(label, source, call->get<std::string>(),
                 [this, label, id](const CommandResult& result) {
                   run_script(label, answer_script(id, result));
                 });
}

// The page's process can end on its own, or hang; the window would then sit on a dead page, with
// no game and no update check. The page is loaded again from what it has stored, a few times
// within a minute at most, whichever of the two it was. When the browser process itself has
// gone, WebView2 has closed the view for good (only a new environment makes another): the player
// is told, and the program ends with a failure. The message box waits for the main loop: no
// modal window may run inside a WebView2 handler.
void WinPlatform::on_process_failed(webview2::ProcessFailedArgs* args) {
  int kind = -1;
  if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return;
  if (kind == webview2::kRenderProcessExited || kind == webview2::kRenderProcessUnresponsive) {
    log_step(kind == webview2::kRenderProcessExited ? "window: the page's process crashed"
                                                    : "window: the page stopped answering");
    if (!view_ || !reload_after_page_process_ended(reloads_)) return;
    // Goes to the start address, not to wherever the page had got to.
    std::wstring url = wide(settings_.url);
    view_->Navigate(url.c_str());
  } else if (kind == webview2::kBrowserProcessExited) {
    // The flag is shared with fail_late: whichever comes first shows its message, and later
    // failures add no second box.
    if (ending_) return;
    ending_ = true;
    log_step("window: the web view's browser process ended; the program ends");
    dispatch_to_main([this] {
      std::wstring text = wide(std::string(identity::kProductName) +
                               " has to close: its web view stopped working.");
      std::wstring title = wide(identity::kProductName);
      MessageBoxW(window_, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
      end_with_failure();
    });
  }
  // Any other kind (a frame's or a helper's process) leaves the page itself running.
}

// Does nothing until both exist, because size messages arrive before the controller does, and
// nothing again after WM_DESTROY has cleared them.
void WinPlatform::resize_view() {
  if (!controller_ || !window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

// Reached from WebView2's completion handlers: the message box is shown from the main loop once
// the handler has returned.
void WinPlatform::fail_late(const std::string& reason) {
  if (ending_) return;
  ending_ = true;
  log_step("window: start-up failed: " + reason);
  // The reason is copied into the task, since the caller's string may be gone by the time the task
  // runs.
  dispatch_to_main([this, reason] {
    report_start_failure(std::string("zaqpop could not start: ") + reason);
    end_with_failure();
  });
}

void WinPlatform::end_with_failure() {
  // run drops the code that WM_QUIT carries, so this member is what exit_status reports. quit and
  // WM_DESTROY leave it alone, so a failure stays a failure however the loop ends.
  exit_status_ = 1;
  PostQuitMessage(1);
}

void WinPlatform::run() {
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop on
  // both, where a plain truth test would spin on -1. The null window takes in messages for all
  // windows of this thread, the hidden one included.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int WinPlatform::exit_status() const { return exit_status_; }

void WinPlatform::quit() { PostQuitMessage(0); }

// A script for another label, or one that comes before the view exists or after it closed, is
// dropped without a word. The script's result is ignored too. Call it on the main thread, the only
// one WebView2 lets use the view.
void WinPlatform::run_script(const std::string& window, const std::string& script) {
  if (window != window_label_ || !view_) return;
  std::wstring text = wide(script);
  auto* done = callback<webview2::ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      webview2::kIidExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
  view_->ExecuteScript(text.c_str(), done);
  done->Release();
}

// The task is queued before the message is posted, so run_queue finds it when the message arrives.
// Even when called on the main thread it only queues: the task runs later, from the message loop,
// which is what fail_late relies on to get out of a WebView2 handler first.
void WinPlatform::dispatch_to_main(std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  if (dispatcher_) PostMessageW(dispatcher_, kRunQueue, 0, 0);
}

// One message empties the whole queue: of three tasks posted close together, the first message may
// run all three, and the other two then find nothing to do.
void WinPlatform::run_queue() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) return;
      // Taken out under the lock but run outside it, since a task may itself call
      // dispatch_to_main, which locks the same mutex. Removing it first also matters when a task
      // shows a message box: the box pumps messages, run_queue can be entered again, and the
      // running task must not be found a second time.
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // An exception must not leave a window procedure, where it would have to pass through the
    // system's code. Caught here, it also leaves the remaining tasks to run.
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "zaqpop: a main-thread task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "zaqpop: a main-thread task failed\n");
    }
  }
}

void WinPlatform::report_start_failure(const std::string& message) {
  if (self_test_.active()) {
    self_test_.step("start-up: " + message);
    self_test_.fail("start-up");
  }
  std::wstring text = wide(message);
  std::wstring title = wide(identity::kProductName);
  // Blocks until the box is closed. With a null window_, as after a failed create_window, the box
  // simply has no owner.
  MessageBoxW(window_, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

LRESULT CALLBACK WinPlatform::dispatcher_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The pointer given to CreateWindowExW arrives here and is stored with the window, which is how
  // a static procedure finds its object. The message still goes on to DefWindowProcW, whose result
  // lets the creation proceed.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WinPlatform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunQueue && self) {
    self->run_queue();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

LRESULT CALLBACK WinPlatform::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WinPlatform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // WM_GETMINMAXINFO comes even before WM_NCCREATE, so the first messages find no object yet and
  // get the default handling.
  if (!self) return DefWindowProcW(window, message, w, l);
  return self->on_message(window, message, w, l);
}

LRESULT WinPlatform::on_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The smallest client area, in logical pixels scaled to this monitor.
      SIZE least = outer_size(settings_.min_width, settings_.min_height, dpi_of(window),
                              static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
      // Windows expects an outer size here, frame and title bar included. At 144 dpi a minimum
      // width of 400 means 600 pixels of client area plus the frame.
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      limits->ptMinTrackSize.x = least.cx;
      limits->ptMinTrackSize.y = least.cy;
      return 0;
    }
    case WM_DPICHANGED: {
      // The system proposes a rectangle already scaled to the new DPI. Taking it as it is keeps a
      // window dragged between monitors from jumping back and forth, and the resize brings a
      // WM_SIZE that refits the view.
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      resize_view();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      // The view cannot see its parent move, and it needs the new position to place pop-ups such
      // as drop-down lists. Unlike the cases above, this one goes on to the default handling.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_DESTROY:
      // Closed while the parent window still exists. The pointers are then cleared, so a late
      // run_script or resize_view returns early instead of using a closed view.
      if (controller_) controller_->Close();
      view_ = {};
      controller_ = {};
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace zaqpop::windows
