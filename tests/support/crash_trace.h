// For the test builds of the program: a crash (a bad access, an abort) prints the crashing
// thread's stack to standard error before the process dies as it would have, so a test that
// sees the program die of a signal also shows where. A rare crash on a build machine leaves no
// core file behind; this trace is what is left to read.
#pragma once

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace zaq::testing {

inline const char* crash_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "a signal";
  }
}

inline void print_crash_trace(int signal_number) {
  // Only async-signal-safe calls from here on: write, strlen, backtrace_symbols_fd, signal, raise.
  // The default action goes back first: the web engine installs handlers of its own that pass
  // on to this one, and raising the signal again must end the process, not come back here.
  signal(signal_number, SIG_DFL);
  static volatile sig_atomic_t printing = 0;
  if (printing == 0) {
    printing = 1;
    const char* name = crash_signal_name(signal_number);
    constexpr char kHead[] = "\n*** the program died of ";
    (void)!write(STDERR_FILENO, kHead, sizeof kHead - 1);
    (void)!write(STDERR_FILENO, name, std::strlen(name));
    (void)!write(STDERR_FILENO, "; its stack:\n", 13);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
  }
  raise(signal_number);
}

inline void install_crash_trace() {
  // backtrace() loads its unwinder on first use, which is not safe inside a handler.
  void* warm_up[1];
  (void)backtrace(warm_up, 1);
  struct sigaction action {};
  action.sa_handler = print_crash_trace;
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace zaq::testing
