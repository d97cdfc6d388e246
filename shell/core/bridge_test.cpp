// The bridge: permission and origin checks, handlers off the main thread, answers on it.
#include "core/bridge.h"

#include "core/local_origin.h"
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace zaqpop {
namespace {

// Carries a query on purpose: the origin check has to accept the local page whatever follows its
// path.
const char* kPage = ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/index.html?debug";

// The main thread's queue, drained by the test itself.
class MainQueue {
 public:
  // Called from the pool's threads as well as from the test's own.
  void post(Bridge::Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ready_.notify_all();
  }
  // Waits until at least `count` tasks were posted, then runs everything queued.
  void drain(std::size_t count = 1) {
    // The ASSERT below leaves only this function, so after a ten-second timeout the calling test
    // goes on with nothing run.
    std::deque<Bridge::Task> tasks;
    {
      std::unique_lock lock(mutex_);
      ASSERT_TRUE(
          ready_.wait_for(lock, std::chrono::seconds(10), [&] { return tasks_.size() >= count; }));
      // Emptied under the lock and run outside it, so that a task may post another without
      // deadlock. That one waits for the next drain.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Bridge::Task> tasks_;
};

// Each handler registered here shows one behaviour the bridge has to cope with. The test's thread
// plays the main thread, because it alone drains `main`.
struct Fixture : ::testing::Test {
  Fixture() {
    registry.add(std::string(command::kAppVersion),
                 [this](const Json& args, const CommandContext& context, Completion done) {
                   // Written on a worker and read by the test after drain(). The answer is posted
                   // after these writes, so the queue's mutex puts them before the reads.
                   handler_thread = std::this_thread::get_id();
                   seen_args = args;
                   seen_window = context.window;
                   done(CommandResult::Success("0.3.2"));
                 });
    registry.add("plugin:app|name", [this](const Json&, const CommandContext&, Completion done) {
      // Answers twice; the bridge's `answered` flag lets only the first through. The promise is
      // set after the second call, when this handler has nothing left to post, and as it can be
      // set only once, a test should send this command once.
      done(CommandResult::Failure("first"));
      done(CommandResult::Success("second"));
      both_answers_given.set_value();
    });
    registry.add("plugin:app|identifier", [](const Json&, const CommandContext&, Completion) {
      throw std::runtime_error("boom");
    });
    registry.add(std::string(command::kOpenUrl),
                 [](const Json&, const CommandContext& context, Completion done) {
                   // Two messages and the answer make three main-thread tasks, which is the count
                   // a caller has to wait for.
                   context.send(7, {{"event", "Progress"}});
                   context.send(7, {{"event", "Finished"}});
                   done(CommandResult::Success());
                 });
    registry.add(std::string(command::kUpdaterInstall),
                 [](const Json&, const CommandContext& context, Completion done) {
                   // Asked for before the answer on purpose. The bridge only raises a flag here
                   // and looks at it after the reply has been called.
                   context.request_exit();
                   done(CommandResult::Success());
                 });
    // Registered but not granted by the default permissions, so a refusal must come from the
    // permission check and not from a failed lookup.
    registry.add("plugin:secret|run", [this](const Json&, const CommandContext&, Completion done) {
      secret_ran = true;
      done(CommandResult::Success());
    });
  }

  Bridge make_bridge() {
    // The bridge refers to the registry, and its hooks point back into this fixture, so neither
    // may go first. The bridge itself may go before an answer arrives, since the tasks it posts
    // hold copies of the hooks.
    return Bridge(
        registry, default_permissions(),
        Bridge::Hooks{
            [this](Bridge::Task task) { main.post(std::move(task)); },
            [this](Bridge::Task task) { return pool.post(std::move(task)); },
            [this](const std::string& window, std::uint64_t channel, const Json& message) {
              // Needs no lock: the bridge sends channel messages through the main queue, so this
              // runs on the test's thread.
              delivered.push_back({window, channel, message});
            },
            [this] { events.push_back("exit"); },
            pool.stop_token()});
  }

  // Sends a message and returns the answer once the main queue delivered it.
  CommandResult send(const std::string& window, std::string_view page, std::string_view message,
                     std::size_t main_tasks = 1) {
    Bridge bridge = make_bridge();
    std::optional<CommandResult> answer;
    bridge.receive(window, page, message, [&](const CommandResult& result) { answer = result; });
    // A refusal has answered inside receive() and posted nothing, so draining then would wait ten
    // seconds and fail. Otherwise `main_tasks` must count everything posted up to the answer; with
    // fewer, the answer could still be on its way when the drain ends.
    if (!answer) main.drain(main_tasks);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(CommandResult::Failure("no answer"));
  }

  struct Delivery {
    std::string window;
    std::uint64_t channel;
    Json message;
  };
  CommandRegistry registry;
  MainQueue main;
  std::thread::id handler_thread;
  Json seen_args;
  std::string seen_window;
  bool secret_ran = false;
  std::promise<void> both_answers_given;
  std::vector<std::string> events;
  std::vector<Delivery> delivered;
  // Declared last and so destroyed first, while the registry, queue and promise its tasks use
  // still exist.
  WorkerPool pool{2};
};

TEST_F(Fixture, AGrantedCommandRunsOffTheMainThreadAndAnswersThroughIt) {
  Bridge bridge = make_bridge();
  std::optional<CommandResult> answer;
  bridge.receive("main", kPage, R"({"cmd":"plugin:app|version","args":{"a":1}})",
                 [&](const CommandResult& result) { answer = result; });
  main.drain();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->value, "0.3.2");
  EXPECT_NE(handler_thread, std::this_thread::get_id());
  EXPECT_EQ(seen_args, (Json{{"a", 1}}));
  EXPECT_EQ(seen_window, "main");
}

TEST_F(Fixture, MissingArgumentsArriveAsAnEmptyRecord) {
  EXPECT_TRUE(send("main", kPage, R"({"cmd":"plugin:app|version"})").ok);
  EXPECT_EQ(seen_args, Json::object());
  // An explicit null takes another path than a missing key: the lookup returns the null itself,
  // and receive() then swaps it for an empty record.
  EXPECT_TRUE(send("main", kPage, R"({"cmd":"plugin:app|version","args":null})").ok);
  EXPECT_EQ(seen_args, Json::object());
}

TEST_F(Fixture, RefusalsAnswerAtOnceAndRunNothing) {
  struct Case {
    const char* window;
    const char* page;
    const char* message;
    const char* reason;
  };
  // receive() checks the message's shape, then the arguments, the origin, the permission and the
  // registry. Each row passes the checks before the one it aims at; `plugin:updater|check`, for
  // instance, is granted but has no handler in this fixture.
  const Case cases[] = {
      {"main", kPage, R"({"cmd":"plugin:secret|run"})", "not allowed on window main"},
      {"second", kPage, R"({"cmd":"plugin:app|version"})", "not allowed on window second"},
      {"main", "https://evil.example/", R"({"cmd":"plugin:app|version"})", "not the application"},
      {"main", ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost.evil.example/", R"({"cmd":"plugin:app|version"})",
       "not the application"},
      {"main", "", R"({"cmd":"plugin:app|version"})", "not the application"},
      {"main", kPage, R"({"cmd":"plugin:updater|check"})", "is not available"},
      {"main", kPage, R"(not json)", "malformed"},
      {"main", kPage, R"({"command":"plugin:app|version"})", "malformed"},
      {"main", kPage, R"({"cmd":42})", "malformed"},
      {"main", kPage, R"({"cmd":"plugin:app|version","args":[1]})", "must be a record"},
  };
  for (const Case& c : cases) {
    Bridge bridge = make_bridge();
    std::optional<CommandResult> answer;
    bridge.receive(c.window, c.page, c.message,
                   [&](const CommandResult& result) { answer = result; });
    // Nothing was drained, so the answer must have come before receive() returned.
    ASSERT_TRUE(answer) << c.message;
    EXPECT_FALSE(answer->ok) << c.message;
    EXPECT_NE(answer->error.find(c.reason), std::string::npos) << answer->error;
  }
  EXPECT_FALSE(secret_ran);
  // A default-constructed id belongs to no thread, so this shows that the version handler never
  // ran.
  EXPECT_EQ(handler_thread, std::thread::id());
  EXPECT_EQ(main.size(), 0u);
}

TEST_F(Fixture, ThePageHearsOnlyTheFirstAnswer) {
  // Returns once the first answer is delivered, when the handler may still be busy with its
  // second.
  CommandResult answer = send("main", kPage, R"({"cmd":"plugin:app|name"})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "first");
  // Whatever the second answer would post is posted before its handler returns.
  ASSERT_EQ(both_answers_given.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);
  // The first answer's task has been drained, so a second one would be left here. The reply slot
  // posts nothing at its end either, because its reply was already taken out.
  EXPECT_EQ(main.size(), 0u);
}

TEST_F(Fixture, AThrowingHandlerFailsTheCall) {
  CommandResult answer = send("main", kPage, R"({"cmd":"plugin:app|identifier"})");
  EXPECT_FALSE(answer.ok);
  // The bridge wraps the text as "plugin:app|identifier failed: boom"; only the thrown part is
  // looked for.
  EXPECT_NE(answer.error.find("boom"), std::string::npos);
}

TEST_F(Fixture, ChannelMessagesReachThePageInOrderOnTheMainThread) {
  // One worker posts all three tasks in turn and the queue runs from front to back, which keeps
  // the order.
  CommandResult answer = send("main", kPage, R"({"cmd":"plugin:opener|open_url"})", 3);
  EXPECT_TRUE(answer.ok);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].window, "main");
  EXPECT_EQ(delivered[0].channel, 7u);
  EXPECT_EQ(delivered[0].message["event"], "Progress");
  EXPECT_EQ(delivered[1].message["event"], "Finished");
}

TEST_F(Fixture, AnExitAskedForByACommandComesAfterItsAnswerOnTheMainThread) {
  Bridge bridge = make_bridge();
  bridge.receive("main", kPage, R"({"cmd":"plugin:updater|install"})",
                 [&](const CommandResult& result) { events.push_back(result.ok ? "ok" : "fail"); });
  // Holds even if the handler has already finished, because the answer waits in the queue until
  // drain().
  EXPECT_TRUE(events.empty());
  main.drain();
  // Reply and exit belong to the same task, so one drain is enough for both.
  EXPECT_EQ(events, (std::vector<std::string>{"ok", "exit"}));
}

TEST_F(Fixture, OnceThePoolHasStoppedCallsFailAtOnceAndRunNothing) {
  // With the pool stopped its post returns false; receive() then takes the reply back out of the
  // slot and calls it on the spot, so no drain is needed.
  pool.stop();
  Bridge bridge = make_bridge();
  std::optional<CommandResult> answer;
  bridge.receive("main", kPage, R"({"cmd":"plugin:app|version"})",
                 [&](const CommandResult& result) { answer = result; });
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->error.find("closing"), std::string::npos) << answer->error;
  EXPECT_EQ(handler_thread, std::thread::id());
}

// Records the thread that lets go of the last copy of a reply.
struct ReleaseWitness {
  // Shared through a shared_ptr, so copies of the reply hold one witness and the promise is set
  // once, when the last copy goes.
  explicit ReleaseWitness(std::promise<std::thread::id>& released) : released(released) {}
  ~ReleaseWitness() { released.set_value(std::this_thread::get_id()); }
  std::promise<std::thread::id>& released;
};

// On the desktop a reply holds the web view's handle, which must not be let go off the main
// thread; the handler's thread can be the last to hold a completion, after the answer went out.
TEST_F(Fixture, AReplyIsLetGoOnTheMainThreadWhicheverThreadDropsTheCompletionLast) {
  std::promise<void> answer_delivered;
  std::shared_future<void> delivered_signal = answer_delivered.get_future().share();
  registry.add(std::string(command::kUpdaterDownload),
               [&](const Json&, const CommandContext&, Completion done) {
                 done(CommandResult::Success());
                 // Holds the worker's completion until the test has drained the answer, which
                 // makes the worker the last to let go.
                 delivered_signal.wait();  // the main thread has answered; this copy is the last
               });
  registry.add(std::string(command::kUpdaterRelease),
               [&](const Json&, const CommandContext&, Completion done) {
                 // The bridge's task has its own copy of the completion for its catch blocks, so
                 // the slot ends only with that task. Its destructor then posts the unused reply
                 // to the main thread.
                 Completion dropped = std::move(done);  // never answers
               });

  for (const char* message : {R"({"cmd":"plugin:updater|download"})",
                              R"({"cmd":"plugin:updater|release"})"}) {
    SCOPED_TRACE(message);
    std::promise<std::thread::id> released;
    std::future<std::thread::id> released_on = released.get_future();
    std::optional<CommandResult> answer;
    {
      // The bridge ends with this block, and the reply was moved into the slot, so the test itself
      // keeps no copy that could delay the release.
      Bridge bridge = make_bridge();
      bridge.receive("main", kPage, message,
                     [&, witness = std::make_shared<ReleaseWitness>(released)](
                         const CommandResult& result) { answer = result; });
    }
    // Runs the answer in the download case; in the release case the one task merely carries the
    // unused reply back to be destroyed here.
    main.drain();
    if (std::string(message).find("download") != std::string::npos) {
      EXPECT_TRUE(answer && answer->ok);
      answer_delivered.set_value();
    } else {
      EXPECT_FALSE(answer);
    }
    // Whatever the worker posts when it lets go of its copy runs here, on the main thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (released_on.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
      // The size is checked first because drain() on an empty queue would wait ten seconds and
      // then fail.
      if (main.size() > 0) main.drain();
    }
    ASSERT_EQ(released_on.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(released_on.get(), std::this_thread::get_id());
  }
}

TEST(ChannelId, RecognisesOnlyTheChannelForm) {
  // The id has to be a non-negative number under the one key: the text "3" and the number -1 are
  // refused, as are a bare 3 and an empty record.
  EXPECT_EQ(channel_id(Json{{"__channel__", 3}}), 3u);
  EXPECT_FALSE(channel_id(Json{{"__channel__", "3"}}));
  EXPECT_FALSE(channel_id(Json{{"__channel__", -1}}));
  EXPECT_FALSE(channel_id(Json(3)));
  EXPECT_FALSE(channel_id(Json::object()));
}

}  // namespace
}  // namespace zaqpop
