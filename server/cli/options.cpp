/*
 * Splits a command line into flags and plain arguments, and turns flag text into bounded numbers.
 * parseArgs keeps a list of values per flag name, which value and values read back.
 */
#include "cli/options.h"

#include <charconv>
#include <cstdio>
#include <iostream>

namespace zaqora::cli {

std::string Parsed::value(std::string_view name, std::string fallback) const {
  const auto found = flags.find(name);
  return found == flags.end() || found->second.empty() ? fallback : found->second.back();
}

const std::vector<std::string>& Parsed::values(std::string_view name) const {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<std::string> none;
  const auto found = flags.find(name);
  return found == flags.end() ? none : found->second;
}

Result<Parsed> parseArgs(std::span<const std::string_view> args, std::span<const FlagSpec> known) {
  Parsed out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto arg = args[i];
    // A lone "--" and single-dash words such as "-x" count as plain arguments.
    if (arg.substr(0, 2) != "--" || arg == "--") {
      out.positional.emplace_back(arg);
      continue;
    }
    auto name = arg.substr(2);
    std::optional<std::string_view> inlineValue;
    // Splits at the first '=', so "--database=a=b" has the value "a=b".
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const FlagSpec* known_flag = nullptr;
    for (const auto& s : known) {
      if (s.name == name) known_flag = &s;
    }
    if (!known_flag) return Error{"unknown option --" + std::string(name) + " (see --help)"};
    auto& slot = out.flags[std::string(name)];
    // A flag without a value stores one empty string, so a second --help is caught here too.
    if (!slot.empty() && !known_flag->repeatable) {
      return Error{"--" + std::string(name) + " is given more than once"};
    }
    if (!known_flag->takesValue) {
      if (inlineValue) return Error{"--" + std::string(name) + " takes no value"};
      slot.emplace_back();
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) return Error{"--" + std::string(name) + " needs a value"};
      // Takes the next argument whatever it looks like, even one with leading dashes.
      inlineValue = args[++i];
    }
    slot.emplace_back(*inlineValue);
  }
  return out;
}

std::optional<long long> parseInteger(std::string_view text, long long min, long long max) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use; the end test therefore refuses "7d".
  if (ec != std::errc() || end != text.data() + text.size() || n < min || n > max) {
    return std::nullopt;
  }
  return n;
}

std::optional<double> parseNumber(std::string_view text, double min, double max) {
  double n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Negated as a whole so that NaN, which fails every comparison, is refused.
  if (ec != std::errc() || end != text.data() + text.size() || !(n >= min && n <= max)) {
    return std::nullopt;
  }
  return n;
}

int fail(std::string_view message, int code) {
  std::cerr << "zaqora-service: " << message << std::endl;
  return code;
}

}  // namespace zaqora::cli
