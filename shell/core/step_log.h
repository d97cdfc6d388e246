// One line on the program's log (its standard error) for each step of a self-update and of the
// way out of the program, stamped with the system's monotonic clock in seconds:
//   zaqpop [4711.204] update: check answered: 0.3.3 offered
// The clock is the one every process on the machine shares, so the old program's lines, the new
// one's and a test's own can be laid side by side. A line is written with a single call, so lines
// from several threads never interleave.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zaqpop {

inline void log_step(std::string_view what) {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "zaqpop [%lld.%03lld] ", static_cast<long long>(now / 1000),
                static_cast<long long>(now % 1000));
  std::string line(stamp);
  line.append(what);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The first and the last line of a run: called first thing in main(), it logs that the process
// runs, and again once every later exit handler and static object's destructor has run, just
// before the process is gone.
inline void log_process_end() {
  log_step("start: the process runs");
  std::atexit([] { log_step("exit: the process ends"); });
}

}  // namespace zaqpop
