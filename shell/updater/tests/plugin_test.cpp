// The updater's commands as the shell runs them for the page.
#include "updater/plugin.h"

#include <gtest/gtest.h>

#include <mutex>

#include "updater/tests/testkit.h"

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;

// Each test gets its own Updater, registry and context, while the server and its folder are shared
// by the suite. A manifest published by one test stays on the server, so each test publishes its
// own before its first check.
class UpdaterCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new testkit::UpdateService(); }
  static void TearDownTestSuite() { delete service_; }

  void SetUp() override {
    executable_ = service_->folder() / "zaqpop";
    // The folder outlives a test, and an install overwrites this file, so the old contents are put
    // back before each test.
    testkit::write_file(executable_, "version 0.3.2");
    UpdaterSettings settings{service_->server().https_url("/updates/zaqpop/windows.json"),
                             service_->publisher_key().public_base64, InstallMode::kPassive,
                             "0.3.2", "linux-x86_64"};
    Updater::Edges edges;
    // The loopback server's certificate comes from the test's own authority, which the HTTPS
    // client has to be told about.
    edges.https.ca_bundle_path = service_->certificates().ca;
    // Local copies let the factory below hold the path and a share of the starter without holding
    // the fixture. The starter is the same object as starter_, so the tests can see what the
    // install layer asked it to start.
    fs::path executable = executable_;
    auto starter = starter_;
    edges.install_layer = [executable, starter]() -> Result<std::unique_ptr<InstallLayer>> {
      return std::unique_ptr<InstallLayer>(
          std::make_unique<LinuxInstallLayer>(executable, starter));
    };
    updater_ = std::make_shared<Updater>(settings, std::move(edges));
    register_plugin(registry_, updater_);

    context_.window = "main";
    context_.send = [this](std::uint64_t channel, Json message) {
      // The lock covers messages sent from another thread. The tests read sent_ without it, and
      // only after the command has answered.
      std::lock_guard lock(mutex_);
      sent_.emplace_back(channel, std::move(message));
    };
    context_.request_exit = [this] { ++exit_requests_; };
  }

  // Runs a command through its registered handler and expects exactly one answer before the
  // handler returns. The completion refers to locals of this call, so it must not be called later.
  // No answer becomes the failure "no answer", and a second one fails the count.
  CommandResult invoke(std::string_view name, const Json& args) {
    const CommandHandler* handler = registry_.find(name);
    // ASSERT_NE cannot be used in a function that returns a value, so the null handler is reported
    // here and turned into a failure on the next line.
    EXPECT_NE(handler, nullptr) << name;
    if (!handler) return CommandResult::Failure("no handler");
    std::optional<CommandResult> answer;
    int answers = 0;
    (*handler)(args, context_, [&](CommandResult result) {
      ++answers;
      answer = std::move(result);
    });
    EXPECT_EQ(answers, 1) << name;
    return answer.value_or(CommandResult::Failure("no answer"));
  }

  static inline testkit::UpdateService* service_ = nullptr;
  std::shared_ptr<Updater> updater_;
  fs::path executable_;
  std::shared_ptr<testkit::RecordingStarter> starter_ =
      std::make_shared<testkit::RecordingStarter>();
  CommandRegistry registry_;
  CommandContext context_;
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, Json>> sent_;
  int exit_requests_ = 0;
};

