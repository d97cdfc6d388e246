// The secret key's passphrase: ZAQORA_RELEASE_PASSPHRASE when set (for scripted releases),
// else asked on the terminal with echo off. Never printed, never written anywhere.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace zaqora::release {

// `confirm` asks a second time and requires the same text (when making a key).
Result<std::string> read_passphrase(const std::string& prompt, bool confirm);

}  // namespace zaqora::release
