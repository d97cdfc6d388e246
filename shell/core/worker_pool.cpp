/*
 * Runs posted tasks on a fixed number of threads. post() queues a task under the mutex and wakes
 * one thread; work() takes tasks in order and runs them outside the lock. stop() sets the flag
 * that ends both, empties the queue and joins.
 */
#include "core/worker_pool.h"

#include <cstdio>
#include <exception>

namespace zaqpop {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      stopping_ = true;
      stop_.request_stop();
    }
    dropped.swap(queue_);
  }
  wake_.notify_all();
  dropped.clear();  // outside the lock: a task's captures may take time to destroy
  for (std::thread& thread : threads_) {
    // A task may call stop() from a pool thread, which cannot join itself; threads already joined
    // are skipped on a repeated call.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
}

void WorkerPool::work() {
  while (true) {
    // Declared inside the loop so that a finished task's captures are destroyed before the next
    // wait.
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Checked before the queue, so stopping wins over waiting tasks.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task must not end the thread: whatever escapes it is reported and dropped.
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "zaqpop: a background task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "zaqpop: a background task failed\n");
    }
  }
}

}  // namespace zaqpop
