// The Windows program's packages: the release is the installer itself, so no archive reader is
// carried. An archive is refused before anything is written or started.
#include "updater/package.h"

namespace zaqpop::updater {

Result<Installer> unpack_installer(std::string package, const InstallerEntryTest&) {
  if (is_zip_archive(package)) {
    return Failure{"the update package is an archive, and this program takes only an installer"};
  }
  return Installer{"", std::move(package)};
}

}  // namespace zaqpop::updater
