#include "platform/gtk/gtk_platform.h"

#include <libsoup/soup.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/restart_budget.h"
#include "core/step_log.h"

namespace zaqpop::gtk {

struct GtkPlatform::Window {
  GtkPlatform* platform = nullptr;
  std::string label;
  GtkWidget* window = nullptr;  // owned by GTK as a toplevel; cleared when destroyed
  GtkWidget* view = nullptr;    // child of window
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<WebKitSettings> settings;
  std::string url;  // the page it opened with, loaded again should the page's process go
  RestartBudget reloads{3, std::chrono::minutes(1)};

  void receive(std::string_view page_url, std::string_view message,
               std::function<void(const CommandResult&)> reply) const {
    platform->setup_.receive(label, page_url, message, std::move(reply));
  }
};

namespace {

// The isolated script world of the bridge's platform half; the page's own scripts never see it
// nor the message handler registered in it.
constexpr const char* kBridgeWorld = "zaqpop-bridge";
constexpr const char* kBridgeHandler = "zaqpop";

// The platform half of the bridge (see core/bridge_script.h): forwards the page half's calls with
// the address of the document they came from and hands the answers back.
constexpr const char* kBridgePlatformHalf = R"JS((() => {
  'use strict';
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zaqpop;
  if (!port) return;
  const reason = (error) => (error && typeof error.message === 'string' ? error.message : String(error));
  document.addEventListener('zaqpop:call', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let id = null;
    try {
      id = JSON.parse(text).id;
    } catch {}
    const answer = (record) => document.dispatchEvent(
      new CustomEvent('zaqpop:answer', { detail: JSON.stringify(Object.assign({ id }, record)) }));
    port.postMessage(JSON.stringify({ page: location.href, call: text })).then(
      (value) => answer({ ok: true, value }),
      (error) => answer({ ok: false, error: reason(error) }));
  });
})();
)JS";

// Runs a callback body from GTK or WebKit; whatever it throws is reported, never passed on.
template <class Body>
void guarded(const char* where, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zaqpop: %s failed: %s\n", where, error.what());
  } catch (...) {
    std::fprintf(stderr, "zaqpop: %s failed\n", where);
  }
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

void serve_request_unguarded(WebKitURISchemeRequest* request, WebViewSetup* setup) {
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  SchemeResponse answer = setup->serve(uri != nullptr ? uri : "");

  const gsize length = answer.body.size();
  gpointer copy = g_memdup2(answer.body.data(), length);
  auto bytes = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>(g_bytes_new_take(copy, length),
                                                                 g_bytes_unref);
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), answer.status,
                                        reason_phrase(answer.status));
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  bool answered = false;
  guarded("serving a resource", [&] {
    serve_request_unguarded(request, static_cast<WebViewSetup*>(data));
    answered = true;
  });
  if (!answered) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "cannot serve the resource");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

// The reply handle and the value context stay alive until the command answers. Both belong to
// the main thread; the bridge lets go of replies there. Only while the program is closing can a
// late answer be dropped on a worker, and then the handles are left to the ending process rather
// than torn down beside the view's own thread.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* given, JSCContext* values)
      : reply(webkit_script_message_reply_ref(given)), context(retain(values)) {}
  ~PendingReply() {
    if (std::this_thread::get_id() != owner) {
      (void)context.release();
      return;
    }
    webkit_script_message_reply_unref(reply);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  std::thread::id owner = std::this_thread::get_id();
};

void answer(const PendingReply& pending, const CommandResult& result) {
  if (result.ok) {
    std::string json = result.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto value = adopt(jsc_value_new_string(pending.context.get(), json.c_str()));
    webkit_script_message_reply_return_value(pending.reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, result.error.c_str());
  }
}

