// A token bucket per client address: `rate` requests a second on average, bursts of `burst`.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zaqora::http {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // A rate of 0 turns the limit off.
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  // Takes one token for the address; false when its bucket is empty.
  bool allow(const std::string& address, Clock::time_point now);
  // Whether the address has a token, without taking it; and taking one afterwards (the bucket
  // may then go below zero when several requests looked at once, and refills from there).
  bool available(const std::string& address, Clock::time_point now);
  void charge(const std::string& address, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  Bucket& bucket(const std::string& address, Clock::time_point now);
  double rate_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace zaqora::http
