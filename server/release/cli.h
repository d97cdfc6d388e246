// `zaqora-service release …`: make the update-signing key, publish a signed release into the
// service's data folder, list what is published.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "minisign/sign.h"

namespace zaqora::release {

// Runs the words after `release`; answers the exit status.
int runReleaseCommand(std::span<const std::string_view> args);

// The same with its edges given: the streams, the passphrase source and the clock.
struct CliEdges {
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  std::function<Result<std::string>(const std::string& prompt, bool confirm)> passphrase;
  std::function<long long()> now;
  // scrypt's cost for a new key's passphrase; minisign's "sensitive" default unless set.
  std::optional<zaq::KdfLimits> kdf_limits;
  // The code-signing key's passphrase (or token PIN) when no file names it; `required` is false
  // for a PIN the token may not need.
  std::function<Result<std::string>(const std::string& prompt, bool required)>
      authenticode_passphrase;
};
int run_release_command(std::span<const std::string_view> args, const CliEdges& edges);

}  // namespace zaqora::release
