// The whole release path, black box, on loopback under Xvfb: the publisher's own commands
// make a key and publish a newer build of the program into a data folder, the real service
// serves it over TLS, and the running program's page finds the update, downloads it, checks
// it and replaces itself; the new program starts and reports its version. Then the ways a
// release can be bad, against the same service: each is refused with its own message and
// nothing is replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "updater/tests/testkit.h"

extern char** environ;

// The running version (0.3.2) and the next patch release (0.3.3), from the build; the failure
// cases publish versions far above both.
constexpr const char* kCurrent = ZAQPOP_TEST_CURRENT_VERSION;
constexpr const char* kNext = ZAQPOP_TEST_NEXT_VERSION;

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool wait_until(std::chrono::seconds limit, const std::function<bool()>& condition) {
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

// A child process with its output in a file; killed and reaped when dropped.
class Child {
 public:
  Child(std::vector<std::string> command, const std::vector<std::string>& extra_environment,
        const fs::path& output) {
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
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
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

  std::optional<int> wait_for_exit(std::chrono::seconds limit) {
    std::optional<int> status;
    wait_until(limit, [&] {
      int raw = 0;
      if (pid_ > 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      }
      return status.has_value();
    });
    return status;
  }

 private:
  pid_t pid_ = -1;
};

class ReleasePath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists(ZAQPOP_SERVICE_PROGRAM))
        << ZAQPOP_SERVICE_PROGRAM << " is missing: build the service first (make build-server)";
    suite_ = new Suite();
  }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }

  // The publisher's side, shared by the tests: keys, certificates, data folder, the service.
  struct Suite {
    testkit::TempDir temp;
    testkit::Certificates certificates = testkit::make_certificates(temp.path());
    fs::path data = temp.path() / "data";
    std::string public_key;
    std::unique_ptr<Child> service;
    std::string origin;  // https://127.0.0.1:<port>

    Suite() {
      fs::create_directories(data);
      // keygen prints the key text; the same text is base64 of the public-key file it wrote.
      release({"keygen", "--out", (temp.path() / "keys").string(), "--unencrypted"});
      release({"keygen", "--out", (temp.path() / "other").string(), "--unencrypted"});
      public_key = testkit::base64(testkit::read_file(temp.path() / "keys/zaqora-release.pub"));
      fs::path log = temp.path() / "service.log";
      service = std::make_unique<Child>(
          std::vector<std::string>{ZAQPOP_SERVICE_PROGRAM, "serve", "--listen", "127.0.0.1:0",
                                   "--data", data.string(), "--tls-cert",
                                   certificates.server_cert.string(), "--tls-key",
                                   certificates.server_key.string()},
          std::vector<std::string>{"HOME=" + temp.path().string()}, log);
      std::smatch match;
      std::regex listening("listening on (https://127\\.0\\.0\\.1:[0-9]+)");
      std::string text;
      wait_until(std::chrono::seconds(60), [&] {
        text = read_or_empty(log);
        return std::regex_search(text, match, listening);
      });
      if (match.empty()) throw std::runtime_error("the service did not start:\n" + text);
      origin = match[1];
    }

    // `zaqora-service release <words>`; answers its first line of output, fails the test
    // with everything it said when it fails.
    std::string release(std::vector<std::string> words) {
      fs::path out = temp.path() / "release.out";
      fs::remove(out);
      words.insert(words.begin(), {ZAQPOP_SERVICE_PROGRAM, "release"});
      Child child(words, {"HOME=" + temp.path().string()}, out);
      std::optional<int> status = child.wait_for_exit(std::chrono::seconds(120));
      std::string text = read_or_empty(out);
      if (status != 0) throw std::runtime_error("release command failed:\n" + text);
      return text.substr(0, text.find('\n'));
    }

    void publish(const std::string& version, const std::string& platform, const fs::path& package,
                 const std::string& key_folder = "keys", bool force = false) {
      std::vector<std::string> words = {"publish",
                                        "--data",
                                        data.string(),
                                        "--game",
                                        "zaqpop",
                                        "--version",
                                        version,
                                        "--platform",
                                        platform,
                                        "--package",
                                        package.string(),
                                        "--secret-key",
                                        (temp.path() / key_folder / "zaqora-release.key").string(),
                                        "--base-url",
                                        origin};
      if (force) words.push_back("--force");
      release(words);
    }

    fs::path manifest() const { return data / "updates/zaqpop/windows.json"; }
    json manifest_json() const { return json::parse(testkit::read_file(manifest())); }
  };

  // The package the updater installs: a zip holding the bare executable.
  static fs::path zip_of(const fs::path& program, const std::string& name) {
    fs::path zip = suite_->temp.path() / name;
    testkit::write_file(
        zip, testkit::make_zip({{"zaqpop", testkit::read_file(program)}}, suite_->temp.path()));
    return zip;
  }

  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = suite_->temp.path() / name;
    fs::create_directories(folder_ / "app");
    fs::create_directories(folder_ / "home");
    program_ = folder_ / "app" / "zaqpop";
    fs::copy_file(ZAQPOP_RELEASE_SHELL, program_);
    report_ = folder_ / "report.txt";
    log_ = folder_ / "program.log";
  }

  std::unique_ptr<Child> start_program() {
    fs::path home = folder_ / "home";
    return std::make_unique<Child>(
        std::vector<std::string>{program_.string()},
        std::vector<std::string>{
            "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "ZAQPOP_TEST_UPDATE_ENDPOINT=" + suite_->origin + "/updates/zaqpop/windows.json",
            "ZAQPOP_TEST_UPDATE_PUBKEY=" + suite_->public_key,
            "ZAQPOP_TEST_UPDATE_CA=" + suite_->certificates.ca.string(),
            "ZAQPOP_TEST_REPORT=" + report_.string()},
        log_);
  }

  std::string report() const { return read_or_empty(report_); }
  std::string diagnostics() const {
    return "report:\n" + report() + "program log:\n" + read_or_empty(log_);
  }

  // The page's update ends in `message`, and the program folder holds only the old program.
  void expect_refused(const std::string& message) {
    std::unique_ptr<Child> program = start_program();
    ASSERT_TRUE(wait_until(std::chrono::seconds(120), [&] {
      return report().find(" failed: ") != std::string::npos;
    })) << diagnostics();
    EXPECT_NE(report().find(" failed: " + message), std::string::npos) << diagnostics();
    EXPECT_EQ(testkit::read_file(program_), testkit::read_file(ZAQPOP_RELEASE_SHELL));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(program_.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(report().find(std::string("started ") + kNext), std::string::npos) << diagnostics();
  }

  static inline Suite* suite_ = nullptr;
  fs::path folder_;
  fs::path program_;
  fs::path report_;
  fs::path log_;
};

