// How many connections the service holds: all together, per client address, per IPv6 /48, and a
// few slots at the top kept for loopback (health checks of the machine's own supervisor).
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

  // `perAddress` (a client address; IPv6 by its /64) and `perNetwork` (an IPv6 /48, where one
  // household or office often holds a /56 or more: many /64s) 0 = no limit. `loopbackReserve`
  // slots of `total` are for loopback.
  ConnectionLimits(std::size_t total, std::size_t perAddress, std::size_t loopbackReserve,
                   std::size_t perNetwork = 0)
      : total_(total),
        perAddress_(perAddress),
        perNetwork_(perNetwork),
        reserve_(std::min(loopbackReserve, total)) {}

  // An empty key is not counted (a trusted proxy speaks for many clients; IPv4 has no network
  // key).
  Admission admit(const std::string& key, const std::string& network, bool loopback) {
    std::lock_guard lock(mutex_);
    // Loopback may take every slot; everyone else together at most those outside the reserve.
    if (open_ >= total_ || (!loopback && remote_ >= total_ - reserve_)) return Admission::Full;
    if (!key.empty() && perAddress_ > 0) {
      const auto found = byAddress_.find(key);
      if (found != byAddress_.end() && found->second >= perAddress_) return Admission::AddressFull;
    }
    if (!network.empty() && perNetwork_ > 0) {
      const auto found = byNetwork_.find(network);
      if (found != byNetwork_.end() && found->second >= perNetwork_) return Admission::AddressFull;
    }
    if (!key.empty() && perAddress_ > 0) ++byAddress_[key];
    if (!network.empty() && perNetwork_ > 0) ++byNetwork_[network];
    ++open_;
    if (!loopback) ++remote_;
    return Admission::Admitted;
  }

  void release(const std::string& key, const std::string& network, bool loopback) {
    std::lock_guard lock(mutex_);
    --open_;
    if (!loopback) --remote_;
    const auto drop = [](auto& counts, const std::string& k) {
      auto found = counts.find(k);
      if (found != counts.end() && --found->second == 0) counts.erase(found);
    };
    if (!key.empty() && perAddress_ > 0) drop(byAddress_, key);
    if (!network.empty() && perNetwork_ > 0) drop(byNetwork_, network);
  }

  std::size_t open() {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  std::size_t total_;
  std::size_t perAddress_;
  std::size_t perNetwork_;
  std::size_t reserve_;
  std::mutex mutex_;
  std::size_t open_ = 0;
  std::size_t remote_ = 0;  // of them not from loopback
  std::unordered_map<std::string, std::size_t> byAddress_;
  std::unordered_map<std::string, std::size_t> byNetwork_;
};

}  // namespace zaqora::http
