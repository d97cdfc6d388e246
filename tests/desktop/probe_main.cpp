// zaqpop-probe: the zaqpop program with a test hook, used by the desktop tests and the start-up
// benchmark. It is built from exactly the program's parts (table, policy, permissions, plug-ins,
// window); only these things differ:
//   - the updater asks a loopback address where nothing answers (the test publisher's), so the
//     page's update check a few seconds after start never reaches an outside host;
//   - addresses the opener accepts are printed as "opened <address>" instead of being handed to
//     the system, so tests see what would have been opened without starting a browser, and the
//     page hears of each through `window.__probeOpened(address)` when it has set one;
//   - the script file named on the command line runs in every top-level document once it has
//     loaded, with a `probe` object to report back on standard output:
//       probe.print(text)          prints "page: <text>"
//       probe.resize(width, height) asks for a new client size
//       probe.window(width, height) resolves after printing "window <width> <height> <x> <y> <screen width>
//                                  <screen height> <icons> <title>" for the client area, once the
//                                  window is mapped and its view allocated at that size (or after
//                                  a minute, whatever it is then)
//       probe.until(test, what)    resolves once test() holds; after a minute it rejects
//       probe.quit(status)         closes the window (the view shuts down cleanly) and ends the
//                                  program with that exit status
// The shipped executable has none of this.
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>

#include "app/product.h"
#include "platform/gtk/gtk_platform.h"
#include "support/crash_trace.h"
#ifdef ZAQPOP_PROBE_UPDATE_ENDPOINT
#include "updater/plugin.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_started = Clock::now();
int g_status = 0;
std::mutex g_output;

void say(const std::string& line) {
  std::lock_guard lock(g_output);
  std::cout << line << std::endl;
}

class PrintingLauncher final : public zaqpop::Launcher {
 public:
  explicit PrintingLauncher(zaqpop::Platform& platform) : platform_(platform) {}
  zaqpop::Status open(const std::string& target) override {
    say("opened " + target);
    const std::string script = "window.__probeOpened && window.__probeOpened(" +
                               nlohmann::json(target).dump() + ");";
    platform_.dispatch_to_main([this, script] { platform_.run_script("main", script); });
    return zaqpop::Ok{};
  }
  zaqpop::Status reveal(const std::filesystem::path& item) override {
    say("revealed " + item.string());
    return zaqpop::Ok{};
  }

 private:
  zaqpop::Platform& platform_;
};

