// Start-up order and failure, with a stand-in platform that records what it was asked to do.
#include "app/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/local_origin.h"
#include "resources/embedded.h"

namespace zaqpop {
namespace {

// Keeps what run_app hands over, so a test can call the callbacks in `setup` itself, as the view
// would. Nothing here draws a window or spins a loop: run() returns as soon as `while_running`
// does, and that return stands for the window closing.
class FakePlatform : public Platform {
 public:
  Status init() override {
    calls.push_back("init");
    if (!display) return Error{"cannot open the display"};
    return Ok{};
  }
  std::string user_data_dir() override { return "/home/player/.local/share"; }
  std::string user_cache_dir() override { return "/home/player/.cache"; }
  Status set_up_web_view(WebViewSetup given) override {
    calls.push_back("set_up_web_view");
    // Kept after run_app returns, because some tests call `serve` on it only then.
    setup = std::move(given);
    return Ok{};
  }
  Status create_window(const WindowSettings& given) override {
    calls.push_back("create_window");
    window = given;
    return Ok{};
  }
  void run() override {
    calls.push_back("run");
    // Runs on the thread that called run_app, inside the loop's lifetime, so commands sent from it
    // meet a running pool. When it is empty the window closes at once.
    if (while_running) while_running();
  }
  void quit() override { calls.push_back("quit"); }
  // Appended rather than assigned, so a second report would lengthen the text instead of hiding
  // the first.
  void report_start_failure(const std::string& message) override { reported += message; }
  void run_script(const std::string&, const std::string& script) override {
    scripts.push_back(script);
  }
  // Worker threads call this too, hence the lock. The task is only queued; it runs when a test
  // calls drain_until.
  void dispatch_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex);
    queued.push_back(std::move(task));
  }
  // Plays the main thread's queue for at most 500 rounds of 10 ms, about five seconds. It does not
  // say whether `done` came true, so the caller has to check the outcome afterwards.
  void drain_until(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex);
        // The tasks are taken out under the lock and run without it, because a task that
        // dispatches another would otherwise lock the same mutex twice. Tasks added meanwhile wait
        // for the next round.
        tasks.swap(queued);
      }
      for (auto& task : tasks) task();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  bool display = true;
  std::string reported;
  std::vector<std::string> calls;
  WebViewSetup setup;
  // Empty until create_window is called, which is how the failure test knows that no window was
  // made.
  std::optional<WindowSettings> window;
  std::vector<std::string> scripts;
  std::function<void()> while_running;
  std::mutex mutex;
  std::vector<std::function<void()>> queued;
};

// Notes addresses instead of opening them. The lock is there because a test polls count() while a
// command may be calling open() on another thread.
class NullLauncher : public Launcher {
 public:
  Status open(const std::string& target) override {
    std::lock_guard lock(mutex);
    opened.push_back(target);
    return Ok{};
  }
  Status reveal(const std::filesystem::path&) override { return Error{"not used here"}; }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return opened.size();
  }
  std::mutex mutex;
  std::vector<std::string> opened;
};

struct StartUp : ::testing::Test {
  // A complete set that starts without failure and carries no plug-ins; a test changes just the
  // part it is about. The launcher is shared with the fixture, so its list can still be read after
  // run_app has consumed the parts.
  AppParts parts() {
    AppParts made;
    made.table = &site_table();
    for (const auto& icon : window_icons()) made.icons.emplace_back(icon.data, icon.length);
    made.publisher = {"https://play.zaqora.example", "https://www.zaqora.example"};
    made.launcher = launcher;
    return made;
  }
  FakePlatform platform;
  std::shared_ptr<NullLauncher> launcher = std::make_shared<NullLauncher>();
};