TEST_F(UpdaterCommands, CheckThenDownloadAndInstallWithProgressOnTheChannel) {
  // The package is 10 + 8 + 100000 = 100018 bytes, the number that the last progress message must
  // give both as received and as total. It is not a ZIP, so it is installed as it is.
  std::string package = "#!/bin/sh\n# 0.3.3\n" + std::string(100000, '#');
  std::string url = service_->publish("/packages/zaqpop", package);
  service_->publish(
      "/updates/zaqpop/windows.json",
      Json{{"version", "0.3.3"}, {"url", url}, {"signature", service_->sign(package)}}.dump());

  CommandResult checked = invoke(command::kUpdaterCheck, Json::object());
  ASSERT_TRUE(checked.ok) << checked.error;
  EXPECT_EQ(checked.value["version"], "0.3.3");
  EXPECT_EQ(checked.value["available"], true);
  // The manifest above gives no date, and the answer then leaves the key out instead of carrying a
  // null.
  EXPECT_FALSE(checked.value.contains("date"));

  CommandResult installed =
      invoke(command::kUpdaterDownloadAndInstall,
             Json{{"rid", checked.value["rid"]}, {"onEvent", {{"__channel__", 7u}}}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_TRUE(installed.value.is_null());
  EXPECT_EQ(testkit::read_file(executable_), package);
  // One start and one exit request belong together: the new program is launched once and the old
  // one is asked to leave once.
  EXPECT_EQ(starter_->started.size(), 1u);
  EXPECT_EQ(exit_requests_, 1);
  EXPECT_EQ(updater_->held(), 0u);  // installed: neither the update nor its bytes are kept

  // Stops the test before sent_.size() - 2 below could wrap around on a shorter list. The number
  // of progress messages is left open; only the last two messages are pinned down.
  ASSERT_GE(sent_.size(), 2u);
  for (const auto& [channel, message] : sent_) EXPECT_EQ(channel, 7u);
  EXPECT_EQ(sent_.back().second, Json({{"event", "Finished"}}));
  const Json& last_progress = sent_[sent_.size() - 2].second;
  EXPECT_EQ(last_progress["event"], "Progress");
  EXPECT_EQ(last_progress["data"]["received"], package.size());
  EXPECT_EQ(last_progress["data"]["total"], package.size());
}

TEST_F(UpdaterCommands, AReleasedUpdateOrDownloadIsGone) {
  std::string package = "#!/bin/sh\n# 0.3.3\n";
  std::string url = service_->publish("/packages/zaqpop-release", package);
  service_->publish(
      "/updates/zaqpop/windows.json",
      Json{{"version", "0.3.3"}, {"url", url}, {"signature", service_->sign(package)}}.dump());
  CommandResult checked = invoke(command::kUpdaterCheck, Json::object());
  ASSERT_TRUE(checked.ok) << checked.error;
  CommandResult bytes = invoke(command::kUpdaterDownload, Json{{"rid", checked.value["rid"]}});
  ASSERT_TRUE(bytes.ok) << bytes.error;
  // The update found by the check and the downloaded bytes are held under separate handles, so
  // each has to be released on its own.
  EXPECT_EQ(updater_->held(), 2u);

  EXPECT_TRUE(invoke(command::kUpdaterRelease, Json{{"rid", bytes.value}}).ok);
  EXPECT_EQ(updater_->held(), 1u);
  // The update itself is still held at this point, but the handle of the released bytes no longer
  // leads to anything installable.
  CommandResult install = invoke(command::kUpdaterInstall, Json{{"rid", bytes.value}});
  EXPECT_FALSE(install.ok);
  EXPECT_NE(install.error.find("nothing to install"), std::string::npos) << install.error;

  EXPECT_TRUE(invoke(command::kUpdaterRelease, Json{{"rid", checked.value["rid"]}}).ok);
  EXPECT_EQ(updater_->held(), 0u);
  // Releasing is not idempotent: a handle that is already gone is an error, as is a missing one.
  CommandResult again = invoke(command::kUpdaterRelease, Json{{"rid", checked.value["rid"]}});
  EXPECT_FALSE(again.ok);
  EXPECT_FALSE(invoke(command::kUpdaterRelease, Json::object()).ok);
  EXPECT_EQ(testkit::read_file(executable_), "version 0.3.2");
  EXPECT_EQ(exit_requests_, 0);
}

TEST_F(UpdaterCommands, FailuresReachThePageAsMessages) {
  // The offered version equals the running 0.3.2, so the check succeeds with null, even though
  // this manifest has no url or signature.
  service_->publish("/updates/zaqpop/windows.json", R"({"version":"0.3.2"})");
  CommandResult current = invoke(command::kUpdaterCheck, Json::object());
  ASSERT_TRUE(current.ok) << current.error;
  EXPECT_TRUE(current.value.is_null());

  // The check above found nothing to hold, so handle 1 is well formed but unknown. The last three
  // cases fail earlier, on the argument itself: absent, a string, and negative.
  const std::pair<std::string_view, Json> cases[] = {
      {command::kUpdaterInstall, Json{{"rid", 1}}},
      {command::kUpdaterDownload, Json{{"rid", 1}}},
      {command::kUpdaterDownloadAndInstall, Json::object()},
      {command::kUpdaterDownloadAndInstall, Json{{"rid", "1"}}},
      {command::kUpdaterDownloadAndInstall, Json{{"rid", -1}}},
  };
  // Paired with cases by index, so a case added or moved there needs the same change here.
  const char* messages[] = {"nothing to install: handle 1 holds no downloaded update",
                            "no update is held under handle 1",
                            "the argument \"rid\" is missing or not a handle",
                            "the argument \"rid\" is missing or not a handle",
                            "the argument \"rid\" is missing or not a handle"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    CommandResult result = invoke(cases[i].first, cases[i].second);
    EXPECT_FALSE(result.ok) << cases[i].first;
    EXPECT_EQ(result.error, messages[i]);
  }
  EXPECT_EQ(exit_requests_, 0);
  EXPECT_TRUE(starter_->started.empty());
}

}  // namespace
}  // namespace zaqpop::updater
