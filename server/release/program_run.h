// Running an outside tool (osslsigncode) from the release commands: the words go to the program
// as they are, never through a shell, so a path or an address holding spaces, quotes or `;`
// stays one argument.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zaqora::release {

struct ProgramRun {
  int status = 0;      // the exit status; 128 + the signal when one ended it
  std::string output;  // standard output and error together, as it printed them
};

// The path under which the program reads `secret`: a pipe, so the secret never touches a disk
// or a command line.
inline constexpr const char* kSecretPath = "/dev/fd/3";

// Runs `words[0]` (looked up on PATH) with the rest as its arguments and an empty standard
// input, hands it `secret` (when given) on descriptor 3, and waits for its end. An error only
// when it could not start.
Result<ProgramRun> run_program(const std::vector<std::string>& words,
                               const std::optional<std::string>& secret = std::nullopt);

}  // namespace zaqora::release
