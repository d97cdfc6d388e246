// Semantic versions (major.minor.patch, optional pre-release and build parts) and their order:
// 0.3.10 is newer than 0.3.2, and 1.0.0-rc.1 comes before 1.0.0.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zaqpop::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
};

// Nothing when the text is not a semantic version. Build metadata ("+...") is accepted and
// ignored, as it does not take part in the order.
std::optional<Version> parse_version(std::string_view text);

std::strong_ordering compare_versions(const Version& a, const Version& b);

inline bool is_newer(const Version& candidate, const Version& running) {
  return compare_versions(candidate, running) == std::strong_ordering::greater;
}

}  // namespace zaqpop::updater
