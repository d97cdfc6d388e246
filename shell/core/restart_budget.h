// How often a page whose process has gone may be loaded again: a few times within a while, so a
// rare crash of the web view's page process costs the player a reload, and a page that takes its
// process down every time is not reloaded for ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

#include "core/step_log.h"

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

// Both backends, once their window's page process has ended on its own: whether to load the page
// again now, said in the program's log either way.
inline bool reload_after_page_process_ended(RestartBudget& reloads) {
  if (!reloads.allow(RestartBudget::Clock::now())) {
    log_step("window: the page's process keeps ending; the page is not loaded again");
    return false;
  }
  log_step("window: the page is loaded again");
  return true;
}

}  // namespace zaqpop
