// The downloaded package: either the installer itself or a ZIP archive holding it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "updater/result.h"

namespace zaqpop::updater {

struct Installer {
  std::string name;  // the archive entry's name, or empty when the package was taken as is
  std::string bytes;
};

bool is_zip_archive(std::string_view package);

// Which archive entry is the installer; the platform's install layer decides.
using InstallerEntryTest = std::function<bool(std::string_view entry_name)>;

// Unpacks the one entry that passes `is_installer` from a ZIP package, or answers a package
// that is no archive as it is. Entry names are only compared, never used as paths.
Result<Installer> unpack_installer(std::string package, const InstallerEntryTest& is_installer);

}  // namespace zaqpop::updater
