// The Linux build: WebKitGTK for the window, xdg-open and the desktop's file manager for the
// opener.
#include "platform/factory.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/linux/xdg_open.h"

namespace zaqpop {

std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::GtkPlatform>(); }

std::shared_ptr<Launcher> make_launcher() {
  return std::make_shared<linux_desktop::XdgOpenLauncher>();
}

}  // namespace zaqpop
