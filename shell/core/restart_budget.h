// How often a page whose process has gone may be loaded again: a few times within a while, so a
// rare crash of the web view's page process costs the player a reload, and a page that takes its
// process down every time is not reloaded for ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace zaqpop {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t most, Clock::duration within) : most_(most), within_(within) {}

  // Whether one more restart at `now` stays within the budget; counts it when it does.
  bool allow(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= within_) recent_.pop_front();
    if (recent_.size() >= most_) return false;
    recent_.push_back(now);
    return true;
  }

 private:
  std::size_t most_;
  Clock::duration within_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace zaqpop
