/*
 * Starts a program, collects what it prints and waits for its end. The order matters: the secret
 * goes into its pipe, the child starts, this process drops its copies of the child's ends, the
 * output is read to its end, and only then is the child waited for. Waiting first could hang,
 * because a child that fills the output pipe stops until someone reads.
 */
#include "release/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

extern char** environ;

namespace zaqora::release {
namespace {

// A pipe's two ends, closed when dropped.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Writes all of `bytes`; a reader that went away is not a signal that ends this process.
void write_ignoring_gone_reader(int fd, std::string_view bytes) {
  sigset_t pipe_signal, saved;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
  bool gone = false;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      gone = errno == EPIPE;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (gone) {
    // Takes the signal this write raised before it can be delivered.
    timespec none{0, 0};
    // The zero timeout makes this return at once; the loop ends when no SIGPIPE is pending.
    // Unblocking with one still pending would deliver it.
    while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

Result<ProgramRun> run_program(const std::vector<std::string>& words,
                               const std::optional<std::string>& secret) {
  if (words.empty()) return Error{"no program to run"};
  // The whole secret is written before anything reads the pipe, so one larger than the pipe's room
  // would block here forever.
  if (secret && secret->size() > 4096) return Error{"the passphrase is too long"};
  Pipe in, out;  // `in` carries the secret
  int in_fds[2], out_fds[2];
  if (::pipe2(in_fds, O_CLOEXEC) != 0) return Error{std::string("pipe: ") + std::strerror(errno)};
  in.read = in_fds[0];
  in.write = in_fds[1];
  if (::pipe2(out_fds, O_CLOEXEC) != 0) return Error{std::string("pipe: ") + std::strerror(errno)};
  out.read = out_fds[0];
  out.write = out_fds[1];
  // The secret waits whole in its pipe (far smaller than a pipe holds) before the program starts.
  if (secret) write_ignoring_gone_reader(in.write, *secret);
  // With the write end closed, the child meets end of file right after the secret.
  in.close_write();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but copies made by dup2 are not, so the program keeps just
  // the numbered descriptors set up here.
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, out.write, 2);
  if (secret) posix_spawn_file_actions_adddup2(&actions, in.read, 3);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (started != 0) {
    return Error{"cannot run " + words[0] + ": " + std::strerror(started)};
  }
  in.close_read();
  // While this process holds a write end, the read loop below would never see end of file.
  out.close_write();

  ProgramRun run;
  char buffer[4096];
  while (true) {
    ssize_t got = ::read(out.read, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{"lost " + words[0] + ": " + std::strerror(errno)};
  }
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace zaqora::release
