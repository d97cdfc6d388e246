/*
 * Takes a secret from an environment variable or, when that is unset or empty, asks for it on the
 * controlling terminal. read_secret does the work and read_passphrase only fixes the variable. A
 * local Terminal covers the whole exchange, so both questions run with echo off and its destructor
 * puts the settings back on whichever return is taken.
 */
#include "release/passphrase.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zaqora::release {
namespace {

constexpr const char* kVariable = "ZAQORA_RELEASE_PASSPHRASE";

// Echo is off while the line is read and restored afterwards, whatever happens.
class Terminal {
 public:
  // Opens /dev/tty rather than using standard input, so the question still reaches the user when
  // the streams are redirected.
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {
    if (fd_ >= 0 && ::tcgetattr(fd_, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // ECHONL still shows the newline, so later output does not continue on the prompt's line.
      quiet.c_lflag |= ECHONL;
      // Stays false unless echo was really turned off; read_secret then refuses instead of asking
      // with visible typing.
      restore_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~Terminal() {
    if (restore_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    if (fd_ >= 0) ::close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool usable() const { return restore_; }

  std::optional<std::string> ask(const std::string& prompt) {
    std::string shown = prompt + ": ";
    if (::write(fd_, shown.data(), shown.size()) < 0) return std::nullopt;
    std::string line;
    char c;
    while (true) {
      ssize_t got = ::read(fd_, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      // Input that ends before a newline counts as no answer, even after some characters.
      if (got <= 0) return std::nullopt;
      if (c == '\n') break;
      line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  int fd_;
  termios saved_{};
  bool restore_ = false;
};

}  // namespace

Result<std::string> read_passphrase(const std::string& prompt, bool confirm) {
  return read_secret(kVariable, prompt, confirm);
}

Result<std::string> read_secret(const char* variable, const std::string& prompt, bool confirm) {
  if (const char* given = std::getenv(variable); given && *given) return std::string(given);
  Terminal terminal;
  if (!terminal.usable()) {
    return Error{std::string("no passphrase: set ") + variable + " or run on a terminal"};
  }
  std::optional<std::string> first = terminal.ask(prompt);
  if (!first || first->empty()) return Error{"no passphrase was given"};
  if (confirm) {
    std::optional<std::string> second = terminal.ask("The same passphrase again");
    bool same = second && *second == *first;
    // The comparison has to come first, since this zeroes the second text.
    if (second) sodium_memzero(second->data(), second->size());
    if (!same) {
      sodium_memzero(first->data(), first->size());
      return Error{"the two passphrases differ"};
    }
  }
  return *std::move(first);
}

}  // namespace zaqora::release
