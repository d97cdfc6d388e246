// zaqpop-update-shell: the zaqpop program with its updater pointed at a test's publisher. It is
// the shipped program's parts with these differences, all for the desktop update test:
//   - the updater's endpoint, public key and trusted certificate authority come from the
//     command line instead of the build configuration;
//   - every updater command that fails prints "command <name> failed: <message>" on standard
//     output, so the test can wait for a refusal instead of guessing how long it takes;
//   - a line "close" on standard input closes the window as the player would.
// The shipped executable has no such inputs.
//   zaqpop-update-shell <endpoint> <public key, base64> <authority certificate file>
#include <cstdio>
#include <iostream>

#include "app/product.h"
#include "core/step_log.h"
#include "platform/gtk/gtk_platform.h"
#include "updater/plugin.h"
#include "support/crash_trace.h"

namespace {

GtkWindow* g_window = nullptr;

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
  gchar* line = nullptr;
  if ((condition & G_IO_IN) != 0 &&
      g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
    if (line != nullptr && g_str_has_prefix(line, "close") && g_window != nullptr) {
      gtk_window_close(g_window);
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
  }
  return G_SOURCE_REMOVE;  // input closed
}

}  // namespace

int main(int argc, char** argv) {
  zaq::testing::install_crash_trace();
  zaqpop::log_process_end();
  if (argc != 4) {
    std::cerr << "usage: zaqpop-update-shell <endpoint> <public key> <ca.pem>\n";
    return 2;
  }
  zaqpop::updater::UpdaterSettings settings = zaqpop::updater::compiled_settings();
  settings.endpoint = argv[1];
  settings.public_key = argv[2];
  zaqpop::updater::Updater::Edges edges;
  edges.https.ca_bundle_path = argv[3];
  auto updater = std::make_shared<zaqpop::updater::Updater>(settings, edges);

  zaqpop::AppParts parts = zaqpop::product_parts();
  parts.plugins.clear();
  parts.plugins.emplace_back([updater](zaqpop::CommandRegistry& registry) {
    zaqpop::CommandRegistry own;
    zaqpop::updater::register_plugin(own, updater);
    for (std::string_view name :
         {zaqpop::command::kUpdaterCheck, zaqpop::command::kUpdaterDownload,
          zaqpop::command::kUpdaterInstall, zaqpop::command::kUpdaterDownloadAndInstall,
          zaqpop::command::kUpdaterRelease}) {
      const zaqpop::CommandHandler* handler = own.find(name);
      if (handler == nullptr) continue;
      registry.add(std::string(name), [handler = *handler, name = std::string(name)](
                                          const zaqpop::Json& args,
                                          const zaqpop::CommandContext& context,
                                          zaqpop::Completion done) {
        handler(args, context, [done, name](zaqpop::CommandResult result) {
          if (!result.ok) {
            std::printf("command %s failed: %s\n", name.c_str(), result.error.c_str());
            std::fflush(stdout);
          }
          done(std::move(result));
        });
      });
    }
  });
  zaqpop::gtk::GtkPlatform platform;
  platform.on_window_created(
      [](const std::string&, GtkWindow* window, WebKitWebView* view) {
        // What the page writes to its console lands in the program's log beside the steps.
        webkit_settings_set_enable_write_console_messages_to_stdout(
            webkit_web_view_get_settings(view), TRUE);
        g_window = window;
        g_signal_connect(window, "destroy",
                         G_CALLBACK(+[](GtkWidget*, gpointer) { g_window = nullptr; }), nullptr);
      });
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  g_io_channel_unref(input);
  int status = zaqpop::run_app(platform, std::move(parts));
  zaqpop::log_step("exit: status " + std::to_string(status));
  return status;
}