// A post of the platform half: {"page": <address of the posting document>, "call": <text>}.
void receive_bridge_message(GtkPlatform::Window* window, JSCValue* value,
                            const std::shared_ptr<PendingReply>& pending) {
  if (window->view == nullptr || !jsc_value_is_string(value)) {
    return answer(*pending, CommandResult::Failure("malformed bridge message"));
  }
  GCharPtr text(jsc_value_to_string(value));
  nlohmann::json post = nlohmann::json::parse(text.get(), nullptr, false);
  if (!post.is_object() || !post["page"].is_string() || !post["call"].is_string()) {
    return answer(*pending, CommandResult::Failure("malformed bridge message"));
  }
  window->receive(post["page"].get<std::string>(), post["call"].get<std::string>(),
                  [pending](const CommandResult& result) { answer(*pending, result); });
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  bool handled = false;
  guarded("a bridge message", [&] {
    receive_bridge_message(static_cast<GtkPlatform::Window*>(data), value, pending);
    handled = true;
  });
  if (!handled) answer(*pending, CommandResult::Failure("the shell could not take the call"));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the default handling
  }
  bool allowed = false;
  guarded("a navigation", [&] {
    auto* setup = static_cast<WebViewSetup*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    NavigationRequest request;
    request.url = uri != nullptr ? uri : "";
    request.link_click =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    allowed = setup->navigate && setup->navigate(request);
  });
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

// Only top-level documents of the application's own scheme get the script; an outside page the
// window might show never sees the bridge (and the bridge refuses it anyway).
// `world` null: the page's own world.
std::unique_ptr<WebKitUserScript, UserScriptUnref> adopt_user_script(const std::string& source,
                                                                     const std::string& origin,
                                                                     const char* world) {
  const std::string pattern = origin + "/*";
  const gchar* allowed[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr)
          : webkit_user_script_new_for_world(
                source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allowed, nullptr);
  return std::unique_ptr<WebKitUserScript, UserScriptUnref>(script);
}

void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  // Zoom hotkeys and gestures are off: the game sizes itself to the window.
  guarded("keeping the zoom", [&] {
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
  });
}

// The first document's load, for the program's log: a page that never finishes loading never
// asks for an update either.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) log_step("window: page loaded");
}

// The page's process can go on its own (WebKit's process now and then crashes, notably on
// software rendering). The window would then sit on a dead page: no game, no update check, and
// nothing but closing it. The page is loaded again instead, from what it has stored, a few times
// within a minute at most.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  log_step(reason == WEBKIT_WEB_PROCESS_CRASHED ? "window: the page's process crashed"
           : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
               ? "window: the page's process ran out of memory"
               : "window: the page's process ended");
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  guarded("loading the page again", [&] {
    auto* window = static_cast<GtkPlatform::Window*>(data);
    if (window->view == nullptr || !reload_after_page_process_ended(window->reloads)) return;
    webkit_web_view_load_uri(view, window->url.c_str());
  });
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  guarded("closing a window", [&] {
    auto* gone = static_cast<GtkPlatform::Window*>(data);
    log_step("window: " + gone->label + " closed");
    gone->window = nullptr;
    gone->view = nullptr;
    gone->platform->window_gone();
  });
}

std::string css_colour(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

GObjectPtr<GdkPixbuf> pixbuf_from_png(std::span<const unsigned char> png) {
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  GError* raw_error = nullptr;
  bool loaded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw_error) &&
                gdk_pixbuf_loader_close(loader.get(), &raw_error);
  GErrorPtr error(raw_error);
  if (!loaded) return nullptr;
  return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

GtkPlatform::GtkPlatform() = default;

GtkPlatform::~GtkPlatform() {
  for (auto& [label, window] : windows_) {
    if (window->window != nullptr) gtk_widget_destroy(window->window);
  }
  log_step("exit: windows and web views let go");
}

Status GtkPlatform::init() {
  g_set_prgname("zaqpop");
  if (!gtk_init_check(nullptr, nullptr)) {
    return Error{"cannot open the display"};
  }
  return Ok{};
}

std::string GtkPlatform::user_data_dir() { return g_get_user_data_dir(); }
std::string GtkPlatform::user_cache_dir() { return g_get_user_cache_dir(); }

Status GtkPlatform::set_up_web_view(WebViewSetup setup) {
  setup_ = std::move(setup);
  if (g_mkdir_with_parents(setup_.data_directory.c_str(), 0700) != 0) {
    return Error{"cannot create the data folder " + setup_.data_directory};
  }
  data_manager_ = adopt(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", setup_.data_directory.c_str(),
      "base-cache-directory", setup_.cache_directory.c_str(), nullptr)));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  if (!context_) return Error{"cannot create the web view context"};

  // The scheme behaves like a secure, CORS-capable web origin (so module scripts load and the
  // page gets the secure-context APIs such as the clipboard) while its address is not https.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, setup_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, setup_.scheme.c_str());
  webkit_web_context_register_uri_scheme(context_.get(), setup_.scheme.c_str(), serve_request,
                                         &setup_, nullptr);
  return Ok{};
}

