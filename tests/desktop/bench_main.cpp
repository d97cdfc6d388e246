// The shell's start-up benchmark (ctest label `bench`, printed by `make bench`): time from
// starting the program to the first frame painted after the page loaded, the executable's size,
// and resident memory once the page has settled (the shell alone, and with the web view's
// helper processes). Runs the probe build, which is the program plus its test hook.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// Resident memory of `root` and of all its descendants.
long tree_rss_kib(pid_t root) {
  std::vector<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      pid_t pid = std::stoi(name);
      if (std::find(tree.begin(), tree.end(), pid) != tree.end()) continue;
      if (std::find(tree.begin(), tree.end(), parent_of(pid)) != tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  long total = 0;
  for (pid_t pid : tree) total += rss_kib(pid);
  return total;
}

}  // namespace

int main() {
  constexpr int kRuns = 3;
  std::vector<double> first_frame_ms;
  long shell_kib = 0;
  long tree_kib = 0;
  for (int i = 0; i < kRuns; ++i) {
    char pattern[] = "/tmp/zaqpop-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path home = pattern;
    const auto started = Clock::now();
    double frame_ms = -1;
    auto outcome = zaqpop::desktop::run(
        ZAQPOP_PROBE, {std::string(ZAQPOP_DESKTOP_SCRIPTS) + "/first-frame.js"},
        {"XDG_DATA_HOME=" + (home / "data").string(),
         "XDG_CACHE_HOME=" + (home / "cache").string()},
        std::chrono::seconds(120), [&](pid_t child, const std::string& line) {
          if (line == "page: first-frame") {
            frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
          } else if (line == "page: settled") {
            shell_kib = std::max(shell_kib, rss_kib(child));
            tree_kib = std::max(tree_kib, tree_rss_kib(child));
            kill(child, SIGTERM);
          }
        });
    fs::remove_all(home);
    if (frame_ms < 0) {
      std::cerr << "bench: the page never reported its first frame\n" << outcome.all();
      return 1;
    }
    first_frame_ms.push_back(frame_ms);
  }
  std::sort(first_frame_ms.begin(), first_frame_ms.end());
  struct stat program {};
  stat(ZAQPOP_PROGRAM, &program);

  std::printf(
      "bench: shell start to first painted frame: median %.0f ms (min %.0f, max %.0f, %d runs)\n",
      first_frame_ms[kRuns / 2], first_frame_ms.front(), first_frame_ms.back(), kRuns);
  std::printf("bench: executable size: %lld bytes (%.1f MiB, whole front end inside)\n",
              static_cast<long long>(program.st_size), program.st_size / 1048576.0);
  std::printf("bench: resident memory: shell %.1f MiB, with web view processes %.1f MiB\n",
              shell_kib / 1024.0, tree_kib / 1024.0);
  return 0;
}
