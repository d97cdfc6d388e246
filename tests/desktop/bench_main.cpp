// The shell's start-up and memory benchmark (ctest label `bench`, printed by `make bench`). It
// runs the probe build (the program plus its test hook) and, as the yardstick, a bare WebKitGTK
// window of our own (bare_window_main.cpp: one window, one web view, a page with a filled canvas)
// in turns, five times each, and prints medians with the shell's figure over the bare window's:
// - first frame: from starting the program to the first frame painted with the splash in it
//   (for the bare window, with its canvas filled); wall time, and the CPU time the whole process
//   tree had used by then, which holds steadier than wall time on a busy machine;
// - memory: proportional set size (PSS) of the whole process tree (program and web-view helper
//   processes), five seconds after the map is up (after the first frame for the bare window).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fields after the command name in /proc/<pid>/stat, from the state (field 3) on.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// `root` and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      pid_t pid = std::stoi(name);
      if (std::find(tree.begin(), tree.end(), pid) != tree.end()) continue;
      auto fields = stat_fields(pid);
      if (fields.size() < 2) continue;
      if (std::find(tree.begin(), tree.end(), std::stoi(fields[1])) != tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  return tree;
}

long status_kib(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return 0;
}

struct Sample {
  double first_frame_ms = -1;
  double cpu_ms = 0;  // user + system time of the tree at the first frame
  double pss_mib = 0;
  double rss_mib = 0;
  int processes = 0;
  std::string by_process;  // "name PSS, ..." for the same moment
};

double tree_cpu_ms(pid_t root) {
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  for (pid_t pid : process_tree(root)) {
    auto fields = stat_fields(pid);
    // utime and stime are fields 14 and 15, that is 11 and 12 from the state on.
    if (fields.size() > 12) total += (std::stod(fields[11]) + std::stod(fields[12])) * tick_ms;
  }
  return total;
}

Sample measure(const std::string& program, const std::vector<std::string>& args) {
  char pattern[] = "/tmp/zaqpop-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return {};
  const fs::path home = pattern;
  Sample sample;
  const auto started = Clock::now();
  auto outcome = zaqpop::desktop::run(
      program, args,
      {"XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string()},
      std::chrono::seconds(180), [&](pid_t child, const std::string& line) {
        if (line == "page: first-frame") {
          sample.first_frame_ms =
              std::chrono::duration<double, std::milli>(Clock::now() - started).count();
          sample.cpu_ms = tree_cpu_ms(child);
        } else if (line == "page: settled") {
          long pss = 0;
          long rss = 0;
          auto tree = process_tree(child);
          for (pid_t pid : tree) {
            const long one = status_kib(pid, "smaps_rollup", "Pss:");
            pss += one;
            rss += status_kib(pid, "status", "VmRSS:");
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            std::getline(comm, name);
            char part[96];
            std::snprintf(part, sizeof part, "%s%s %.1f", sample.by_process.empty() ? "" : ", ",
                          name.c_str(), one / 1024.0);
            sample.by_process += part;
          }
          sample.pss_mib = pss / 1024.0;
          sample.rss_mib = rss / 1024.0;
          sample.processes = static_cast<int>(tree.size());
          kill(child, SIGTERM);
        }
      });
  fs::remove_all(home);
  if (sample.first_frame_ms < 0 || sample.pss_mib == 0) {
    std::cerr << "bench: " << program << " did not report its first frame and settle\n"
              << outcome.all();
    std::exit(1);
  }
  return sample;
}

double median(std::vector<Sample> samples, double Sample::*field) {
  std::vector<double> values;
  for (const auto& s : samples) values.push_back(s.*field);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main() {
  constexpr int kRuns = 5;
  std::printf("bench: load average before: %s\n", load_average().c_str());
  std::vector<Sample> shell;
  std::vector<Sample> bare;
  for (int i = 0; i < kRuns; ++i) {
    // The two take turns, the first place alternating too.
    auto run_shell = [&] {
      shell.push_back(
          measure(ZAQPOP_PROBE, {std::string(ZAQPOP_DESKTOP_SCRIPTS) + "/first-frame.js"}));
    };
    auto run_bare = [&] { bare.push_back(measure(ZAQPOP_BARE_WINDOW, {"5000"})); };
    if (i % 2 == 0) {
      run_shell();
      run_bare();
    } else {
      run_bare();
      run_shell();
    }
  }

  auto line = [&](const char* what, double Sample::*field, const char* unit, double target) {
    const double ours = median(shell, field);
    const double theirs = median(bare, field);
    std::printf("bench: %-34s shell %7.1f %s  bare window %7.1f %s  ratio %.2f (target <= %.2f)\n",
                what, ours, unit, theirs, unit, ours / theirs, target);
  };
  std::printf("bench: medians of %d alternating runs each\n", kRuns);
  line("start to first painted frame, wall", &Sample::first_frame_ms, "ms ", 1.2);
  line("start to first painted frame, cpu", &Sample::cpu_ms, "ms ", 1.2);
  line("tree PSS 5 s on the map", &Sample::pss_mib, "MiB", 1.25);
  std::printf("bench: tree RSS 5 s on the map: shell %.1f MiB, bare window %.1f MiB (%d and %d "
              "processes)\n",
              median(shell, &Sample::rss_mib), median(bare, &Sample::rss_mib), shell[0].processes,
              bare[0].processes);
  for (int i = 0; i < kRuns; ++i) {
    std::printf("bench:   run %d: shell %.0f ms (cpu %.0f) %.1f MiB; bare %.0f ms (cpu %.0f) %.1f MiB\n",
                i + 1, shell[i].first_frame_ms, shell[i].cpu_ms, shell[i].pss_mib,
                bare[i].first_frame_ms, bare[i].cpu_ms, bare[i].pss_mib);
  }
  std::printf("bench: PSS by process, MiB (last run): shell: %s; bare window: %s\n",
              shell.back().by_process.c_str(), bare.back().by_process.c_str());
  struct stat program {};
  stat(ZAQPOP_PROGRAM, &program);
  std::printf("bench: executable size: %lld bytes (%.1f MiB, whole front end inside)\n",
              static_cast<long long>(program.st_size), program.st_size / 1048576.0);
  std::printf("bench: load average after: %s\n", load_average().c_str());
  return 0;
}
