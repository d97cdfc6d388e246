// How many connections the service holds: all together, per client address, and a few slots at
// the top kept for loopback (health checks of the machine's own supervisor).
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zaqora::http {

class ConnectionLimits {
 public:
  enum class Admission { Admitted, Full, AddressFull };

  // `perAddress` 0 = no per-address limit. `loopbackReserve` slots of `total` are for loopback.
  ConnectionLimits(std::size_t total, std::size_t perAddress, std::size_t loopbackReserve)
      : total_(total), perAddress_(perAddress), reserve_(std::min(loopbackReserve, total)) {}

  // An empty key is not counted per address (a trusted proxy speaks for many clients).
  Admission admit(const std::string& key, bool loopback) {
    std::lock_guard lock(mutex_);
    // Loopback may take every slot; everyone else together at most those outside the reserve.
    if (open_ >= total_ || (!loopback && remote_ >= total_ - reserve_)) return Admission::Full;
    if (!key.empty() && perAddress_ > 0) {
      auto& n = byAddress_[key];
      if (n >= perAddress_) return Admission::AddressFull;
      ++n;
    }
    ++open_;
    if (!loopback) ++remote_;
    return Admission::Admitted;
  }

  void release(const std::string& key, bool loopback) {
    std::lock_guard lock(mutex_);
    --open_;
    if (!loopback) --remote_;
    if (key.empty() || perAddress_ == 0) return;
    auto found = byAddress_.find(key);
    if (found != byAddress_.end() && --found->second == 0) byAddress_.erase(found);
  }

  std::size_t open() {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  std::size_t total_;
  std::size_t perAddress_;
  std::size_t reserve_;
  std::mutex mutex_;
  std::size_t open_ = 0;
  std::size_t remote_ = 0;  // of them not from loopback
  std::unordered_map<std::string, std::size_t> byAddress_;
};

}  // namespace zaqora::http
