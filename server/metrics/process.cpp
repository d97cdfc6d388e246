#include "metrics/process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "metrics/registry.h"

namespace zaqora::metrics {
namespace {

// Fields of /proc/self/stat after the command name: index 0 is the state (field 3).
std::vector<std::string> statFields() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  std::vector<std::string> out;
  if (close == std::string::npos) return out;
  std::istringstream rest(text.substr(close + 1));
  for (std::string f; rest >> f;) out.push_back(f);
  return out;
}

}  // namespace

double residentBytes() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

double openFiles() {
  std::error_code ec;
  double n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    ++n;
  }
  return n > 0 ? n - 1 : 0;  // less the descriptor that reads the folder
}

void addProcessMetrics(Registry& registry) {
  registry.gaugeFn("process_resident_memory_bytes", "Resident memory size in bytes.",
                   residentBytes);
  registry.gaugeFn("process_open_fds", "Number of open file descriptors.", openFiles);
  registry.gaugeFn("process_max_fds", "Maximum number of open file descriptors.", [] {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return double(limit.rlim_cur);
  });
  registry.counterFn("process_cpu_seconds_total", "Total user and system CPU time in seconds.",
                     [] {
                       const auto f = statFields();
                       if (f.size() < 13) return 0.0;
                       // utime and stime are fields 14 and 15 of the whole line.
                       return (std::stod(f[11]) + std::stod(f[12])) /
                              double(::sysconf(_SC_CLK_TCK));
                     });
  // Taken when the metrics are made, at start-up; /proc/stat may be hidden by the sandbox.
  const double start =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  registry.gaugeFn("process_start_time_seconds",
                   "Start time of the process since the Unix epoch in seconds.",
                   [start] { return start; });
}

}  // namespace zaqora::metrics
