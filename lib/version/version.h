// Release versions: exactly three numeric parts, major.minor.patch, compared part by part, the way
// the page compares them (0.3.10 is newer than 0.3.2). Pre-releases ("0.3.3-rc.1") and build
// suffixes are not versions the updater offers to players.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zaq {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  friend std::strong_ordering operator<=>(const Version&, const Version&) = default;
  friend bool operator==(const Version&, const Version&) = default;
};

// Nothing unless the text is three dot-separated decimal numbers, each without leading zeros.
std::optional<Version> parse_version(std::string_view text);

// Whether the text is a three-part version followed by a pre-release part ("0.3.3-rc.1").
bool is_pre_release(std::string_view text);

inline std::strong_ordering compare_versions(const Version& a, const Version& b) { return a <=> b; }

inline bool is_newer(const Version& candidate, const Version& running) {
  return candidate > running;
}

}  // namespace zaq