TEST_F(StartUp, FailuresPrintTheMessageExitNonZeroAndShowNoWindow) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&, AppParts&)> breakage;
    const char* reason;
  };
  // Lives outside the table of cases because the parts hold only a pointer to it, and it has to
  // outlast the run_app call that reads it.
  const ResourceTable empty({}, {});
  const Case cases[] = {
      {"no display", [](FakePlatform& p, AppParts&) { p.display = false; },
       "cannot open the display"},
      {"bad origin",
       [](FakePlatform&, AppParts& a) { a.publisher.site = "http://www.zaqora.example"; },
       "not an HTTPS origin"},
      {"empty table", [&empty](FakePlatform&, AppParts& a) { a.table = &empty; }, "/index.html"},
      {"no opener", [](FakePlatform&, AppParts& a) { a.launcher = nullptr; }, "opener"},
      {"a plug-in that throws",
       [](FakePlatform&, AppParts& a) {
         // The exception has to end up as the reason in the report, just like an error returned by
         // the platform, and must not leave run_app.
         a.plugins.emplace_back([](CommandRegistry&) -> void {
           throw std::runtime_error("the updater key is unreadable");
         });
       },
       "the updater key is unreadable"},
  };
  for (const Case& c : cases) {
    // A new platform for every case, so calls and reports of an earlier case cannot satisfy the
    // checks of a later one.
    FakePlatform fresh;
    AppParts broken = parts();
    c.breakage(fresh, broken);
    EXPECT_NE(run_app(fresh, std::move(broken)), 0) << c.name;
    EXPECT_TRUE(fresh.reported.starts_with("zaqpop could not start")) << fresh.reported;
    EXPECT_NE(fresh.reported.find(c.reason), std::string::npos) << fresh.reported;
    EXPECT_FALSE(fresh.window) << c.name;
    EXPECT_EQ(std::count(fresh.calls.begin(), fresh.calls.end(), "run"), 0) << c.name;
  }
}

TEST_F(StartUp, ThePluginsComeFirstThenTheWindowThenTheLoop) {
  std::vector<std::string> seen_at_registration;
  AppParts made = parts();
  made.plugins.emplace_back([&](CommandRegistry& registry) {
    // Looks up the opener's command while the plug-in is registering. A null result gives "none";
    // had the opener been registered first, this would record "opener".
    seen_at_registration.push_back(registry.find(command::kOpenUrl) ? "opener" : "none");
  });
  EXPECT_EQ(run_app(platform, std::move(made)), 0) << platform.reported;
  EXPECT_EQ(seen_at_registration, std::vector<std::string>{"none"});
  // The whole list is compared, so an extra call, a missing one or a changed order fails. There is
  // no "quit", since the loop ended by itself.
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"init", "set_up_web_view", "create_window", "run"}));
  EXPECT_EQ(platform.reported, "");
}

TEST_F(StartUp, TheWindowIsMainAsTabled) {
  ASSERT_EQ(run_app(platform, parts()), 0) << platform.reported;
  // The ASSERT above leaves the test when start-up failed, before an empty optional could be
  // dereferenced here.
  const WindowSettings& w = *platform.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "zaqpop");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1100, 800));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(360, 520));
  EXPECT_TRUE(w.centred && w.resizable && w.decorated && w.drag_and_drop);
  EXPECT_FALSE(w.zoom_hotkeys);
  EXPECT_EQ(std::tuple(w.background.r, w.background.g, w.background.b),
            std::tuple(0x13, 0x18, 0x24));
  EXPECT_EQ(w.url, ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/index.html");
  EXPECT_EQ(w.icons.size(), window_icons().size());
}

TEST_F(StartUp, TheViewKeepsItsDataInTheFolderNamedAfterTheIdentifier) {
  ASSERT_EQ(run_app(platform, parts()), 0) << platform.reported;
  EXPECT_EQ(platform.setup.data_directory, "/home/player/.local/share/com.zaqora.zaqpop");
  EXPECT_EQ(platform.setup.cache_directory, "/home/player/.cache/com.zaqora.zaqpop");
  EXPECT_EQ(platform.setup.scheme, ZAQPOP_LOCAL_SCHEME);
}

