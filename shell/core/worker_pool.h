// A few background threads for the page's commands, owned by the application. Stopping the pool
// raises its stop token (running transfers watch it and end early), drops what is still queued
// and joins every thread, so no command outlives the application.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace zaqpop {

class WorkerPool {
 public:
  using Task = std::function<void()>;

  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false once the pool is stopping (the task is then dropped unrun).
  bool post(Task task);
  // Raised when the pool stops; long waits inside a task should watch it.
  std::stop_token stop_token() const { return stop_.get_token(); }
  // Raises the stop token, drops queued tasks and waits for the running ones to end. Idempotent.
  void stop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::stop_source stop_;
  std::vector<std::thread> threads_;
};

}  // namespace zaqpop