TEST_F(ReleasePath, APublishedReleaseReplacesTheProgramWhichStartsAsTheNewVersion) {
  suite_->publish(kNext, "linux-x86_64", zip_of(ZAQPOP_NEXT_RELEASE_SHELL, "next.zip"));
  std::unique_ptr<Child> program = start_program();

  std::optional<int> status = program->wait_for_exit(std::chrono::seconds(180));
  ASSERT_TRUE(status) << "the program did not end after the update\n" << diagnostics();
  EXPECT_EQ(*status, 0) << diagnostics();
  EXPECT_EQ(testkit::read_file(program_), testkit::read_file(ZAQPOP_NEXT_RELEASE_SHELL));

  // The new program reports its version; its own check then finds nothing newer.
  std::smatch started;
  std::regex new_version("started " + std::regex_replace(kNext, std::regex("\\."), "\\.") +
                         " pid ([0-9]+)\n");
  std::string text;
  ASSERT_TRUE(wait_until(std::chrono::seconds(60), [&] {
    text = report();
    return std::regex_search(text, started, new_version);
  })) << diagnostics();
  pid_t new_pid = std::stoi(started[1]);
  EXPECT_TRUE(wait_until(std::chrono::seconds(120), [&] {
    std::string after = report().substr(report().find(std::string("started ") + kNext));
    return after.find("check ok") != std::string::npos;
  })) << diagnostics();
  EXPECT_TRUE(report().starts_with(std::string("started ") + kCurrent + " pid ")) << diagnostics();
  EXPECT_NE(report().find("check ok\ndownload_and_install ok\n"), std::string::npos)
      << diagnostics();
  // The new program is the test's to end: it was started by the old one, not by the test.
  kill(new_pid, SIGTERM);
  if (!wait_until(std::chrono::seconds(15), [&] { return kill(new_pid, 0) != 0; })) {
    kill(new_pid, SIGKILL);
  }
}

TEST_F(ReleasePath, ATamperedPackageIsRefused) {
  suite_->publish("100.0.4", "linux-x86_64", zip_of(ZAQPOP_NEXT_RELEASE_SHELL, "tampered.zip"));
  std::string url = suite_->manifest_json()["platforms"]["linux-x86_64"]["url"];
  fs::path stored = suite_->data / "updates/zaqpop" / url.substr(url.rfind('/') + 1);
  std::string bytes = testkit::read_file(stored);
  bytes[bytes.size() / 2] ^= 0x20;
  testkit::write_file(stored, bytes);
  expect_refused("signature refused: mismatch: the signature does not match the package");
}

TEST_F(ReleasePath, APackageSignedWithAnotherKeyIsRefused) {
  suite_->publish("100.0.5", "linux-x86_64", zip_of(ZAQPOP_NEXT_RELEASE_SHELL, "other.zip"),
                  "other");
  expect_refused("signature refused: key differs: signed with key ");
}

TEST_F(ReleasePath, AManifestWithoutThisPlatformFailsTheCheck) {
  suite_->publish("100.0.6", "windows-x86_64", zip_of(ZAQPOP_NEXT_RELEASE_SHELL, "windows.zip"));
  expect_refused(
      "the platform \"linux-x86_64\" was not found in the response's \"platforms\" object");
}

// A genuine old package (0.0.1) put up again as "100.0.7": the signature is good, but it names
// the old version.
TEST_F(ReleasePath, AnOldPackageReplayedUnderANewerVersionIsRefused) {
  suite_->publish("0.0.1", "linux-x86_64", zip_of(ZAQPOP_RELEASE_SHELL, "old.zip"), "keys",
                  /*force=*/true);
  json replayed = suite_->manifest_json();
  replayed["version"] = "100.0.7";
  testkit::write_file(suite_->manifest(), replayed.dump());
  expect_refused(
      "signature refused: the package was signed for version 0.0.1 but the manifest offers it "
      "as 100.0.7");
}

}  // namespace
}  // namespace zaqpop::updater
