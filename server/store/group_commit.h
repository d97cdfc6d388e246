// Group commit for the embedded store: one writer thread takes every write waiting, runs each in
// a savepoint of one transaction, commits once (one flush to disk under synchronous=FULL) and
// only then answers each of them. A write that fails rolls back to its savepoint alone, so the
// others of its batch still commit; none is answered as done before its commit is on disk.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/result.h"

namespace zaqora {

// `Conn` offers `Status exec(const char*)` and `bool inTransaction()`.
template <class Conn>
class GroupCommit {
 public:
  using Work = std::function<Status(Conn&)>;
  using Opener = std::function<Result<std::unique_ptr<Conn>>()>;

  // A batch takes at most this many writes, so that a commit never waits on an endless queue.
  static constexpr std::size_t kMaxBatch = 256;

  explicit GroupCommit(Opener open) : open_(std::move(open)), thread_([this] { loop(); }) {}
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;
  ~GroupCommit() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Writes waiting for the writer, and transactions committed so far.
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  std::size_t commits() {
    std::lock_guard lock(mutex_);
    return commits_;
  }

  // Runs `work` in the next batch and returns once that batch committed (or failed). The work's
  // own error comes back as it is; a failed commit fails every write of the batch.
  Status run(Work work) {
    Job job{std::move(work), {}};
    auto done = job.done.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&job);
    }
    wake_.notify_one();
    return done.get();
  }

 private:
  struct Job {
    Work work;
    std::promise<Status> done;
  };

  void loop() {
    for (;;) {
      std::vector<Job*> batch;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to write
        while (!queue_.empty() && batch.size() < kMaxBatch) {
          batch.push_back(queue_.front());
          queue_.pop_front();
        }
      }
      commit(batch);
    }
  }

  void answer(std::vector<Job*>& jobs, std::vector<Status>& results) {
    for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i]->done.set_value(std::move(results[i]));
    jobs.clear();
    results.clear();
  }
  void failAll(std::vector<Job*>& jobs, const std::string& error) {
    for (auto* job : jobs) job->done.set_value(Error{error});
    jobs.clear();
  }

  void commit(std::vector<Job*>& batch) {
    if (!conn_) {
      auto opened = open_();
      if (!opened) return failAll(batch, opened.error());
      conn_ = std::move(opened.value());
    }
    // The writes run so far in the open transaction, and what each answered.
    std::vector<Job*> open;
    std::vector<Status> results;
    std::size_t next = 0;
    while (next < batch.size()) {
      if (open.empty()) {
        if (auto s = conn_->exec("BEGIN IMMEDIATE"); !s) {
          std::vector<Job*> rest(batch.begin() + std::ptrdiff_t(next), batch.end());
          return failAll(rest, s.error());
        }
      }
      Job* job = batch[next++];
      Status result = Error{"not run"};
      if (auto s = conn_->exec("SAVEPOINT one_write"); !s) {
        result = Error{s.error()};
      } else {
        result = job->work(*conn_);
        if (conn_->inTransaction()) {
          if (!result) (void)conn_->exec("ROLLBACK TO one_write");
          (void)conn_->exec("RELEASE one_write");
        }
      }
      if (!conn_->inTransaction()) {
        // The database ended the transaction itself (out of disk, an I/O error): what the
        // batch wrote so far is gone, so none of it is answered as done.
        std::vector<Job*> lost(open);
        lost.push_back(job);
        const std::string error = result ? std::string("the transaction was rolled back")
                                         : result.error();
        failAll(lost, error);
        open.clear();
        results.clear();
        continue;
      }
      open.push_back(job);
      results.push_back(std::move(result));
    }
    if (open.empty()) return;
    if (auto s = conn_->exec("COMMIT"); !s) {
      if (conn_->inTransaction()) (void)conn_->exec("ROLLBACK");
      return failAll(open, s.error());
    }
    {
      std::lock_guard lock(mutex_);
      ++commits_;
    }
    answer(open, results);
  }

  Opener open_;
  std::unique_ptr<Conn> conn_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  bool stop_ = false;
  std::size_t commits_ = 0;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace zaqora
