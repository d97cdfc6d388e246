// Starting a child program with its output captured, for the desktop tests and the benchmark.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zaqpop::desktop {

struct Outcome {
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string errors;              // standard error
  bool timed_out = false;

  bool has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool has_prefix(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  std::string all() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text + "--- stderr ---\n" + errors;
  }
};

// Called for each line of standard output as it arrives.
using LineWatcher = std::function<void(pid_t child, const std::string& line)>;

// Runs `program` with `args`; `environment` entries "NAME=value" replace or add variables and
// "NAME=" removes one. Collects the output until the program ends or `limit` passes (then it
// is killed and the outcome says so).
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment,
            std::chrono::seconds limit = std::chrono::seconds(120), LineWatcher watch = {});

}  // namespace zaqpop::desktop
