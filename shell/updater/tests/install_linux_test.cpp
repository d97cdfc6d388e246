// The Linux install layer: the new executable replaces the old in place, and a failure leaves
// the old one.
#include "updater/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "updater/tests/testkit.h"

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;

// Runs LinuxInstallLayer on a small file in a temporary folder that takes the place of the
// installed program. The fixture writes that file anew for each test; a test then builds a layer
// from a path and a process starter, calls install, and checks the returned Status, the file and
// the folder around it. The starter decides how far an install gets: one records command lines,
// one refuses, and the last test uses the system's own, so the new file really runs.
class FailingStarter final : public ProcessStarter {
 public:
  Status start(const CommandLine&) override { return Failure{"no such program"}; }
};

// Directory iteration has no fixed order, so the names are sorted before they are compared.
std::vector<std::string> folder_listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LinuxInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    executable_ = temp_.path() / "zaqpop";
    testkit::write_file(executable_, "old version");
    // A plainly created file gets no execute bits, so finding 0750 after the swap shows that the
    // mode was carried over.
    fs::permissions(executable_, fs::perms(0750));
  }
  testkit::TempDir temp_;
  fs::path executable_;
};

TEST_F(LinuxInstall, ReplacesTheExecutableInPlaceAndStartsIt) {
  auto starter = std::make_shared<testkit::RecordingStarter>();
  LinuxInstallLayer layer(executable_, starter);
  Status installed = layer.install({"", "new version"}, "0.3.3");
  ASSERT_TRUE(installed.ok()) << installed.error();

  EXPECT_EQ(testkit::read_file(executable_), "new version");
  struct stat info;
  ASSERT_EQ(stat(executable_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);  // the old file's permissions, executable
  // A second name here would be a temporary file left over from the swap.
  EXPECT_EQ(folder_listing(temp_.path()), std::vector<std::string>{"zaqpop"});
  ASSERT_EQ(starter->started.size(), 1u);
  EXPECT_EQ(starter->started[0], CommandLine{executable_.string()});
}

TEST_F(LinuxInstall, TakesTheExecutableNamedZaqpopFromAnArchive) {
  LinuxInstallLayer layer(executable_, std::make_shared<testkit::RecordingStarter>());
  EXPECT_TRUE(layer.is_installer_entry("zaqpop"));
  EXPECT_TRUE(layer.is_installer_entry("zaqpop-0.3.3/zaqpop"));
  EXPECT_FALSE(layer.is_installer_entry("zaqpop.desktop"));
  EXPECT_FALSE(layer.is_installer_entry("lib/libzaqpop.so"));
}

TEST_F(LinuxInstall, AFailureBeforeTheSwapLeavesTheOldExecutableAndStartsNothing) {
  auto starter = std::make_shared<testkit::RecordingStarter>();
  // The folder "gone" is never created, so writing the new file fails before anything can be
  // replaced.
  fs::path missing_folder = temp_.path() / "gone" / "zaqpop";
  Status installed = LinuxInstallLayer(missing_folder, starter).install({"", "new"}, "0.3.3");
  ASSERT_FALSE(installed.ok());
  EXPECT_TRUE(installed.error().starts_with("could not write the new executable beside"))
      << installed.error();

  Status empty = LinuxInstallLayer(executable_, starter).install({"", ""}, "0.3.3");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "the update package is empty");

  EXPECT_EQ(testkit::read_file(executable_), "old version");
  EXPECT_EQ(folder_listing(temp_.path()), std::vector<std::string>{"zaqpop"});
  EXPECT_TRUE(starter->started.empty());
}

TEST_F(LinuxInstall, SaysSoWhenTheNewVersionCannotBeStarted) {
  // The swap comes before the start, so after this failure the new version is already in place, as
  // the message says.
  Status installed = LinuxInstallLayer(executable_, std::make_shared<FailingStarter>())
                         .install({"", "new version"}, "0.3.3");
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(),
            "the new version was put in place but could not be started: no such program");
}

// The whole layer with the real process starter: the new "executable" is a script that
// writes down how it was started.
TEST_F(LinuxInstall, TheSystemStarterRunsTheNewExecutable) {
  fs::path marker = temp_.path() / "started.txt";
  // The rename makes the marker appear complete, so the test can read it as soon as it exists.
  std::string script = "#!/bin/sh\necho \"$0 $#\" > " + marker.string() + ".part && mv " +
                       marker.string() + ".part " + marker.string() + "\n";
  LinuxInstallLayer layer(executable_, make_system_process_starter());
  Status installed = layer.install({"", script}, "0.3.3");
  ASSERT_TRUE(installed.ok()) << installed.error();
  // The script runs as its own process and may finish after install returns; this polls for about
  // 200 × 25 ms = 5 seconds.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(fs::exists(marker));
  EXPECT_EQ(testkit::read_file(marker), executable_.string() + " 0\n");
}

}  // namespace
}  // namespace zaqpop::updater
