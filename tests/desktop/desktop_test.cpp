// The real program's window under Xvfb (run by ctest through xvfb-run), driven through the
// probe build: same parts as the program, plus a script in the page that reports on stdout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using zaqpop::desktop::Outcome;
using zaqpop::desktop::run;

// Gives each test a temporary folder of its own and a way to run one page script in the probe
// build. The prepared script, the cache and, by default, the data live under it, so runs within
// one test share storage while separate tests do not.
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
    // The parameters go in front of the body, so the script can use PARAMS from its first line.
    // The temporary stream closes at the end of this statement, which writes the file out before
    // the probe opens it.
    std::ofstream(prepared) << "const PARAMS = { serviceOrigin: '" << ZAQPOP_SERVICE_ORIGIN
                            << "', siteOrigin: '" << ZAQPOP_SITE_ORIGIN << "' };\n"
                            << body;
    Outcome outcome =
        run(ZAQPOP_PROBE, {prepared.string()},
            {"XDG_DATA_HOME=" + data_home.string(), "XDG_CACHE_HOME=" + (home / "cache").string()});
    // ASSERT needs a function returning void, so a timeout is only recorded here and the test goes
    // on. A killed probe has status 137, which a caller's check for 0 also catches.
    EXPECT_FALSE(outcome.timed_out) << outcome.all();
    return outcome;
  }
  Outcome probe(const std::string& script) { return probe(script, home / "data"); }

  fs::path home;
};

// Sizes are checked from two sides: "page: " lines are what the script saw, and "window " lines
// are what the probe read from GTK.
TEST_F(Desktop, TheWindowOpensAt1100By800CentredAndStopsAtItsMinimum) {
  Outcome out = probe("window.js");
  ASSERT_EQ(out.status, 0) << out.all();
  ASSERT_TRUE(out.has("page: inner 1100x800")) << out.all();
  // window <width> <height> <x> <y> <screen width> <screen height> <icons> <title>
  std::vector<std::vector<std::string>> reports;
  for (const auto& line : out.lines) {
    if (line.rfind("window ", 0) != 0) continue;
    // The 7 characters of "window " are dropped, and splitting at blanks puts the first word of
    // the title at index 7.
    std::istringstream fields(line.substr(7));
    reports.emplace_back(std::istream_iterator<std::string>(fields),
                         std::istream_iterator<std::string>());
  }
  // Both reports are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(reports.size(), 2u) << out.all();
  const auto& first = reports[0];
  EXPECT_EQ(first[0], "1100");
  EXPECT_EQ(first[1], "800");
  EXPECT_EQ(first[7], "zaqpop");
  // The window carries every icon size the art build made.
  int icon_files = 0;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // Each file that exists adds 1, so the expected number follows what was built.
    icon_files += fs::exists(fs::path(ZAQPOP_ICON_DIR) / ("icon-" + std::to_string(size) + ".png"));
  }
  EXPECT_EQ(first[6], std::to_string(icon_files));
  const int x = std::stoi(first[2]);
  const int y = std::stoi(first[3]);
  // On a monitor 1920 pixels wide, x should be (1920 - 1100) / 2 = 410, and 408 to 412 passes.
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
  // Only the start of the name is fixed. This check also makes sure the loop below has at least
  // one line to look at.
  EXPECT_TRUE(out.has_prefix("page: served /assets/app-")) << out.all();
  for (const auto& line : out.lines) {
    if (line.rfind("page: served ", 0) != 0) continue;
    EXPECT_NE(line.find(" 200 "), std::string::npos) << line;
    // The blank after .js marks the end of the name, so .json does not count as a script; whatever
    // is not a script must be a style sheet.
    const bool script = line.find(".js ") != std::string::npos;
    EXPECT_NE(line.find(script ? "text/javascript" : "text/css"), std::string::npos) << line;
  }
  EXPECT_TRUE(out.has("page: missing 404")) << out.all();
}

