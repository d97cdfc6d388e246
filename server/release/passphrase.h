// The secret key's passphrase: ZAQORA_RELEASE_PASSPHRASE when set (for scripted releases),
// else asked on the terminal with echo off. Never printed, never written anywhere. The
// code-signing key's is read the same way from its own variable.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace zaqora::release {

// `confirm` asks a second time and requires the same text (when making a key).
Result<std::string> read_passphrase(const std::string& prompt, bool confirm);

// The same from another environment variable (the code-signing key's passphrase comes from
// ZAQORA_AUTHENTICODE_PASSPHRASE).
Result<std::string> read_secret(const char* variable, const std::string& prompt, bool confirm);

}  // namespace zaqora::release
