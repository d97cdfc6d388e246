// The install layers: what they write, what they start, and that a failure leaves no trace.
#include "updater/install.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "updater/tests/testkit.h"

namespace zaqpop::updater {
namespace {

namespace fs = std::filesystem;

// Checks what WindowsInstallLayer writes and starts without running a real installer, and how a
// command line is quoted. The layer gets a temporary folder, a fixed system folder and a starter
// that either records the command line or refuses it. The recorded line leads the test to the
// written file, whose name, place and bytes are then compared.
class FailingStarter final : public ProcessStarter {
 public:
  Status start(const CommandLine&) override { return Failure{"no such program"}; }
};

// Subfolders are listed as well as files, so an empty result means that nothing at all was left
// behind.
std::vector<std::string> folder_listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ASCII text in the system's own path text (UTF-16 on Windows), for comparisons.
NativeString native(std::string_view ascii) { return NativeString(ascii.begin(), ascii.end()); }

CommandLine native_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& argument : arguments) line.push_back(native(argument));
  return line;
}

class WindowsInstall : public ::testing::Test {
 protected:
  // Layers built within one test share temp_, so files from earlier installs may still be there.
  WindowsInstallLayer layer(std::shared_ptr<ProcessStarter> starter) {
    return WindowsInstallLayer(temp_.path(), "C:\\Windows\\System32", InstallMode::kPassive,
                               std::move(starter));
  }
  testkit::TempDir temp_;
};

TEST_F(WindowsInstall, StartsTheInstallerInPassiveMode) {
  struct Case {
    Installer installer;
    std::string file_name;
    std::vector<std::string> arguments_after;  // what follows the installer's path
    bool through_msiexec;
  };
  // Either the name or the opening bytes can mark an installer: the first and third cases have no
  // name, the second only a name ending in .EXE. The written name comes from the version and the
  // kind, not from the archive's entry.
  const Case cases[] = {
      {{"", "MZ installer"}, "zaqpop-0.3.3-setup.exe", {"/P", "/R"}, false},
      {{"pkg/Zaqpop Setup.EXE", "any bytes"}, "zaqpop-0.3.3-setup.exe", {"/P", "/R"}, false},
      {{"", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12)},
       "zaqpop-0.3.3-setup.msi",
       {"/passive"},
       true},
  };
  for (const Case& c : cases) {
    auto starter = std::make_shared<testkit::RecordingStarter>();
    Status installed = layer(starter).install(c.installer, "0.3.3");
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_EQ(starter->started.size(), 1u);
    const CommandLine& line = starter->started[0];
    // An .exe is started directly, so its path is item 0; with msiexec.exe and /i in front, the
    // path is item 2.
    size_t path_at = c.through_msiexec ? 2 : 0;
    if (c.through_msiexec) {
      ASSERT_EQ(line.size(), 4u);
      EXPECT_EQ(line[0], (fs::path("C:\\Windows\\System32") / "msiexec.exe").native());
      EXPECT_EQ(line[1], native("/i"));
    }
    fs::path written = line.at(path_at);
    EXPECT_EQ(written.filename(), fs::path(c.file_name));
    // Two levels up is the temporary folder, so each installer lies in a subfolder of it.
    EXPECT_EQ(written.parent_path().parent_path(), temp_.path());
    EXPECT_EQ(testkit::read_file(written), c.installer.bytes);
    EXPECT_EQ(CommandLine(line.begin() + path_at + 1, line.end()), native_line(c.arguments_after));
  }
}

TEST_F(WindowsInstall, WritesNothingForAPackageThatIsNoInstallerOrThatCannotStart) {
  auto recording = std::make_shared<testkit::RecordingStarter>();
  // The literal is split because a hex escape takes in every hex digit after it, and the E would
  // become part of \x7f.
  Status not_installer = layer(recording).install({"",
                                                   "\x7f"
                                                   "ELF"},
                                                  "0.3.3");
  ASSERT_FALSE(not_installer.ok());
  EXPECT_EQ(not_installer.error(), "the update package is not a Windows installer");
  EXPECT_TRUE(recording->started.empty());

  // The two bytes "MZ" are enough to pass as an installer, so this failure comes from the starter.
  Status not_started = layer(std::make_shared<FailingStarter>()).install({"", "MZ"}, "0.3.3");
  ASSERT_FALSE(not_started.ok());
  EXPECT_EQ(not_started.error(), "could not start the installer: no such program");
  EXPECT_TRUE(folder_listing(temp_.path()).empty());
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  // Backslashes are doubled only before a quote, including the closing one: in the last case two
  // backslashes and a quote become five backslashes and a quote, 2 × 2 + 1.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"C:\\Temp\\setup.exe", "/P", "/R"}, "C:\\Temp\\setup.exe /P /R"},
      {{"C:\\Users\\Ann Lee\\Temp\\setup.exe", "/P"}, "\"C:\\Users\\Ann Lee\\Temp\\setup.exe\" /P"},
      {{"a", ""}, "a \"\""},
      {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
      {{"a", "C:\\dir with space\\"}, "a \"C:\\dir with space\\\\\""},
      {{"a", "back\\\\\"quote"}, "a \"back\\\\\\\\\\\"quote\""},
  };
  for (const auto& [arguments, line] : cases) {
    EXPECT_EQ(windows_command_line(native_line(arguments)), native(line));
  }
}

}  // namespace
}  // namespace zaqpop::updater
