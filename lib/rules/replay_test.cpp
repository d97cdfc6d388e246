/*
 * Checks replay() from both sides: runs it must refuse, by index and reason, and a short legal run
 * whose shots and boosters it must count. The tests share one level, fixed by its day key and
 * audience, so they see the same board each time.
 */
#include "rules/replay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rules/level.h"

namespace zaqora::rules {
namespace {

const LevelRecord kLevel = daily_level("2026-12-16", Audience::teen);

// EXPECT_TRUE does not stop the function, so an accepted run gives back index -2, which replay()
// never returns, where std::get would throw.
ReplayRefusal refusal_of(const std::vector<RecordedShot>& shots) {
  const auto result = replay(kLevel, shots);
  EXPECT_TRUE(std::holds_alternative<ReplayRefusal>(result));
  return std::holds_alternative<ReplayRefusal>(result) ? std::get<ReplayRefusal>(result)
                                                       : ReplayRefusal{-2, ""};
}

TEST(Replay, ShotsThatCouldNotHaveBeenAimedAreRefusedByIndex) {
  const Point up{0, -1};
  // The angle is -0.119, past the -0.12 limit by far more than the 1e-9 tolerance.
  const double a = -0.12 + 0.001;  // just below the horizontal on the right: outside the aim
  const struct {
    Point direction;
    const char* reason;
  } cases[] = {
      {{0.6, -0.6}, "a direction is not a unit vector"},
      {{1, 0}, "a direction points outside the aim"},
      {{std::cos(a), std::sin(a)}, "a direction points outside the aim"},
      {{0, 1}, "a direction points outside the aim"},
      {{NAN, -1}, "a direction is not a number"},
  };
  for (const auto& c : cases) {
    // A legal shot goes first, so the expected index 1 cannot be mistaken for the default 0.
    const ReplayRefusal refused = refusal_of({{up}, {c.direction}});
    EXPECT_EQ(refused.shot, 1) << c.reason;
    EXPECT_EQ(refused.reason, c.reason);
  }
  EXPECT_EQ(refusal_of({{up, kMaxSwapsPerShot + 1}}).reason, "too many swaps before a shot");
}

TEST(Replay, AShotAfterThePlayEndedIsRefused) {
  // Straight up again and again: the pile reaches the red line or the shots run out.
  const std::vector<RecordedShot> shots(200, RecordedShot{{0, -1}});
  const ReplayRefusal refused = refusal_of(shots);
  EXPECT_EQ(refused.reason, "more shots than the level allows");
  // The refused index equals the number of shots played before it, hence these two bounds.
  EXPECT_GT(refused.shot, 0);
  EXPECT_LE(refused.shot, kLevel.moves);
}

TEST(Replay, CountsTheShotsAndBoostersOfALegalRun) {
  const Point left{std::cos(-2.0), std::sin(-2.0)};
  const auto result = replay(kLevel, {{left, 1, Special::bomb}, {{0, -1}, 0, Special::rainbow},
                                      {left, 0, Special::bomb}});
  ASSERT_TRUE(std::holds_alternative<ReplayOutcome>(result));
  const auto& outcome = std::get<ReplayOutcome>(result);
  EXPECT_EQ(outcome.shots, 3);
  EXPECT_EQ(outcome.bombs, 2);
  EXPECT_EQ(outcome.rainbows, 1);
  EXPECT_FALSE(outcome.won);
  EXPECT_EQ(outcome.stars, 0);
}

}  // namespace
}  // namespace zaqora::rules
