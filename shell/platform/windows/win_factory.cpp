// The Windows build: WebView2 for the window, the shell's own handlers for the opener.
#include "platform/factory.h"
#include "platform/windows/win_launcher.h"
#include "platform/windows/win_platform.h"

namespace zaqpop {

std::unique_ptr<Platform> make_platform() { return std::make_unique<windows::WinPlatform>(); }

std::shared_ptr<Launcher> make_launcher() { return std::make_shared<windows::ShellLauncher>(); }

}  // namespace zaqpop
