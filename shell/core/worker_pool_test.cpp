// The worker pool and the main-thread dispatcher: what happens to work when the program closes.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "core/main_dispatcher.h"

namespace zaqpop {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, StoppingTellsRunningTasksDropsQueuedOnesAndJoins) {
  WorkerPool pool(1);
  std::promise<void> started;
  std::atomic<bool> saw_stop = false;
  std::atomic<bool> queued_ran = false;
  ASSERT_TRUE(pool.post([&, stop = pool.stop_token()] {
    started.set_value();
    // Waits as a transfer would, until told to stop (or a deadline far beyond the test's).
    for (auto until = std::chrono::steady_clock::now() + 60s;
         !stop.stop_requested() && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(1ms);
    }
    saw_stop = stop.stop_requested();
  }));
  ASSERT_TRUE(pool.post([&] { queued_ran = true; }));
  started.get_future().wait();

  pool.stop();
  EXPECT_TRUE(saw_stop);      // stop() returned only after the running task ended
  EXPECT_FALSE(queued_ran);   // the one behind it never ran
  EXPECT_FALSE(pool.post([&] { queued_ran = true; }));
  pool.stop();  // again: nothing left to do
  EXPECT_FALSE(queued_ran);
}

TEST(WorkerPool, ATaskThatThrowsDoesNotTakeItsThreadDown) {
  WorkerPool pool(1);
  std::promise<void> later;
  pool.post([] { throw std::runtime_error("boom"); });
  pool.post([&] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
}

TEST(MainDispatcher, NothingRunsOnceClosedNotEvenWhatWasAlreadyQueued) {
  std::vector<MainDispatcher::Task> loop;  // the main thread's queue, run by the test
  MainDispatcher dispatcher([&](MainDispatcher::Task task) { loop.push_back(std::move(task)); });
  std::vector<int> ran;
  dispatcher.post([&] { ran.push_back(1); });
  dispatcher.post([&] { ran.push_back(2); });
  loop[0]();
  dispatcher.close();
  loop[1]();                                   // queued before close, run after: dropped
  dispatcher.post([&] { ran.push_back(3); });  // a late answer: never even queued
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_EQ(loop.size(), 2u);
  EXPECT_TRUE(dispatcher.closed());
}

}  // namespace
}  // namespace zaqpop
