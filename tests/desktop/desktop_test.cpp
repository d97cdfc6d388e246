// The real program's window under Xvfb (run by ctest through xvfb-run), driven through the
// probe build: same parts as the program, plus a script in the page that reports on stdout.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string errors;              // standard error
  bool timed_out = false;

  bool has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool has_prefix(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  std::string all() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text + "--- stderr ---\n" + errors;
  }
};

// Runs `program` with `args` and extra environment, collecting its output until it ends or
// `limit` passes (then it is killed).
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment,
            std::chrono::seconds limit = std::chrono::seconds(120)) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);

  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string item = *entry;
    bool replaced = false;
    for (const auto& extra : environment) {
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
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      (i == 0 ? out_text : outcome.errors).append(buffer, static_cast<std::size_t>(got));
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::istringstream lines(out_text);
  for (std::string line; std::getline(lines, line);) outcome.lines.push_back(line);
  return outcome;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zaqpop-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
  }
  void TearDown() override { fs::remove_all(home); }

  // The probe build with `script` from tests/desktop/scripts, its storage under `data_home`.
  Outcome probe(const std::string& script, const fs::path& data_home) {
    const fs::path source = fs::path(ZAQPOP_DESKTOP_SCRIPTS) / script;
    std::ifstream in(source);
    std::string body((std::istreambuf_iterator<char>(in)), {});
    const fs::path prepared = home / script;
    std::ofstream(prepared) << "const PARAMS = { serviceOrigin: '" << ZAQPOP_SERVICE_ORIGIN
                            << "', siteOrigin: '" << ZAQPOP_SITE_ORIGIN << "' };\n"
                            << body;
    Outcome outcome = run(ZAQPOP_PROBE, {prepared.string()},
                          {"XDG_DATA_HOME=" + data_home.string(),
                           "XDG_CACHE_HOME=" + (home / "cache").string()});
    EXPECT_FALSE(outcome.timed_out) << outcome.all();
    return outcome;
  }
  Outcome probe(const std::string& script) { return probe(script, home / "data"); }

  fs::path home;
};

TEST_F(Desktop, TheWindowOpensAt1100By800CentredAndStopsAtItsMinimum) {
  Outcome out = probe("window.js");
  ASSERT_EQ(out.status, 0) << out.all();
  ASSERT_TRUE(out.has("page: inner 1100x800")) << out.all();
  // window <width> <height> <x> <y> <screen width> <screen height> <title>
  std::vector<std::vector<std::string>> reports;
  for (const auto& line : out.lines) {
    if (line.rfind("window ", 0) != 0) continue;
    std::istringstream fields(line.substr(7));
    reports.emplace_back(std::istream_iterator<std::string>(fields),
                         std::istream_iterator<std::string>());
  }
  ASSERT_EQ(reports.size(), 2u) << out.all();
  const auto& first = reports[0];
  EXPECT_EQ(first[0], "1100");
  EXPECT_EQ(first[1], "800");
  EXPECT_EQ(first[6], "zaqpop");
  const int x = std::stoi(first[2]);
  const int y = std::stoi(first[3]);
  EXPECT_NEAR(x, (std::stoi(first[4]) - 1100) / 2, 2) << out.all();
  EXPECT_NEAR(y, (std::stoi(first[5]) - 800) / 2, 2) << out.all();
  EXPECT_TRUE(out.has("page: inner 360x520")) << out.all();
  EXPECT_EQ(reports[1][0], "360");
  EXPECT_EQ(reports[1][1], "520");
  EXPECT_TRUE(out.has("page: inner 700x600")) << out.all();
}

TEST_F(Desktop, ThePageComesFromTheTableAndKnowsItIsOnTheDesktop) {
  Outcome out = probe("page.js");
  ASSERT_EQ(out.status, 0) << out.all();
  EXPECT_TRUE(out.has("page: href zaqpop://zaqpop.localhost/index.html")) << out.all();
  EXPECT_TRUE(out.has("page: host zaqpop.localhost")) << out.all();
  EXPECT_TRUE(out.has("page: bridge function")) << out.all();
  EXPECT_TRUE(out.has("page: version 0.3.2")) << out.all();
  // The style sheet applied (the page colour), so the document's own resources loaded.
  EXPECT_TRUE(out.has("page: background rgb(19, 24, 36)")) << out.all();
  EXPECT_TRUE(out.has_prefix("page: served /assets/app-")) << out.all();
  for (const auto& line : out.lines) {
    if (line.rfind("page: served ", 0) != 0) continue;
    EXPECT_NE(line.find(" 200 "), std::string::npos) << line;
    const bool script = line.find(".js ") != std::string::npos;
    EXPECT_NE(line.find(script ? "text/javascript" : "text/css"), std::string::npos) << line;
  }
  EXPECT_TRUE(out.has("page: missing 404")) << out.all();
}

