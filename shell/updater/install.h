// Handing over to the new version, behind a platform seam.
//
// Windows: the installer is written to a fresh folder under the user's temporary folder and
// started in passive mode; the program then ends so the installer can replace it.
// Linux, where no installer exists: the package is the new executable. It replaces the running
// one atomically (a temporary file in the same folder, synced, made executable, renamed over
// the old file) and is started; the program then ends.
//
// Starting a process goes through a ProcessStarter, so a test can record the command line
// instead of running it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/package.h"
#include "updater/result.h"

namespace zaqpop::updater {

// Arguments in the system's own text for paths: UTF-8 bytes on Linux, UTF-16 on Windows, so a
// path under a user folder with any name reaches the started program unchanged.
using NativeString = std::filesystem::path::string_type;
using CommandLine = std::vector<NativeString>;

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts the program named by the first argument without waiting for it.
  virtual Status start(const CommandLine& command_line) = 0;
};

// posix_spawn on Linux, CreateProcessW on Windows.
std::shared_ptr<ProcessStarter> make_system_process_starter();

enum class InstallMode {
  kPassive,  // the installer shows its progress but asks nothing
};

class InstallLayer {
 public:
  virtual ~InstallLayer() = default;
  // Which entry of a ZIP package is the installer.
  virtual bool is_installer_entry(std::string_view entry_name) const = 0;
  // Puts the installer in place and starts it. Writes nothing when it fails before writing.
  virtual Status install(const Installer& installer, std::string_view version) = 0;
};

class LinuxInstallLayer final : public InstallLayer {
 public:
  LinuxInstallLayer(std::filesystem::path executable, std::shared_ptr<ProcessStarter> starter);
  // The file the running program was started from.
  static Result<std::filesystem::path> running_executable();

  bool is_installer_entry(std::string_view entry_name) const override;
  Status install(const Installer& installer, std::string_view version) override;

 private:
  std::filesystem::path executable_;
  std::shared_ptr<ProcessStarter> starter_;
};

class WindowsInstallLayer final : public InstallLayer {
 public:
  WindowsInstallLayer(std::filesystem::path temp_folder, std::filesystem::path system_folder,
                      InstallMode mode, std::shared_ptr<ProcessStarter> starter);

  bool is_installer_entry(std::string_view entry_name) const override;
  Status install(const Installer& installer, std::string_view version) override;

 private:
  std::filesystem::path temp_folder_;
  std::filesystem::path system_folder_;  // where msiexec.exe lives
  InstallMode mode_;
  std::shared_ptr<ProcessStarter> starter_;
};

// The layer of the platform this program was built for.
Result<std::unique_ptr<InstallLayer>> make_platform_install_layer(
    InstallMode mode, std::shared_ptr<ProcessStarter> starter);

// Why this program could not replace its own executable, or nothing when it can. On Linux the
// new executable is renamed into the running one's folder, so that folder must be writable
// (a copy installed by the package manager under /usr is not). On Windows the installer does
// the replacing and asks for elevation itself, so the answer is always nothing.
std::optional<std::string> why_program_cannot_replace_itself();

// One Windows command-line text from separate arguments, quoted so that the receiving program's
// standard argument parsing gives back exactly these arguments.
NativeString windows_command_line(const CommandLine& arguments);

}  // namespace zaqpop::updater
