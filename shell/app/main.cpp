// zaqpop, the desktop program: one window serving the compiled-in front end.
#include <iostream>
#include <memory>

#include "app/app.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/linux/xdg_open.h"
#include "resources/embedded.h"

#ifdef ZAQPOP_WITH_UPDATER
#include "updater/plugin.h"
#endif

int main() {
  zaqpop::gtk::GtkPlatform platform;
  zaqpop::AppParts parts;
  parts.table = &zaqpop::site_table();
  for (const auto& icon : zaqpop::window_icons()) parts.icons.emplace_back(icon.data, icon.length);
  parts.publisher = zaqpop::configured_publisher();
#ifdef ZAQPOP_WITH_UPDATER
  parts.plugins.emplace_back(
      [](zaqpop::CommandRegistry& registry) { zaqpop::updater::register_plugin(registry); });
#endif
  parts.launcher = std::make_shared<zaqpop::linux_desktop::XdgOpenLauncher>();
  return zaqpop::run_app(platform, std::move(parts), std::cerr);
}
