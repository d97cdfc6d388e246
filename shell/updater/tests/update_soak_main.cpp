// zaqpop-update-soak: many self-update hand-overs in a row, each through the whole release path
// on loopback, with two busy loops beside them so the machine is short of time the way a
// player's can be. Run it under a display (make soak-update ROUNDS=100 uses Xvfb):
//   zaqpop-update-soak [--rounds N] [--limit SECONDS]
//
// Once: a release key made with `zaqora-service release keygen`, a test certificate authority,
// the real service serving a data folder over TLS, and a release published into it with
// `zaqora-service release publish` (the next patch version; its package holds a small program
// that writes down that it started). Each round: a fresh copy of the program at the running
// version starts in a folder of its own, its page finds the release, downloads it, checks its
// signature and hands over; the old program must then end with status 0, its file must be the
// release's, and the new one must start.
//
// A round is "passed" when all of that happens, "hung" when the old program has not ended after
// the limit (its threads' stacks are printed, then it is killed), "crashed" when it ended on a
// signal and "failed" otherwise. Each round prints one line with the old program's exit status
// and how long each step took (from the program's own log); the last line counts them. The exit
// status is 0 only when every round passed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "updater/tests/testkit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace testkit = zaqpop::updater::testkit;
using Clock = std::chrono::steady_clock;

bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

std::string read_or_empty(const fs::path& path) {
  return fs::exists(path) ? testkit::read_file(path) : "";
}

