// Standard base64 with padding, the form minisign files and release manifests use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zaq {

// Bytes to base64 text, padded, on one line.
std::string encode_base64(std::string_view bytes);

// Base64 text to bytes, strictly: any character outside the alphabet, or missing padding,
// makes the whole text invalid. Line breaks and spaces are skipped.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace zaq
