#include "http/rate_limit.h"

#include <algorithm>
#include <iterator>

namespace zaqora::http {

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mutex_);
  const auto refill = [&](Bucket& b) {
    const std::chrono::duration<double> gone = now - b.at;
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
  if (it->second.tokens < 1) return false;
  it->second.tokens -= 1;
  return true;
}

}  // namespace zaqora::http