const char* kProbePrelude = R"JS(
const probe = {
  send(message) { window.webkit.messageHandlers.probe.postMessage(JSON.stringify(message)); },
  print(text) { probe.send({ op: 'print', text: String(text) }); },
  resize(width, height) { probe.send({ op: 'resize', width, height }); },
  // Resolves once the report is out.
  window(width = 0, height = 0) {
    return new Promise((resolve) => {
      window.__probeWindowDone = resolve;
      probe.send({ op: 'window', width, height });
    });
  },
  async until(test, what) {
    const deadline = Date.now() + 60000;
    while (!test()) {
      if (Date.now() > deadline) throw new Error(`waited a minute for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  },
  quit(status = 0) { probe.send({ op: 'quit', status }); },
  sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); },
  // Runs `body`; a throw prints the error and ends the program with status 3.
  run(body) {
    Promise.resolve().then(body).catch((error) => {
      probe.print('error: ' + (error && error.stack ? error.stack : String(error)));
      probe.quit(3);
    });
  },
};
)JS";

struct ProbeWindow {
  zaqpop::gtk::GtkPlatform* platform;
  GtkWindow* window;
  WebKitWebView* view;
};

int icon_count(GtkWindow* window) {
  GList* icons = gtk_window_get_icon_list(window);
  int count = static_cast<int>(g_list_length(icons));
  g_list_free(icons);
  return count;
}

struct WindowWait {
  ProbeWindow* probe;
  int width;
  int height;
  Clock::time_point deadline;
};

void say_window(ProbeWindow* probe) {
  int x = 0;
  int y = 0;
  gtk_window_get_position(probe->window, &x, &y);
  GdkScreen* screen = gtk_window_get_screen(probe->window);
  GdkRectangle area{};
  gdk_monitor_get_geometry(
      gdk_display_get_monitor_at_window(gdk_screen_get_display(screen),
                                        gtk_widget_get_window(GTK_WIDGET(probe->window))),
      &area);
  say("window " + std::to_string(gtk_widget_get_allocated_width(GTK_WIDGET(probe->view))) + " " +
      std::to_string(gtk_widget_get_allocated_height(GTK_WIDGET(probe->view))) + " " +
      std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(area.width) + " " +
      std::to_string(area.height) + " " + std::to_string(icon_count(probe->window)) + " " +
      gtk_window_get_title(probe->window));
  webkit_web_view_evaluate_javascript(probe->view,
                                      "window.__probeWindowDone && window.__probeWindowDone();",
                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean report_window_when_ready(gpointer data) {
  auto* wait = static_cast<WindowWait*>(data);
  ProbeWindow* probe = wait->probe;
  if (probe->window == nullptr) {
    delete wait;
    return G_SOURCE_REMOVE;
  }
  const bool ready =
      gtk_widget_get_mapped(GTK_WIDGET(probe->window)) &&
      (wait->width == 0 || gtk_widget_get_allocated_width(GTK_WIDGET(probe->view)) == wait->width) &&
      (wait->height == 0 ||
       gtk_widget_get_allocated_height(GTK_WIDGET(probe->view)) == wait->height);
  if (!ready && Clock::now() < wait->deadline) return G_SOURCE_CONTINUE;
  say_window(probe);
  delete wait;
  return G_SOURCE_REMOVE;
}

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* probe = static_cast<ProbeWindow*>(data);
  zaqpop::gtk::GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  auto message = nlohmann::json::parse(text.get(), nullptr, false);
  if (!message.is_object()) return say("probe: unreadable message");
  const std::string op = message.value("op", "");
  if (op == "print") {
    say("page: " + message.value("text", ""));
  } else if (op == "resize") {
    gtk_window_resize(probe->window, message.value("width", 0), message.value("height", 0));
  } else if (op == "window") {
    auto* wait = new WindowWait{probe, message.value("width", 0), message.value("height", 0),
                                Clock::now() + std::chrono::minutes(1)};
    g_timeout_add(20, report_window_when_ready, wait);
  } else if (op == "quit") {
    g_status = message.value("status", 0);
    say("elapsed-ms " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           Clock::now() - g_started)
                                           .count()));
    // Closing the window takes the view down the way the player's close would, so what the
    // page stored is written out; the last window gone ends the loop.
    if (probe->window != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(probe->window));
    } else {
      probe->platform->quit();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  zaq::testing::install_crash_trace();
  if (argc != 2) {
    std::cerr << "usage: zaqpop-probe <script.js>\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "zaqpop-probe: cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string script =
      std::string(kProbePrelude) + std::string(std::istreambuf_iterator<char>(file), {});

  zaqpop::gtk::GtkPlatform platform;
  ProbeWindow probe{&platform, nullptr, nullptr};
  platform.on_window_created([&](const std::string&, GtkWindow* window, WebKitWebView* view) {
    probe.window = window;
    probe.view = view;
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       static_cast<ProbeWindow*>(data)->window = nullptr;
                     }),
                     &probe);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_probe_message),
                     &probe);
    webkit_user_content_manager_register_script_message_handler(content, "probe");
  });

  zaqpop::AppParts parts = zaqpop::product_parts();
  parts.launcher = std::make_shared<PrintingLauncher>(platform);
#ifdef ZAQPOP_PROBE_UPDATE_ENDPOINT
  parts.plugins.clear();
  parts.plugins.emplace_back([](zaqpop::CommandRegistry& registry) {
    zaqpop::updater::UpdaterSettings settings = zaqpop::updater::compiled_settings();
    settings.endpoint = ZAQPOP_PROBE_UPDATE_ENDPOINT;
    zaqpop::updater::register_plugin(registry,
                                     std::make_shared<zaqpop::updater::Updater>(settings));
  });
#endif
  int status = zaqpop::run_app(platform, std::move(parts));
  return status != 0 ? status : g_status;
}