TEST_F(Desktop, AValueInLocalStorageIsThereAfterTheProgramRestarts) {
  Outcome first = probe("storage-write.js");
  ASSERT_EQ(first.status, 0) << first.all();
  ASSERT_TRUE(first.has("page: wrote kept across restarts")) << first.all();
  Outcome second = probe("storage-read.js");
  ASSERT_EQ(second.status, 0) << second.all();
  EXPECT_TRUE(second.has("page: read kept across restarts")) << second.all();
  // It lives in the folder named after the application identifier.
  EXPECT_TRUE(fs::is_directory(home / "data" / "com.zaqora.zaqpop"));
  Outcome elsewhere = probe("storage-read.js", home / "other-data");
  EXPECT_TRUE(elsewhere.has("page: read null")) << elsewhere.all();
}

TEST_F(Desktop, TheOfflineWorkerIsNotRegistered) {
  Outcome out = probe("worker.js");
  ASSERT_EQ(out.status, 0) << out.all();
  EXPECT_TRUE(out.has("page: protocol zaqpop:")) << out.all();
  EXPECT_TRUE(out.has("page: offline-worker absent") || out.has("page: offline-worker 0"))
      << out.all();
}

TEST_F(Desktop, OnlyGrantedCommandsAndOpenableAddressesGoThrough) {
  Outcome out = probe("commands.js");
  ASSERT_EQ(out.status, 0) << out.all();
  EXPECT_TRUE(out.has_prefix("page: file rejected addresses with the scheme 'file'")) << out.all();
  EXPECT_TRUE(out.has_prefix("page: javascript rejected")) << out.all();
  EXPECT_TRUE(out.has("page: https resolved null")) << out.all();
  EXPECT_TRUE(out.has("page: mailto resolved null")) << out.all();
  EXPECT_TRUE(out.has_prefix("page: ungranted rejected plugin:fs|read_file not allowed"))
      << out.all();
  EXPECT_TRUE(out.has_prefix("page: unnamed rejected")) << out.all();
  EXPECT_TRUE(out.has_prefix("page: direct rejected")) << out.all();
  EXPECT_TRUE(out.has_prefix("page: garbled rejected Error: malformed")) << out.all();
  // Only the two accepted addresses reached the opener.
  std::vector<std::string> opened;
  for (const auto& line : out.lines) {
    if (line.rfind("opened ", 0) == 0) opened.push_back(line);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"opened https://www.zaqora.example/games/zaqfit/",
                                              "opened mailto:hello@zaqora.example"}))
      << out.all();
}

TEST_F(Desktop, TheContentPolicyHoldsForThePage) {
  Outcome out = probe("policy.js");
  ASSERT_EQ(out.status, 0) << out.all();
  EXPECT_TRUE(out.has("page: inline blocked")) << out.all();
  EXPECT_TRUE(out.has_prefix("page: violation connect-src https://outside.example")) << out.all();
  EXPECT_TRUE(out.has_prefix("page: violation img-src https://outside.example")) << out.all();
  for (const auto& line : out.lines) {
    EXPECT_EQ(line.find(ZAQPOP_SERVICE_ORIGIN), std::string::npos) << line;
    EXPECT_EQ(line.find(ZAQPOP_SITE_ORIGIN), std::string::npos) << line;
  }
}

TEST_F(Desktop, WithoutADisplayTheProgramSaysItCouldNotStart) {
  Outcome out = run(ZAQPOP_PROGRAM, {}, {"DISPLAY=", "WAYLAND_DISPLAY=",
                                         "XDG_DATA_HOME=" + (home / "data").string()});
  EXPECT_NE(out.status, 0);
  EXPECT_EQ(out.errors.rfind("zaqpop could not start", 0), 0u) << out.errors;
  EXPECT_TRUE(out.lines.empty());
}

}  // namespace
