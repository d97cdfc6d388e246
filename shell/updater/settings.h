// The updater's settings. The program carries one set compiled in from the build
// configuration (the publisher's service host, the update-signing public key); tests make
// their own with a loopback endpoint and a key made for the test.
#pragma once

#include <string>

#include "updater/install.h"

namespace zaqpop::updater {

struct UpdaterSettings {
  std::string endpoint;    // HTTPS address of the release manifest, used unchanged
  std::string public_key;  // base64 of a minisign public-key file (152 characters)
  InstallMode install_mode = InstallMode::kPassive;
  std::string current_version;  // the running version, e.g. "0.3.2"
  std::string platform_key;     // the release manifest's platform entry, e.g. "windows-x86_64"
};

// The settings this program was built with.
UpdaterSettings compiled_settings();

// "<os>-<arch>" of this build: "windows-x86_64" on 64-bit Windows, "linux-x86_64" here.
std::string this_platform_key();

}  // namespace zaqpop::updater
