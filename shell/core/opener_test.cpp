// The opener hands only http, https, mailto and tel addresses to the system.
#include "core/opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace zaqpop {
namespace {

// Each row pairs an address with whether check_openable_url must accept it. The refused rows
// include near misses of allowed ones: a single slash after http, a leading space or dash, a
// newline or tab inside the address, and web addresses whose host is empty although a user, port
// or query is present.
TEST(OpenableAddress, OnlyTheFourSchemesPass) {
  const std::pair<const char*, bool> cases[] = {
      {"https://www.zaqora.example/games/zaqfit/", true},
      {"http://www.zaqora.example/", true},
      {"HTTPS://WWW.ZAQORA.EXAMPLE/", true},
      {"mailto:hello@zaqora.example?subject=Hi", true},
      {"tel:+15551234567", true},
      {"https://chat.zaqora.example/share?text=I%20popped%2020", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"zaqpop://zaqpop.localhost/index.html", false},
      {"steam://run/1", false},
      {"ftp://example.com/", false},
      {"vbscript:msgbox", false},
      {"smb://server/share", false},
      {"https:www.zaqora.example", false},
      {"http:/x", false},
      {"//www.zaqora.example", false},
      {"/etc/passwd", false},
      {"-https://x", false},
      {"", false},
      {" https://x", false},
      {"https://x y", false},
      {"https://x\n--help", false},
      {"https://x\tz", false},
      // Web addresses need a host; mail addresses carry only subject, body and cc.
      {"https:///path", false},
      {"http://?q=1", false},
      {"https://user@/", false},
      {"https://:443/", false},
      {"https://user@www.zaqora.example:8443/x", true},
      {"mailto:a@zaqora.example?subject=Hi&body=Text&cc=b@zaqora.example", true},
      {"mailto:a@zaqora.example?Subject=Hi&CC=b@zaqora.example", true},
      {"mailto:a@zaqora.example?bcc=c@elsewhere.example", false},
      {"mailto:a@zaqora.example?subject=Hi&attach=/etc/passwd", false},
      {"mailto:a@zaqora.example?to=c@elsewhere.example", false},
  };
  for (const auto& [url, allowed] : cases) {
    // Result converts to bool only explicitly, hence the cast. The address is streamed because a
    // failed EXPECT does not stop the loop, and the message must tell which row failed.
    EXPECT_EQ(static_cast<bool>(check_openable_url(url)), allowed) << url;
  }
}

TEST(OpenableAddress, TheRefusalNamesTheScheme) {
  auto refused = check_openable_url("file:///etc/passwd");
  // Has to be an ASSERT: error() reads the Error alternative of the variant and would throw if the
  // address had been accepted.
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("'file'"), std::string::npos) << refused.error();
}

// Stands in for the system's handlers: it starts nothing and records what it was given, so a test
// can check both what reached the launcher and what did not.
class RecordingLauncher : public Launcher {
 public:
  Status open(const std::string& target) override {
    std::lock_guard lock(mutex);
    // Recorded before `fail` is looked at, so a failing open still counts as having reached the
    // launcher.
    opened.push_back(target);
    if (fail) return Error{"no handler"};
    return Ok{};
  }
  Status reveal(const std::filesystem::path& item) override {
    std::lock_guard lock(mutex);
    revealed.push_back(item);
    return Ok{};
  }
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed;
  // Makes open() answer an error; reveal() does not look at it.
  bool fail = false;
};

// Runs a command as a plain function call. The reply callback writes to the local `answer` by
// reference, so the handler has to reply before it returns. An unregistered name, or a handler
// that stays silent, yields the failure "never answered".
CommandResult call(const CommandRegistry& registry, std::string_view name, const Json& args) {
  CommandResult answer = CommandResult::Failure("never answered");
  const CommandHandler* handler = registry.find(name);
  if (handler == nullptr) return answer;
  (*handler)(args, CommandContext{}, [&](CommandResult result) { answer = std::move(result); });
  return answer;
}

TEST(OpenerCommands, OpenUrlHandsAnAllowedAddressToTheLauncherOnce) {
  auto launcher = std::make_shared<RecordingLauncher>();
  CommandRegistry registry;
  register_opener_plugin(registry, launcher);
  CommandResult answer = call(registry, command::kOpenUrl, {{"url", "https://x.example/a?b=c"}});
  EXPECT_TRUE(answer.ok) << answer.error;
  // Comparing the whole vector checks two things at once: the address arrives unchanged, and it
  // arrives exactly once.
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"https://x.example/a?b=c"});
}

TEST(OpenerCommands, RefusedOrMalformedCallsNeverReachTheLauncher) {
  auto launcher = std::make_shared<RecordingLauncher>();
  CommandRegistry registry;
  register_opener_plugin(registry, launcher);
  // Two refused schemes, then three malformed arguments: a number as the address, no address at
  // all, and an acceptable address under the wrong key.
  for (const Json& args : {Json{{"url", "file:///etc/passwd"}}, Json{{"url", "javascript:1"}},
                           Json{{"url", 5}}, Json::object(), Json{{"href", "https://x"}}}) {
    CommandResult answer = call(registry, command::kOpenUrl, args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_FALSE(answer.error.empty());
  }
  // One launcher serves all five calls, so a single leak from any of them shows here.
  EXPECT_TRUE(launcher->opened.empty());
}

TEST(OpenerCommands, ALauncherFailureFailsTheCall) {
  auto launcher = std::make_shared<RecordingLauncher>();
  launcher->fail = true;
  CommandRegistry registry;
  register_opener_plugin(registry, launcher);
  // The address is one the scheme check accepts, so the failure can only come from the launcher.
  CommandResult answer = call(registry, command::kOpenUrl, {{"url", "mailto:a@b.example"}});
  EXPECT_FALSE(answer.ok);
  // The launcher's own message must come through; the default of call() would read "never
  // answered".
  EXPECT_EQ(answer.error, "no handler");
}

TEST(OpenerCommands, RevealShowsAnExistingAbsoluteFileAndOpensNothing) {
  auto launcher = std::make_shared<RecordingLauncher>();
  CommandRegistry registry;
  register_opener_plugin(registry, launcher);
  // A real file is needed because a path that does not exist is refused. The stream below is a
  // temporary, closed at the end of its statement, so the file is complete before the command
  // runs.
  auto file = std::filesystem::temp_directory_path() / "zaqpop-reveal-test.txt";
  { std::ofstream(file) << "x"; }
  EXPECT_TRUE(call(registry, command::kRevealItemInDir, {{"path", file.string()}}).ok);
  EXPECT_FALSE(call(registry, command::kRevealItemInDir, {{"path", "relative.txt"}}).ok);
  EXPECT_FALSE(call(registry, command::kRevealItemInDir, {{"path", "/no/such/zaqpop/file"}}).ok);
  std::filesystem::remove(file);
  // One entry after three calls: the relative path and the missing file were refused before the
  // launcher was asked.
  EXPECT_EQ(launcher->revealed, std::vector<std::filesystem::path>{file});
  EXPECT_TRUE(launcher->opened.empty());
}

TEST(CoreCommands, AnswerTheApplicationsIdentity) {
  CommandRegistry registry;
  register_core_commands(registry);
  EXPECT_EQ(call(registry, command::kAppName, {}).value, "zaqpop");
  // The version is spelled out here, so raising the program's version means changing this line
  // too.
  EXPECT_EQ(call(registry, command::kAppVersion, {}).value, "0.3.2");
  EXPECT_EQ(call(registry, command::kAppIdentifier, {}).value, "com.zaqora.zaqpop");
}

}  // namespace
}  // namespace zaqpop
