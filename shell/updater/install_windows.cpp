// The Windows install layer: the installer goes to a fresh folder under the user's temporary
// folder and is started in passive mode. Plain C++ apart from the process starter, so it also
// builds and runs (with a recording starter) where Windows is absent.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>

#include "updater/install.h"

namespace zaqpop::updater {
namespace {

enum class InstallerKind { kExecutable, kMsi };

// Fixed ASCII text (switches, quoting characters) in the system's path text.
NativeString native_text(std::string_view ascii) {
  return NativeString(ascii.begin(), ascii.end());
}

// A path for a message: UTF-8 on every system (a plain string() could lose or refuse characters
// outside the local code page on Windows).
std::string utf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != suffix[i]) return false;
  }
  return true;
}

// By the archive entry's name, or for a bare package by its first bytes: "MZ" starts a
// Windows program, the compound-file signature an MSI database.
std::optional<InstallerKind> installer_kind(const Installer& installer) {
  if (ends_with_ignoring_case(installer.name, ".exe")) return InstallerKind::kExecutable;
  if (ends_with_ignoring_case(installer.name, ".msi")) return InstallerKind::kMsi;
  if (!installer.name.empty()) return std::nullopt;
  if (installer.bytes.starts_with("MZ")) return InstallerKind::kExecutable;
  if (installer.bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return InstallerKind::kMsi;
  return std::nullopt;
}

Result<std::filesystem::path> make_fresh_folder(const std::filesystem::path& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    std::filesystem::path folder = parent / ("zaqpop-update-" + std::string(suffix));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder;
    if (error) return Failure{"could not make a folder for the installer: " + error.message()};
  }
  return Failure{"could not make a folder for the installer"};
}

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Failure{"could not write the installer to " + utf8(path)};
  return success();
}

}  // namespace

WindowsInstallLayer::WindowsInstallLayer(std::filesystem::path temp_folder,
                                         std::filesystem::path system_folder, InstallMode mode,
                                         std::shared_ptr<ProcessStarter> starter)
    : temp_folder_(std::move(temp_folder)),
      system_folder_(std::move(system_folder)),
      mode_(mode),
      starter_(std::move(starter)) {}

bool WindowsInstallLayer::is_installer_entry(std::string_view entry_name) const {
  return ends_with_ignoring_case(entry_name, ".exe") || ends_with_ignoring_case(entry_name, ".msi");
}

Status WindowsInstallLayer::install(const Installer& installer, std::string_view version) {
  std::optional<InstallerKind> kind = installer_kind(installer);
  if (!kind) return Failure{"the update package is not a Windows installer"};
  if (!starter_) return Failure{"no way to start the installer"};

  Result<std::filesystem::path> folder = make_fresh_folder(temp_folder_);
  if (!folder) return folder.failure();
  bool msi = *kind == InstallerKind::kMsi;
  std::filesystem::path file =
      folder.value() / ("zaqpop-" + std::string(version) + "-setup" + (msi ? ".msi" : ".exe"));

  CommandLine command_line;
  switch (mode_) {
    case InstallMode::kPassive:
      // The game's own installer takes /P for passive and /R to start the game when done;
      // an MSI package goes through the system's msiexec.
      if (msi) {
        command_line = {(system_folder_ / "msiexec.exe").native(), native_text("/i"), file.native(),
                        native_text("/passive")};
      } else {
        command_line = {file.native(), native_text("/P"), native_text("/R")};
      }
      break;
  }

  Status written = write_file(file, installer.bytes);
  Status started = written ? starter_->start(command_line) : written;
  if (!started) {
    std::error_code ignored;
    std::filesystem::remove_all(folder.value(), ignored);
    if (!written) return written;
    return Failure{"could not start the installer: " + started.error()};
  }
  return success();
}

NativeString windows_command_line(const CommandLine& arguments) {
  using Char = NativeString::value_type;
  static const NativeString kNeedsQuotes = native_text(" \t\n\v\"");
  NativeString line;
  for (const NativeString& argument : arguments) {
    if (!line.empty()) line += Char(' ');
    if (!argument.empty() && argument.find_first_of(kNeedsQuotes) == NativeString::npos) {
      line += argument;
      continue;
    }
    // Backslashes are literal except before a quote, where each must be doubled; the same
    // holds for those before the closing quote.
    line += Char('"');
    size_t backslashes = 0;
    for (Char c : argument) {
      if (c == Char('\\')) {
        ++backslashes;
        continue;
      }
      if (c == Char('"')) {
        line.append(backslashes * 2 + 1, Char('\\'));
      } else {
        line.append(backslashes, Char('\\'));
      }
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, Char('\\'));
    line += Char('"');
  }
  return line;
}

}  // namespace zaqpop::updater
