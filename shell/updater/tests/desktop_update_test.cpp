// The whole update path in the real program under Xvfb: the page's own update check, through
// the bridge, to the updater fetching a release published with the service's release commands
// from the real service over TLS, verifying the minisign signature and swapping the
// executable. The program runs from a copy in a temporary folder, so the copy is what gets
// replaced; the "new version" is a script that writes down how it was started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "support/release_service.h"
#include "updater/tests/testkit.h"

extern char** environ;

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

class ShellProcess {
 public:
  ShellProcess(const fs::path& program, const std::vector<std::string>& arguments,
               const fs::path& home, const fs::path& log) {
    std::vector<std::string> command = {program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);

    // The web view keeps its data under the test's own home, not the user's.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
      std::string_view name(*entry);
      if (name.starts_with("HOME=") || name.starts_with("XDG_")) continue;
      variables.emplace_back(*entry);
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("XDG_DATA_HOME=" + (home / "data").string());
    variables.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    variables.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    input_ = input[1];
    if (rc != 0) throw std::runtime_error("cannot start the program");
  }
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;
  // Closes the window as the player would.
  void close_window() {
    const char line[] = "close\n";
    ASSERT_EQ(write(input_, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
  }
  ~ShellProcess() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The web view's page processes the program started (WebKit may put a sandbox between them),
  // found by walking each process's parents up to this program.
  std::vector<pid_t> page_processes() const {
    std::vector<pid_t> found;
    auto parent_of = [](pid_t pid) -> pid_t {
      std::string stat;
      try {
        stat = testkit::read_file("/proc/" + std::to_string(pid) + "/stat");
      } catch (const std::exception&) {
        return 0;  // ended meanwhile
      }
      size_t end = stat.rfind(')');  // the name may hold spaces and brackets
      if (end == std::string::npos) return 0;
      std::istringstream rest(stat.substr(end + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      return parent;
    };
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      pid_t pid = std::stoi(name);
      std::string command;
      try {
        command = testkit::read_file(entry.path() / "comm");
      } catch (const std::exception&) {
        continue;  // ended meanwhile
      }
      if (!command.starts_with("WebKitWebProces")) continue;
      for (pid_t up = pid; up > 1; up = parent_of(up)) {
        if (up == pid_) {
          found.push_back(pid);
          break;
        }
      }
    }
    return found;
  }

  // Every thread's stack, for a program that does not end (when gdb is there to ask).
  std::string stacks(const fs::path& folder) const {
    if (pid_ <= 0 || std::system("command -v gdb >/dev/null 2>&1") != 0) return "";
    fs::path out = folder / "stacks.txt";
    std::string command = "gdb -p " + std::to_string(pid_) +
                          " -batch -nx -ex 'thread apply all bt' > " + out.string() + " 2>&1";
    (void)std::system(command.c_str());
    return fs::exists(out) ? testkit::read_file(out) : "";
  }

  // The exit status once the program has ended within `limit`, else nothing.
  std::optional<int> wait_for_exit(std::chrono::seconds limit) {
    auto until = Clock::now() + limit;
    while (true) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

using zaq::testing::wait_until;

// The program's copy, its home and log in a folder of the test's; `folder` is the publisher's.
class UpdateFixture : public ::testing::Test {
 protected:
  void prepare(const fs::path& folder) {
    folder_ = folder;
    fs::create_directories(folder_ / "app");
    fs::create_directories(folder_ / "home");
    program_ = folder_ / "app" / "zaqpop";
    fs::copy_file(ZAQPOP_UPDATE_SHELL, program_);
    original_size_ = fs::file_size(program_);
    marker_ = folder_ / "new-version-started.txt";
    log_ = folder_ / "program.log";
  }

  std::unique_ptr<ShellProcess> start_program(const std::string& endpoint,
                                              const std::string& public_key, const fs::path& ca) {
    return std::make_unique<ShellProcess>(
        program_, std::vector<std::string>{endpoint, public_key, ca.string()}, folder_ / "home",
        log_);
  }

  std::string program_log() { return fs::exists(log_) ? testkit::read_file(log_) : ""; }

  // Writes its marker whole or not at all, so the test never reads half of it.
  std::string new_version() {
    return "#!/bin/sh\necho \"started as $0 with $# arguments\" > " + marker_.string() +
           ".part && mv " + marker_.string() + ".part " + marker_.string() + "\n";
  }

  fs::path folder_;
  fs::path program_;
  std::uintmax_t original_size_ = 0;
  fs::path marker_;
  fs::path log_;
};

// Against a release published with `zaqora-service release publish` and served by the service.
class DesktopUpdate : public UpdateFixture {
 protected:
  static void SetUpTestSuite() {
    service_ = new zaq::testing::ReleaseService(ZAQPOP_SERVICE_PROGRAM);
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    prepare(service_->folder() / name);
  }

  // Publishes the new version as 0.3.3 for this platform; answers the stored package.
  fs::path publish_release() {
    fs::path package = folder_ / "zaqpop-0.3.3";
    testkit::write_file(package, new_version());
    service_->publish("0.3.3", "linux-x86_64", package, "keys", /*force=*/true);
    return service_->store().stored_package("linux-x86_64");
  }

  std::unique_ptr<ShellProcess> start_program() {
    return UpdateFixture::start_program(service_->endpoint(), service_->public_key(),
                                        service_->certificates().ca);
  }

  static inline zaq::testing::ReleaseService* service_ = nullptr;
};

// The old program must end cleanly after every hand-over: ending it used to race with the
// command that asked for it, and crashed now and then.
TEST_F(DesktopUpdate, ThePageFindsVerifiesAndInstallsTheNewVersionAndTheOldOneEndsCleanly) {
  publish_release();
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(program_);
    fs::copy_file(ZAQPOP_UPDATE_SHELL, program_);
    fs::remove(marker_);
    fs::remove(log_);
    auto program = start_program();

    std::optional<int> status = program->wait_for_exit(std::chrono::seconds(120));
    // Each round's steps, with the program's own time stamps, show where time went.
    std::cout << "round " << round << ":\n" << program_log() << std::flush;
    ASSERT_TRUE(status) << "the program did not end after the update\n"
                        << program_log() << "threads:\n"
                        << program->stacks(service_->folder());
    EXPECT_EQ(*status, 0) << program_log();
    EXPECT_EQ(testkit::read_file(program_), new_version());
    ASSERT_TRUE(wait_until(std::chrono::seconds(30), [&] { return fs::exists(marker_); }))
        << program_log();
    EXPECT_EQ(testkit::read_file(marker_),
              "started as " + program_.string() + " with 0 arguments\n");
  }
}

// WebKit's page process now and then dies on its own (a CI run caught it crashing a second after
// the page had loaded): the window then sat on a dead page, the update check never came and the
// old program never ended. The page is loaded again, and the update comes through the new page:
// nothing is offered until the first page's process is gone.
TEST_F(DesktopUpdate, APageWhoseProcessDiesIsLoadedAgainAndTheUpdateStillComes) {
  fs::remove(service_->store().manifest_file());
  auto program = start_program();
  ASSERT_TRUE(wait_until(std::chrono::seconds(120), [&] {
    return program_log().find("window: page loaded") != std::string::npos;
  })) << program_log();
  std::vector<pid_t> pages = program->page_processes();
  ASSERT_FALSE(pages.empty()) << "no page process found";
  for (pid_t page : pages) kill(page, SIGKILL);
  publish_release();

  std::optional<int> status = program->wait_for_exit(std::chrono::seconds(120));
  ASSERT_TRUE(status) << "the program did not end after the update\n" << program_log();
  EXPECT_EQ(*status, 0) << program_log();
  const std::string log = program_log();
  size_t crashed = log.find("window: the page's process crashed");
  size_t reloaded = log.find("window: the page is loaded again");
  ASSERT_NE(crashed, std::string::npos) << log;
  ASSERT_NE(reloaded, std::string::npos) << log;
  EXPECT_LT(crashed, reloaded);
  EXPECT_LT(reloaded, log.find("update: installer started")) << log;
  EXPECT_EQ(testkit::read_file(program_), new_version());
  EXPECT_TRUE(wait_until(std::chrono::seconds(30), [&] { return fs::exists(marker_); }));
}

TEST_F(DesktopUpdate, ATamperedPackageLeavesTheProgramAsItWas) {
  fs::path stored = publish_release();
  testkit::write_file(stored, testkit::read_file(stored) + "# changed after signing\n");
  auto program = start_program();

  // The page's download-and-install is refused; the program reports it and goes on.
  ASSERT_TRUE(wait_until(std::chrono::seconds(120), [&] {
    return program_log().find("command plugin:updater|download_and_install failed:") !=
           std::string::npos;
  })) << program_log();
  EXPECT_NE(program_log().find("signature refused: mismatch"), std::string::npos) << program_log();
  EXPECT_FALSE(program->wait_for_exit(std::chrono::seconds(0))) << program_log();
  EXPECT_EQ(fs::file_size(program_), original_size_);
  EXPECT_FALSE(fs::exists(marker_));
  EXPECT_EQ(std::distance(fs::directory_iterator(program_.parent_path()), fs::directory_iterator()),
            1);
  program->close_window();
  EXPECT_EQ(program->wait_for_exit(std::chrono::seconds(60)), std::optional<int>(0))
      << program_log();
}

// A check the server never answers needs a server that can hold an answer back: the loopback
// test server, which holds the manifest for ten minutes when asked.
class SlowUpdateCheck : public UpdateFixture {
 protected:
  void SetUp() override { prepare(server_.folder()); }
  testkit::UpdateService server_;
};

TEST_F(SlowUpdateCheck, ClosingTheWindowDuringASlowUpdateCheckEndsTheProgramCleanly) {
  const std::string manifest = "/updates/zaqpop/windows.json";
  server_.publish(manifest, R"({"version":"0.3.3"})");
  auto program = start_program(server_.server().https_url(manifest + "?delay=600000"),
                               server_.publisher_key().public_base64, server_.certificates().ca);
  ASSERT_TRUE(wait_until(std::chrono::seconds(120), [&] {
    for (const std::string& line : server_.server().requests()) {
      if (line == "https GET " + manifest + "?delay=600000") return true;
    }
    return false;
  })) << program_log();
  program->close_window();
  std::optional<int> status = program->wait_for_exit(std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the program did not end after its window closed\n" << program_log();
  EXPECT_EQ(*status, 0) << program_log();
  EXPECT_EQ(fs::file_size(program_), original_size_);
}

}  // namespace
}  // namespace zaqpop::updater