// A child process with its output in a file (or thrown away); killed and reaped when dropped.
class Child {
 public:
  Child(std::vector<std::string> command, const std::vector<std::string>& extra_environment,
        const std::optional<fs::path>& output) {
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
      std::string_view name(*entry);
      if (name.starts_with("HOME=") || name.starts_with("XDG_")) continue;
      variables.emplace_back(*entry);
    }
    variables.insert(variables.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string sink = output ? output->string() : "/dev/null";
    posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + command[0]);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!wait_for_exit(std::chrono::seconds(10))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The raw wait status once the child has ended within `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    std::optional<int> status;
    wait_until(limit, [&] {
      int raw = 0;
      if (pid_ > 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        status = raw;
      }
      return status.has_value();
    });
    return status;
  }

 private:
  pid_t pid_ = -1;
};

// "zaqpop [4711.204] update: check asked" -> the time of each step's first line.
std::map<std::string, double> step_times(const std::string& log) {
  std::map<std::string, double> times;
  std::regex line("zaqpop \\[([0-9]+\\.[0-9]+)\\] ([^:\n]+: [^\n]*)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it) {
    times.emplace((*it)[2].str(), std::stod((*it)[1].str()));
  }
  return times;
}

std::optional<double> first_time(const std::map<std::string, double>& times,
                                 const std::string& prefix) {
  for (const auto& [step, time] : times) {
    if (step.starts_with(prefix)) return time;
  }
  return std::nullopt;
}

std::string span(const std::map<std::string, double>& times, const std::string& from,
                 const std::string& to) {
  std::optional<double> a = first_time(times, from);
  std::optional<double> b = first_time(times, to);
  if (!a || !b) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", *b - *a);
  return text;
}

// The stacks of every thread of a process that does not end, when gdb is there to ask.
std::string thread_stacks(pid_t pid, const fs::path& folder) {
  if (std::system("command -v gdb >/dev/null 2>&1") != 0) return "(no gdb to show the stacks)\n";
  fs::path out = folder / "stacks.txt";
  Child gdb({"gdb", "-p", std::to_string(pid), "-batch", "-nx", "-ex", "thread apply all bt"}, {},
            out);
  gdb.wait_for_exit(std::chrono::seconds(120));
  return read_or_empty(out);
}

// Two processes that only burn the processor, for as long as the soak runs.
struct BusyLoops {
  std::vector<std::unique_ptr<Child>> loops;
  BusyLoops() {
    for (int i = 0; i < 2; ++i) {
      loops.push_back(std::make_unique<Child>(std::vector<std::string>{"yes"},
                                              std::vector<std::string>{}, std::nullopt));
    }
  }
};

struct Options {
  int rounds = 100;
  int limit_seconds = 180;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if ((word == "--rounds" || word == "--limit") && i + 1 < argc) {
      int value = std::atoi(argv[++i]);
      if (value <= 0) return std::nullopt;
      (word == "--rounds" ? options.rounds : options.limit_seconds) = value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int soak(const Options& options) {
  const auto started = Clock::now();
  // Keys from `release keygen`, a test authority and the real service over TLS.
  zaq::testing::ReleaseService publisher(ZAQPOP_SERVICE_PROGRAM);
  // The release: a program that writes down that it started, in the zip the updater unpacks.
  const std::string new_program =
      "#!/bin/sh\necho \"new version started\" >> \"$ZAQPOP_TEST_REPORT\"\n";
  fs::path package = publisher.folder() / "next.zip";
  testkit::write_file(package,
                      testkit::make_zip({{"zaqpop", new_program}}, publisher.folder()));
  publisher.publish(ZAQPOP_TEST_NEXT_VERSION, "linux-x86_64", package);
  std::cout << "soak: " << options.rounds << " hand-overs from " << ZAQPOP_TEST_CURRENT_VERSION
            << " to " << ZAQPOP_TEST_NEXT_VERSION << " through " << publisher.origin()
            << ", two busy loops beside them, " << options.limit_seconds << " s allowed each"
            << std::endl;

  BusyLoops busy;
  std::map<std::string, int> counts{{"passed", 0}, {"hung", 0}, {"crashed", 0}, {"failed", 0}};
  for (int round = 1; round <= options.rounds; ++round) {
    fs::path folder = publisher.folder() / ("round-" + std::to_string(round));
    fs::path home = folder / "home";
    fs::create_directories(folder / "app");
    fs::create_directories(home);
    fs::path program = folder / "app" / "zaqpop";
    fs::copy_file(ZAQPOP_RELEASE_SHELL, program);
    fs::path report = folder / "report.txt";
    fs::path log = folder / "program.log";

    const auto round_started = Clock::now();
    std::unique_ptr<Child> started_program;
    try {
      started_program = std::make_unique<Child>(
        std::vector<std::string>{program.string()},
        std::vector<std::string>{"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
         "XDG_CACHE_HOME=" + (home / "cache").string(),
         "XDG_CONFIG_HOME=" + (home / "config").string(),
         "ZAQPOP_TEST_UPDATE_ENDPOINT=" + publisher.endpoint(),
         "ZAQPOP_TEST_UPDATE_PUBKEY=" + publisher.public_key(),
         "ZAQPOP_TEST_UPDATE_CA=" + publisher.certificates().ca.string(),
         "ZAQPOP_TEST_REPORT=" + report.string()},
        log);
    } catch (const std::exception& error) {
      // The program could not even be started: that round failed, the soak goes on.
      ++counts["failed"];
      std::cout << "round " << round << "/" << options.rounds << ": failed, " << error.what()
                << std::endl;
      continue;
    }
    Child& old_program = *started_program;
    const pid_t pid = old_program.pid();
    std::optional<int> raw = old_program.wait_for_exit(std::chrono::seconds(options.limit_seconds));
    const double seconds =
        std::chrono::duration<double>(Clock::now() - round_started).count();

    std::string verdict;
    std::string status_text;
    std::string detail;
    if (!raw) {
      verdict = "hung";
      status_text = "none (still running)";
      detail = "program log:\n" + read_or_empty(log) + "threads:\n" + thread_stacks(pid, folder);
    } else if (WIFSIGNALED(*raw)) {
      verdict = "crashed";
      status_text = "signal " + std::to_string(WTERMSIG(*raw));
      detail = "program log:\n" + read_or_empty(log);
    } else {
      const int status = WEXITSTATUS(*raw);
      status_text = std::to_string(status);
      const bool replaced = read_or_empty(program) == new_program;
      const bool new_started = wait_until(std::chrono::seconds(30), [&] {
        return read_or_empty(report).find("new version started") != std::string::npos;
      });
      if (status == 0 && replaced && new_started) {
        verdict = "passed";
      } else {
        verdict = "failed";
        detail = std::string(replaced ? "" : "the program was not replaced\n") +
                 (new_started ? "" : "the new version did not start\n") + "report:\n" +
                 read_or_empty(report) + "program log:\n" + read_or_empty(log);
      }
    }
    ++counts[verdict];
    auto times = step_times(read_or_empty(log));
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    std::cout << "round " << round << "/" << options.rounds << ": " << verdict
              << ", old program's exit status " << status_text << ", " << took
              << " (page loaded after " << span(times, "window: event loop entered", "window: page loaded")
              << ", check " << span(times, "update: check asked", "update: check answered")
              << ", download and verify "
              << span(times, "update: download asked", "update: signature verified")
              << ", hand-over to process end "
              << span(times, "update: installer started", "exit: the process ends") << ")"
              << std::endl;
    if (!detail.empty()) std::cout << detail << std::endl;
    if (verdict == "passed") fs::remove_all(folder);
  }
  const double minutes = std::chrono::duration<double>(Clock::now() - started).count() / 60;
  char took[32];
  std::snprintf(took, sizeof took, "%.1f min", minutes);
  std::cout << "soak: " << options.rounds << " rounds in " << took << ": " << counts["passed"]
            << " passed, " << counts["hung"] << " hung, " << counts["crashed"] << " crashed, "
            << counts["failed"] << " failed" << std::endl;
  return counts["passed"] == options.rounds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: zaqpop-update-soak [--rounds N] [--limit SECONDS]\n";
    return 2;
  }
  if (!fs::exists(ZAQPOP_SERVICE_PROGRAM)) {
    std::cerr << "zaqpop-update-soak: " << ZAQPOP_SERVICE_PROGRAM
              << " is missing: build the service first (make build-server)\n";
    return 2;
  }
  try {
    return soak(*options);
  } catch (const std::exception& error) {
    std::cerr << "zaqpop-update-soak: " << error.what() << "\n";
    return 1;
  }
}
