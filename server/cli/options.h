// Command-line flags: `--name value` or `--name=value`, some repeatable, plus plain arguments.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zaqora::cli {

struct FlagSpec {
  std::string_view name;  // without the leading dashes
  bool takesValue = true;
  bool repeatable = false;
};

struct Parsed {
  std::map<std::string, std::vector<std::string>, std::less<>> flags;
  std::vector<std::string> positional;

  bool has(std::string_view name) const { return flags.contains(name); }
  std::string value(std::string_view name, std::string fallback = "") const;
  const std::vector<std::string>& values(std::string_view name) const;
};

// Fails with one line naming the unknown, repeated or incomplete flag.
Result<Parsed> parseArgs(std::span<const std::string_view> args, std::span<const FlagSpec> known);

// Whole numbers and decimals within bounds, for flag values.
std::optional<long long> parseInteger(std::string_view text, long long min, long long max);
std::optional<double> parseNumber(std::string_view text, double min, double max);

// Prints "zaqora-service: <message>" on standard error and returns `code`.
int fail(std::string_view message, int code = 1);

}  // namespace zaqora::cli
