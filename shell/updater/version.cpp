/*
 * Parses version text such as 1.4.0-rc.2+build5 and orders the results by Semantic Versioning
 * precedence. Parsing cuts off the build part, then the pre-release, then reads three numbers, and
 * answers nothing as soon as one part breaks a rule. Comparison relies on parsing having refused
 * leading zeros, so a Version filled in by other means must keep that rule too.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>

namespace zaqpop::updater {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Leading zeros are not allowed in version numbers, "0" itself is.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still be too large: 18446744073709551616 is one past the 64-bit range and is
  // refused, not wrapped.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    // For the last part end is npos, and substr cuts the oversized count down to what remains.
    // Empty parts are kept, so "1..2" gives three parts and the callers' checks refuse the middle
    // one.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  bool a_numeric = is_digits(a);
  bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Numeric identifiers have no leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length, character order is numeric order. Nothing is converted, so identifiers of
    // any length compare without overflow.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier sorts before an alphanumeric one.
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  // The build part goes first because it may contain a dash: 1.2.3+a-b has no pre-release. It is
  // checked but not stored, so versions differing only there compare equal.
  if (size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view core = text;
  std::string_view pre;
  // Only the first dash separates: 1.0.0-rc-1 has the pre-release "rc-1".
  if (size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
  }
  std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  Version version;
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    std::optional<std::uint64_t> value = parse_number(numbers[i]);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  if (!pre.empty()) {
    for (std::string_view part : split(pre, '.')) {
      if (!is_identifier(part)) return std::nullopt;
      // Refuses "rc.01" but accepts "0" and "01a"; compare_identifiers needs this to rank numbers
      // by length.
      if (is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
      version.pre_release.emplace_back(part);
    }
  }
  return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // A release is newer than any of its pre-releases.
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifiers(a.pre_release[i], b.pre_release[i]); order != 0) {
      return order;
    }
  }
  // With all shared identifiers equal, the longer list is newer: 1.0.0-rc comes before 1.0.0-rc.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace zaqpop::updater
