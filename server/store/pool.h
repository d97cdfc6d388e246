// A small pool of database connections: one per thread in use, made on demand up to a cap.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/result.h"

namespace zaqora {

template <class Conn>
class Pool {
 public:
  using Maker = std::function<Result<std::unique_ptr<Conn>>()>;

  Pool(Maker make, std::size_t cap) : make_(std::move(make)), cap_(cap) {}

  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&&) = default;
    ~Lease() {
      if (conn_) pool_->giveBack(std::move(conn_));
    }
    Conn& operator*() { return *conn_; }
    Conn* operator->() { return conn_.get(); }
    // A connection left in an unknown state is dropped instead of being reused.
    void discard() {
      conn_.reset();
      pool_->forget();
    }

   private:
    Pool* pool_;
    std::unique_ptr<Conn> conn_;
  };

  // Drops every idle connection: after one broke, the others (from the same server) likely have.
  void dropIdle() {
    std::lock_guard lock(mutex_);
    made_ -= idle_.size();
    idle_.clear();
    available_.notify_all();
  }

  Result<Lease> take() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || made_ < cap_; });
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(conn));
    }
    ++made_;
    lock.unlock();
    auto conn = make_();
    if (!conn) {
      forget();
      return Error{conn.error()};
    }
    return Lease(this, std::move(conn.value()));
  }

 private:
  void giveBack(std::unique_ptr<Conn> conn) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(conn));
    }
    available_.notify_one();
  }
  void forget() {
    {
      std::lock_guard lock(mutex_);
      --made_;
    }
    available_.notify_one();
  }

  Maker make_;
  std::size_t cap_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Conn>> idle_;
  std::size_t made_ = 0;
};

}  // namespace zaqora
