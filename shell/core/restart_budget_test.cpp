// The budget of reloads after the page's process has gone.
#include "core/restart_budget.h"

#include <gtest/gtest.h>

namespace zaqpop {
namespace {

using namespace std::chrono_literals;

TEST(RestartBudget, AllowsAFewWithinAWhileAndMoreOnceTheOldOnesHaveAged) {
  const RestartBudget::Clock::time_point t0{};
  struct Step {
    std::chrono::seconds at;
    bool allowed;
  };
  // Three within a minute; the fourth only once the first is a minute old.
  const Step steps[] = {{0s, true},  {10s, true},  {20s, true}, {30s, false},
                        {59s, false}, {60s, true}, {61s, false}, {70s, true}};
  RestartBudget budget(3, 60s);
  for (const Step& step : steps) {
    EXPECT_EQ(budget.allow(t0 + step.at), step.allowed) << "at " << step.at.count() << " s";
  }
}

}  // namespace
}  // namespace zaqpop
