// Picks the install layer of the platform this program is built for.
#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "updater/install.h"

namespace zaqpop::updater {

// Either branch can fail before a layer exists: Windows needs the temporary folder, the other
// branch the path of the running program. The install mode matters only on Windows.
Result<std::unique_ptr<InstallLayer>> make_platform_install_layer(
    InstallMode mode, std::shared_ptr<ProcessStarter> starter) {
#ifdef _WIN32
  // Read wide: the folder's name is kept in UTF-16 like every other path on the way.
  const wchar_t* system_root = _wgetenv(L"SystemRoot");
  // Without SystemRoot this gives C:\Windows\System32, the folder in which the Windows layer looks
  // for msiexec.exe.
  std::filesystem::path system_folder =
      std::filesystem::path(system_root ? system_root : L"C:\\Windows") / L"System32";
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

// An empty answer means no obstacle was found; otherwise the text is the reason.
std::optional<std::string> why_program_cannot_replace_itself() {
#ifdef _WIN32
  return std::nullopt;
#else
  Result<std::filesystem::path> executable = LinuxInstallLayer::running_executable();
  if (!executable) return executable.error();
  std::filesystem::path folder = executable->parent_path();
  // The folder is tested rather than the program's file, because on POSIX systems creating or
  // renaming an entry needs write access to the folder holding it.
  if (::access(folder.c_str(), W_OK) != 0) {
    return "its folder " + folder.string() + " is not writable (" + std::strerror(errno) + ")";
  }
  return std::nullopt;
#endif
}

}  // namespace zaqpop::updater
