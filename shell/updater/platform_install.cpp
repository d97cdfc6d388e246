// Picks the install layer of the platform this program is built for.
#include <cstdlib>

#include "updater/install.h"

namespace zaqpop::updater {

Result<std::unique_ptr<InstallLayer>> make_platform_install_layer(
    InstallMode mode, std::shared_ptr<ProcessStarter> starter) {
#ifdef _WIN32
  const char* system_root = std::getenv("SystemRoot");
  std::filesystem::path system_folder =
      std::filesystem::path(system_root ? system_root : "C:\\Windows") / "System32";
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return Failure{"the temporary folder is unknown: " + error.message()};
  return std::unique_ptr<InstallLayer>(
      std::make_unique<WindowsInstallLayer>(temp, system_folder, mode, std::move(starter)));
#else
  (void)mode;
  Result<std::filesystem::path> executable = LinuxInstallLayer::running_executable();
  if (!executable) return executable.failure();
  return std::unique_ptr<InstallLayer>(
      std::make_unique<LinuxInstallLayer>(executable.value(), std::move(starter)));
#endif
}

}  // namespace zaqpop::updater
