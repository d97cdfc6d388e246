/*
 * Keeps a bucket of tokens per address and refills it when it is looked up, so no timer runs. The
 * public methods take mutex_ first and then go through bucket(), which does no locking itself. The
 * reference it returns is good only under that lock, since a later call may erase the bucket.
 */
#include "http/rate_limit.h"

#include <algorithm>
#include <iterator>

namespace zaqora::http {

RateLimiter::Bucket& RateLimiter::bucket(const std::string& address, Clock::time_point now) {
  const auto refill = [&](Bucket& b) {
    const std::chrono::duration<double> gone = now - b.at;
    // At rate 5 and burst 10, a bucket at 2 tokens holds 8 after 1.2 seconds; after 3 seconds it
    // is capped at 10.
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, gone.count()) * rate_);
    b.at = now;
  };
  if (buckets_.size() > 100'000) {
    // Forget addresses whose buckets have filled up again: they owe nothing.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      refill(it->second);
      it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  if (!fresh) refill(it->second);
  return it->second;
}

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mutex_);
  auto& b = bucket(address, now);
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

bool RateLimiter::available(const std::string& address, Clock::time_point now) {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mutex_);
  return bucket(address, now).tokens >= 1;
}

void RateLimiter::charge(const std::string& address, Clock::time_point now) {
  if (rate_ <= 0) return;
  std::lock_guard lock(mutex_);
  bucket(address, now).tokens -= 1;
}

}  // namespace zaqora::http
