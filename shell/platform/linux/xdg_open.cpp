#include "platform/linux/xdg_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern char** environ;

namespace zaqpop::linux_desktop {

namespace {

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

Status XdgOpenLauncher::open(const std::string& target) {
  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};

  SpawnActions spawn;
  // The handler gets no input from us.
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  pid_t child = 0;
  int failed = posix_spawnp(&child, program.c_str(), &spawn.actions, nullptr, argv, environ);
  if (failed != 0) {
    return Error{"cannot start xdg-open: " + std::string(std::strerror(failed))};
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return Error{"lost track of xdg-open: " + std::string(std::strerror(errno))};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ok{};
  if (WIFEXITED(status)) {
    return Error{"xdg-open could not open the address (status " +
                 std::to_string(WEXITSTATUS(status)) + ")"};
  }
  return Error{"xdg-open ended abnormally"};
}

}  // namespace zaqpop::linux_desktop
