/*
 * Turns text into a three-part version, and recognises a pre-release by parsing what stands before
 * the first dash. parse_version cuts the text at its dots and gives each piece to parse_number, so
 * one bad piece rejects the whole text.
 */
#include "version/version.h"

#include <algorithm>
#include <charconv>

namespace zaq {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  // Leading zeros are not allowed in version numbers, "0" itself is.
  if (!digits || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits comes back as an error here, so it is refused and never wraps.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    std::optional<std::uint64_t> value = parse_number(text.substr(0, dot));
    if (!value) return std::nullopt;
    *fields[i] = *value;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return version;
}

bool is_pre_release(std::string_view text) {
  std::size_t dash = text.find('-');
  return dash != std::string_view::npos && dash + 1 < text.size() &&
         parse_version(text.substr(0, dash)).has_value();
}

}  // namespace zaq
