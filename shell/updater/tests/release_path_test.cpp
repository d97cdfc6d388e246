// The whole release path, black box, on loopback under Xvfb: the publisher's own commands
// make a key and publish a newer build of the program into a data folder, the real service
// serves it over TLS, and the running program's page finds the update, downloads it, checks
// it and replaces itself; the new program starts and reports its version. Then the ways a
// release can be bad, against the same service: each is refused with its own message and
// nothing is replaced.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/release_service.h"
#include "updater/tests/testkit.h"

// The running version (0.3.2) and the next patch release (0.3.3), from the build; the failure
// cases publish versions far above both.
constexpr const char* kCurrent = ZAQPOP_TEST_CURRENT_VERSION;
constexpr const char* kNext = ZAQPOP_TEST_NEXT_VERSION;

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zaq::testing::Child;
using zaq::testing::read_or_empty;
using zaq::testing::ReleaseService;
using zaq::testing::wait_until;

class ReleasePath : public ::testing::Test {
 protected:
  // The publisher's side, shared by the tests: keys, certificates, data folder, the service.
  static void SetUpTestSuite() { suite_ = new ReleaseService(ZAQPOP_SERVICE_PROGRAM); }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }

  // The package the updater installs: a zip holding the bare executable.
  static fs::path zip_of(const fs::path& program, const std::string& name) {
    fs::path zip = suite_->folder() / name;
    testkit::write_file(
        zip, testkit::make_zip({{"zaqpop", testkit::read_file(program)}}, suite_->folder()));
    return zip;
  }

  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = suite_->folder() / name;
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
            "ZAQPOP_TEST_UPDATE_ENDPOINT=" + suite_->endpoint(),
            "ZAQPOP_TEST_UPDATE_PUBKEY=" + suite_->public_key(),
            "ZAQPOP_TEST_UPDATE_CA=" + suite_->certificates().ca.string(),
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

  static inline ReleaseService* suite_ = nullptr;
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
  suite_->tamper_with_package("linux-x86_64");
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
  json replayed = suite_->store().manifest();
  replayed["version"] = "100.0.7";
  testkit::write_file(suite_->store().manifest_file(), replayed.dump());
  expect_refused(
      "signature refused: the package was signed for version 0.0.1 but the manifest offers it "
      "as 100.0.7");
}

}  // namespace
}  // namespace zaqpop::updater