TEST_F(StartUp, TheSchemeServesTheTableUnderThePolicy) {
  ASSERT_EQ(run_app(platform, parts()), 0) << platform.reported;
  // Query and fragment take no part in the lookup: `/index.html?debug#top` must find the entry
  // `/index.html`.
  SchemeResponse index = platform.setup.serve(ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/index.html?debug#top");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, *site_table().read("/index.html"));
  bool has_policy = false;
  for (const auto& [name, value] : index.headers) {
    if (name == "Content-Security-Policy") {
      has_policy = true;
      // The fixture gives the publisher as play, then www, but the policy lists the site (www)
      // first and the service (play) second. ends_with also pins them as the last sources in the
      // header.
      EXPECT_TRUE(value.ends_with("https://www.zaqora.example https://play.zaqora.example"));
    }
  }
  EXPECT_TRUE(has_policy);
  // An address with the path `/` and one with no path at all both have to yield the index page.
  EXPECT_EQ(platform.setup.serve(ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/").body, index.body);
  EXPECT_EQ(platform.setup.serve(ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost").body, index.body);
  EXPECT_EQ(platform.setup.serve(ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/nope.js").status, 404);
  // Another host on the same scheme is not the application.
  EXPECT_EQ(platform.setup.serve(ZAQPOP_LOCAL_SCHEME "://elsewhere.localhost/index.html").status, 404);
  // The host must match as a whole; sharing the beginning `zaqpop.localhost` is not enough.
  EXPECT_EQ(platform.setup.serve(ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost.evil/index.html").status, 404);
  EXPECT_NE(platform.setup.document_start_script.find("__ZAQPOP__"), std::string::npos);
}

TEST_F(StartUp, ThePagesBridgeReachesTheOpenerWhileTheLoopRuns) {
  std::optional<CommandResult> good;
  std::optional<CommandResult> refused;
  platform.while_running = [&] {
    platform.setup.receive(
        "main", local_origin::index_url(),
        R"({"cmd":"plugin:opener|open_url","args":{"url":"https://x.example/"}})",
        [&](const CommandResult& result) { good = result; });
    platform.setup.receive(
        "main", local_origin::index_url(),
        R"({"cmd":"plugin:opener|open_url","args":{"url":"file:///etc/passwd"}})",
        [&](const CommandResult& result) { refused = result; });
    // The two commands may finish in either order on different workers, so this waits for both
    // answers before letting the loop end.
    platform.drain_until([&] { return good && refused; });
  };
  ASSERT_EQ(run_app(platform, parts()), 0) << platform.reported;
  ASSERT_TRUE(good && refused);
  EXPECT_TRUE(good->ok) << good->error;
  EXPECT_FALSE(refused->ok);
  // Only the https address arrived, so the file address was refused before it reached the
  // launcher.
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"https://x.example/"});
}

TEST_F(StartUp, ClosingWithACommandInFlightStopsItJoinsItAndDropsItsAnswer) {
  // Atomic because the handler sets them on a worker thread while the test thread reads them.
  std::atomic<bool> saw_stop = false;
  std::atomic<bool> started = false;
  AppParts made = parts();
  made.plugins.emplace_back([&](CommandRegistry& registry) {
    registry.add(std::string(command::kUpdaterCheck),
                 [&](const Json&, const CommandContext& context, Completion done) {
                   started = true;
                   // A transfer that would go on for a minute unless told to stop.
                   for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                        !context.stop.stop_requested() && std::chrono::steady_clock::now() < until;) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                   }
                   saw_stop = context.stop.stop_requested();
                   done(CommandResult::Failure("stopped"));
                 });
  });
  bool answered = false;
  platform.while_running = [&] {
    platform.setup.receive("main", local_origin::index_url(), R"({"cmd":"plugin:updater|check"})",
                           [&](const CommandResult&) { answered = true; });
    // Waits up to ten seconds for the handler to begin; closing earlier might leave no command in
    // flight to stop.
    for (int i = 0; i < 1000 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };  // the window closes with the check still running
  auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(run_app(platform, std::move(made)), 0) << platform.reported;
  EXPECT_TRUE(started);
  EXPECT_TRUE(saw_stop);  // run_app returned only once the command had ended
  // Thirty seconds lies between a prompt stop, which takes the handler about a millisecond to
  // notice, and the sixty seconds it would run if nobody stopped it.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
  // The condition never holds, so all 500 rounds pass, about five seconds, and a late answer gets
  // every chance to show itself.
  platform.drain_until([] { return false; });  // whatever the loop still holds runs now
  EXPECT_FALSE(answered);
}

TEST_F(StartUp, OnlyTheLocalOriginLoadsAndAClickedWebLinkGoesToTheOpener) {
  bool outside_allowed = true;
  bool home_allowed = false;
  platform.while_running = [&] {
    home_allowed = platform.setup.navigate({ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/index.html", false, false});
    // Differs from the next call in its first flag. Both outside addresses are kept from loading,
    // but only this one, with the flag true, may appear in the launcher's list.
    outside_allowed = platform.setup.navigate({"https://www.zaqora.example/games/", true, false});
    EXPECT_FALSE(platform.setup.navigate({"https://www.zaqora.example/other/", false, false}));
    // Waits inside the loop's lifetime, because once the loop ends background work is stopped and
    // the address might not be opened.
    for (int i = 0; i < 1000 && launcher->count() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  ASSERT_EQ(run_app(platform, parts()), 0) << platform.reported;
  EXPECT_TRUE(home_allowed);
  EXPECT_FALSE(outside_allowed);
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"https://www.zaqora.example/games/"});
}

}  // namespace
}  // namespace zaqpop
