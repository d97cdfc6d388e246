// The Windows updater against the real zaqora-service, under Wine: the check, the download with
// progress and the signature check through the system's own HTTPS client, and the hand-over to
// the installer through the system's process start. tests/windows/layer-service.sh publishes a
// stand-in installer (test_setup.exe) with `release publish` and serves it over TLS on loopback,
// and names everything here through the environment:
//   ZAQPOP_TEST_RELEASE    the honest release, its authority trusted
//   ZAQPOP_TEST_TAMPERED   the same installer changed after signing, its authority trusted
//   ZAQPOP_TEST_UNTRUSTED  an honest release whose authority this machine does not trust
//   ZAQPOP_TEST_REAL       the game's own installer (build/dist), its authority trusted
// each as "<manifest address> <public key> <authority's certificate, DER>", and
//   ZAQPOP_TEST_INSTALLER  the published stand-in installer, for its size
//   ZAQPOP_TEST_MARKER     where the stand-in installer writes its path and arguments
//   ZAQPOP_SELF_TEST       where the game, once installed and started, writes its start-up
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>

#include "testing/testing.h"
#include "updater/tests/windows_testkit.h"
#include "updater/updater.h"

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using windows_testkit::environment;

struct Release {
  std::string endpoint;
  std::string public_key;
  std::string ca;
};

Release release(const char* name) {
  std::istringstream words(environment(name));
  Release found;
  words >> found.endpoint >> found.public_key >> found.ca;
  if (found.ca.empty()) throw std::runtime_error(std::string(name) + " is incomplete");
  return found;
}

UpdaterSettings settings_for(const Release& release) {
  return {release.endpoint, release.public_key, InstallMode::kPassive, "0.3.2", "windows-x86_64"};
}

// The updater's folders for installers in the temporary folder.
std::set<fs::path> installer_folders() {
  std::set<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().starts_with("zaqpop-update-")) found.insert(entry.path());
  }
  return found;
}

class WindowsUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* trusted :
         {"ZAQPOP_TEST_RELEASE", "ZAQPOP_TEST_TAMPERED", "ZAQPOP_TEST_REAL"}) {
      ASSERT_EQ(windows_testkit::trust_root(release(trusted).ca), DWORD{ERROR_SUCCESS}) << trusted;
    }
  }
  void SetUp() override {
    marker_ = environment("ZAQPOP_TEST_MARKER");
    fs::remove(marker_);
  }

  fs::path marker_;
};

TEST_F(WindowsUpdate, FindsDownloadsVerifiesAndStartsTheInstallerPassively) {
  const auto before = installer_folders();
  Updater updater(settings_for(release("ZAQPOP_TEST_RELEASE")));
  auto found = updater.check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "0.3.3");

  std::vector<std::uint64_t> received;
  std::optional<std::uint64_t> total;
  bool exit_requested = false;
  Status installed = updater.download_and_install(
      (*found)->rid,
      [&](std::uint64_t bytes, std::optional<std::uint64_t> of) {
        received.push_back(bytes);
        total = of;
      },
      [&] { exit_requested = true; });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(exit_requested);
  const auto size = fs::file_size(environment("ZAQPOP_TEST_INSTALLER"));
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), size);
  EXPECT_EQ(total, std::optional<std::uint64_t>(size));
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));

  // The installer runs on its own: it was started from a fresh folder of the updater's under the
  // temporary folder, with the passive switches.
  ASSERT_TRUE(zaq::testing::wait_until(60s, [&] { return fs::exists(marker_); }))
      << "the installer did not start";
  std::istringstream lines(windows_testkit::file_text(marker_.string()));
  std::string started_as, first, second, more;
  std::getline(lines, started_as);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, more));
  EXPECT_EQ(first, "/P");
  EXPECT_EQ(second, "/R");
  fs::path installer = fs::u8path(started_as);
  EXPECT_EQ(installer.filename(), "zaqpop-0.3.3-setup.exe");
  EXPECT_FALSE(before.contains(installer.parent_path()));
  EXPECT_TRUE(installer_folders().contains(installer.parent_path())) << started_as;
  EXPECT_EQ(updater.held(), 0u);
}

// The whole way: the game's own installer, handed over with /P /R, installs for this user
// without asking anything and starts the installed game.
TEST_F(WindowsUpdate, TheGamesOwnInstallerInstallsAndStartsTheGame) {
  const fs::path report = environment("ZAQPOP_SELF_TEST");
  fs::remove(report);
  const wchar_t* local_data = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local_data, nullptr);
  const fs::path installed = fs::path(local_data) / L"Programs" / L"zaqpop" / L"zaqpop.exe";
  ASSERT_FALSE(fs::exists(installed)) << "an earlier install was left behind";

  Updater updater(settings_for(release("ZAQPOP_TEST_REAL")));
  auto found = updater.check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  bool exit_requested = false;
  Status installed_ok =
      updater.download_and_install((*found)->rid, nullptr, [&] { exit_requested = true; });
  ASSERT_TRUE(installed_ok) << installed_ok.error();
  EXPECT_TRUE(exit_requested);

  // The game writes its report's first line as it starts.
  EXPECT_TRUE(zaq::testing::wait_until(120s, [&] {
    return windows_testkit::file_text(report.string()).starts_with("start: zaqpop ");
  })) << windows_testkit::file_text(report.string());
  EXPECT_TRUE(fs::exists(installed));
}

TEST_F(WindowsUpdate, ATamperedInstallerIsRefusedAndNothingIsWrittenOrStarted) {
  const auto before = installer_folders();
  Updater updater(settings_for(release("ZAQPOP_TEST_TAMPERED")));
  auto found = updater.check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  bool exit_requested = false;
  Status installed =
      updater.download_and_install((*found)->rid, nullptr, [&] { exit_requested = true; });
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("signature refused"), std::string::npos) << installed.error();
  // The refusal comes before anything is written, so once it is answered nothing can start.
  EXPECT_FALSE(exit_requested);
  EXPECT_EQ(installer_folders(), before);
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(WindowsUpdate, AnUntrustedServerOrAPlainHttpAddressIsRefused) {
  Updater untrusted(settings_for(release("ZAQPOP_TEST_UNTRUSTED")));
  auto answer = untrusted.check();
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("failed"), std::string::npos) << answer.error();

  UpdaterSettings plain = settings_for(release("ZAQPOP_TEST_RELEASE"));
  plain.endpoint.replace(0, 5, "http");
  Updater over_http(plain);
  answer = over_http.check();
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("is not HTTPS"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace zaqpop::updater
