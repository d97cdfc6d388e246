/*
 * Starts a program with chosen arguments and environment, collects both of its output streams
 * through pipes, and returns them with its exit status. One loop on the caller's thread polls the
 * two pipes, cuts standard output into lines and hands each complete line to the watcher at once.
 * The child is reaped only after that loop, so its pid stays reserved while a watcher uses it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zaqpop::desktop {

Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment, std::chrono::seconds limit,
            LineWatcher watch) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies dup2 makes lack the close-on-exec flag, so they survive exec while the pipes'
  // original descriptors do not.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);

  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string item = *entry;
    bool replaced = false;
    for (const auto& extra : environment) {
      // The comparison includes the equals sign, so an entry for HOME= leaves HOMEPAGE= alone.
      if (item.substr(0, item.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) {
        replaced = true;
      }
    }
    if (!replaced) env_text.push_back(item);
  }
  for (const auto& extra : environment) {
    if (extra.back() != '=') env_text.push_back(extra);  // "NAME=" removes NAME
  }
  std::vector<char*> env;
  for (auto& item : env_text) env.push_back(item.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& item : argv_text) argv.push_back(item.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the pipes would never reach end of file and the loop would
  // run to the limit.
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    outcome.errors = "could not start " + program;
    return outcome;
  }

  std::string out_text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_pipes = 2;
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP alone, and read must still run to see the end of file.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      if (i == 1) {
        outcome.errors.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      out_text.append(buffer, static_cast<std::size_t>(got));
      // One read can hold several lines or part of one: after "ab\ncd", "ab" is delivered and "cd"
      // waits for more.
      for (auto end = out_text.find('\n'); end != std::string::npos; end = out_text.find('\n')) {
        outcome.lines.push_back(out_text.substr(0, end));
        out_text.erase(0, end + 1);
        if (watch) watch(child, outcome.lines.back());
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by SIGTERM, number 15, gives 143.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // A last line without a newline is kept here, but the watcher is not told of it.
  if (!out_text.empty()) outcome.lines.push_back(out_text);
  return outcome;
}

}  // namespace zaqpop::desktop