Status GtkPlatform::create_window(const WindowSettings& settings) {
  if (!context_) return Error{"the web view is not set up"};
  if (windows_.count(settings.label) != 0) return Error{"a window named " + settings.label + " exists"};

  auto window = std::make_unique<Window>();
  window->platform = this;
  window->label = settings.label;
  window->url = settings.url;

  window->content = adopt(webkit_user_content_manager_new());
  auto page_half = adopt_user_script(setup_.document_start_script, setup_.origin, nullptr);
  auto platform_half = adopt_user_script(kBridgePlatformHalf, setup_.origin, kBridgeWorld);
  webkit_user_content_manager_add_script(window->content.get(), page_half.get());
  webkit_user_content_manager_add_script(window->content.get(), platform_half.get());
  g_signal_connect(window->content.get(),
                   (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(on_bridge_message), window.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          window->content.get(), kBridgeHandler, kBridgeWorld)) {
    return Error{"cannot register the bridge handler"};
  }

  window->settings = adopt(webkit_settings_new());
  webkit_settings_set_media_playback_requires_user_gesture(window->settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(window->settings.get(), FALSE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                            "user-content-manager", window->content.get(),
                                            "settings", window->settings.get(), nullptr));
  const GdkRGBA background{settings.background.r / 255.0, settings.background.g / 255.0,
                           settings.background.b / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &setup_);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   window.get());
  if (!settings.zoom_hotkeys) {
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  }
  // The view's own minimum keeps the client area at least this large, with or without a
  // window manager honouring the hints below.
  gtk_widget_set_size_request(view, settings.min_width, settings.min_height);
  if (!settings.drag_and_drop) gtk_drag_dest_unset(view);

  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(toplevel), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(toplevel), settings.width, settings.height);
  GdkGeometry limits{};
  limits.min_width = settings.min_width;
  limits.min_height = settings.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(toplevel), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(toplevel), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(toplevel), settings.decorated);
  if (settings.centred) gtk_window_set_position(GTK_WINDOW(toplevel), GTK_WIN_POS_CENTER);

  // The window's own colour shows until the view paints.
  auto css = adopt(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + css_colour(settings.background) + "; }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(toplevel),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GList* icons = nullptr;
  std::vector<GObjectPtr<GdkPixbuf>> pixbufs;
  for (auto png : settings.icons) {
    if (auto pixbuf = pixbuf_from_png(png)) {
      icons = g_list_append(icons, pixbuf.get());
      pixbufs.push_back(std::move(pixbuf));
    }
  }
  if (icons != nullptr) gtk_window_set_icon_list(GTK_WINDOW(toplevel), icons);
  g_list_free(icons);

  gtk_container_add(GTK_CONTAINER(toplevel), view);
  window->window = toplevel;
  window->view = view;
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_window_destroyed), window.get());

  Window* created = window.get();
  windows_.emplace(settings.label, std::move(window));
  if (window_created_) window_created_(settings.label, GTK_WINDOW(toplevel), WEBKIT_WEB_VIEW(view));

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(created->view), settings.url.c_str());
  gtk_widget_show_all(toplevel);
  gtk_window_present(GTK_WINDOW(toplevel));
  gtk_widget_grab_focus(view);
  return Ok{};
}

void GtkPlatform::run() {
  if (quit_requested_) {
    log_step("exit: the event loop is not entered: an end was asked for before");
    return;
  }
  running_ = true;
  log_step("window: event loop entered");
  gtk_main();
  running_ = false;
}

void GtkPlatform::quit() {
  log_step(running_ ? "exit: event loop asked to end" : "exit: end asked for outside the event loop");
  quit_requested_ = true;
  if (running_) gtk_main_quit();
}

void GtkPlatform::run_script(const std::string& window, const std::string& script) {
  auto found = windows_.find(window);
  if (found == windows_.end() || found->second->view == nullptr) return;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(found->second->view), script.c_str(), -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkPlatform::window_gone() {
  for (auto& [label, other] : windows_) {
    if (other->window != nullptr) return;
  }
  quit();
}

void GtkPlatform::report_start_failure(const std::string& message) {
  std::cerr << message << std::endl;
}

void GtkPlatform::dispatch_to_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));  // owned by the idle source
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        guarded("a task on the main thread", [data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zaqpop::gtk
