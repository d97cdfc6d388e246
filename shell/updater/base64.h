// Standard base64 (with padding) to bytes, strictly: any character outside the alphabet, or
// missing padding, makes the whole text invalid. Line breaks and spaces are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zaqpop::updater {

std::optional<std::string> decode_base64(std::string_view text);

}  // namespace zaqpop::updater
