/*
 * Starts a command line as a separate process through posix_spawn and returns without waiting for
 * it. Success therefore means only that the process was started, not that it finished well.
 */
#include <spawn.h>

#include <cstring>

#include "updater/install.h"

extern char** environ;

namespace zaqpop::updater {
namespace {

// Ties the destroy call to scope, so both returns after the spawn clean up; copying is barred
// because two owners would destroy the same attributes.
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

class PosixProcessStarter final : public ProcessStarter {
 public:
  Status start(const CommandLine& command_line) override {
    if (command_line.empty()) return Failure{"nothing to start"};
    std::vector<char*> argv;
    for (const std::string& argument : command_line) {
      // These pointers borrow the strings of `command_line`, which must stay unchanged until the
      // spawn returns.
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // A session of its own, so the new program outlives this one and its terminal.
    SpawnAttributes attributes;
    posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // argv[0] is used as a path, with no PATH search; the error comes back as the return value,
    // not through errno.
    int rc = posix_spawn(&pid, argv[0], nullptr, &attributes.value, argv.data(), environ);
    if (rc != 0) return Failure{"could not start " + command_line[0] + ": " + std::strerror(rc)};
    return success();
  }
};

}  // namespace

std::shared_ptr<ProcessStarter> make_system_process_starter() {
  return std::make_shared<PosixProcessStarter>();
}

}  // namespace zaqpop::updater