// Each probe call is a separate process that has ended before the next one starts, so the value
// can only come back from disk.
TEST_F(Desktop, AValueInLocalStorageIsThereAfterTheProgramRestarts) {
  Outcome first = probe("storage-write.js");
  ASSERT_EQ(first.status, 0) << first.all();
  ASSERT_TRUE(first.has("page: wrote kept across restarts")) << first.all();
  Outcome second = probe("storage-read.js");
  ASSERT_EQ(second.status, 0) << second.all();
  EXPECT_TRUE(second.has("page: read kept across restarts")) << second.all();
  // It lives in the folder named after the application identifier.
  EXPECT_TRUE(fs::is_directory(home / "data" / "com.zaqora.zaqpop"));
  // All three runs share the cache folder and only the data folder differs, so null here ties the
  // value to the data folder.
  Outcome elsewhere = probe("storage-read.js", home / "other-data");
  EXPECT_TRUE(elsewhere.has("page: read null")) << elsewhere.all();
}

TEST_F(Desktop, TheOfflineWorkerIsNotRegistered) {
  Outcome out = probe("worker.js");
  ASSERT_EQ(out.status, 0) << out.all();
  EXPECT_TRUE(out.has("page: protocol zaqpop:")) << out.all();
  EXPECT_TRUE(out.has("page: load-state complete")) << out.all();
  EXPECT_TRUE(out.has("page: offline-worker-asked 0")) << out.all();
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
  EXPECT_TRUE(out.has("page: direct handler undefined")) << out.all();
  EXPECT_TRUE(out.has("page: garbled rejected malformed bridge message")) << out.all();
  // Only the two accepted addresses reached the opener.
  std::vector<std::string> opened;
  for (const auto& line : out.lines) {
    // The match must be at the start: these lines come from the probe's launcher, while the page's
    // own reports begin with "page: ".
    if (line.rfind("opened ", 0) == 0) opened.push_back(line);
  }
  // Comparing whole vectors fixes the order as well, and one extra or missing address fails the
  // test.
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
  // The script receives both origins through PARAMS. A line naming either, such as a violation
  // reported for it, fails the test.
  for (const auto& line : out.lines) {
    EXPECT_EQ(line.find(ZAQPOP_SERVICE_ORIGIN), std::string::npos) << line;
    EXPECT_EQ(line.find(ZAQPOP_SITE_ORIGIN), std::string::npos) << line;
  }
}

TEST_F(Desktop, TheViewStaysOnTheGameAndClickedWebLinksGoToTheBrowser) {
  Outcome out = probe("navigation.js");
  ASSERT_EQ(out.status, 0) << out.all();
  EXPECT_TRUE(out.has("page: open refused")) << out.all();
  EXPECT_TRUE(out.has("page: opened https://www.zaqora.example/clicked")) << out.all();
  EXPECT_TRUE(out.has("page: still zaqpop://zaqpop.localhost/index.html")) << out.all();
  // A frame of the game's own origin is not the main frame: no bridge, no way to the shell.
  EXPECT_TRUE(out.has("page: frame bridge undefined handler undefined")) << out.all();
  std::vector<std::string> opened;
  for (const auto& line : out.lines) {
    if (line.rfind("opened ", 0) == 0) opened.push_back(line);
  }
  // The launcher prints a line for each address it is given, so a refused open that still got
  // through would show as a second entry.
  EXPECT_EQ(opened, std::vector<std::string>{"opened https://www.zaqora.example/clicked"})
      << out.all();
}

TEST_F(Desktop, WithoutADisplayTheProgramSaysItCouldNotStart) {
  // This runs the program itself, not the probe. An entry with nothing after the equals sign
  // removes the variable, so the display that xvfb-run provides does not reach the child.
  Outcome out = run(ZAQPOP_PROGRAM, {},
                    {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=" + (home / "data").string()});
  // The -1 of a failed spawn would pass this too, so the message is checked as well: run() then
  // writes "could not start" and the path, which does not match the program's own wording.
  EXPECT_NE(out.status, 0);
  // Its own line on standard error, among the step log's lines.
  const bool said = out.errors.rfind("zaqpop could not start: ", 0) == 0 ||
                    out.errors.find("\nzaqpop could not start: ") != std::string::npos;
  EXPECT_TRUE(said) << out.errors;
  EXPECT_TRUE(out.lines.empty());
}

}  // namespace
