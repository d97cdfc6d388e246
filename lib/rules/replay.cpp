/*
 * Plays the recorded shots on a fresh board and gives the outcome, or the index and reason of the
 * first shot that fails a check. Each shot's direction and swap count and the state of play are
 * checked before the board is touched; then swaps, booster and shot follow in that order.
 */
#include "rules/replay.h"

#include <cmath>
#include <numbers>

#include "rules/board.h"

namespace zaqora::rules {
namespace {

// Sine and cosine differ between engines in the last bit, so the aim check allows a little.
constexpr double kUnitTolerance = 1e-9;
constexpr double kAngleTolerance = 1e-9;

const char* direction_fault(Point d) {
  // This test comes first because NaN makes both comparisons below false and would pass them.
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return "a direction is not a number";
  if (std::fabs(d.x * d.x + d.y * d.y - 1) > kUnitTolerance)
    return "a direction is not a unit vector";
  // Up is negative y: straight up, (0, -1), gives -π/2, well between -π + 0.12 and -0.12.
  const double angle = std::atan2(d.y, d.x);
  if (angle < -std::numbers::pi + kAimLimit - kAngleTolerance ||
      angle > -kAimLimit + kAngleTolerance)
    return "a direction points outside the aim";
  return nullptr;
}

}  // namespace

std::variant<ReplayOutcome, ReplayRefusal> replay(const LevelRecord& level,
                                                  const std::vector<RecordedShot>& shots) {
  Board board(level);
  ReplayOutcome outcome;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const RecordedShot& shot = shots[i];
    const int index = static_cast<int>(i);
    if (const char* fault = direction_fault(shot.direction)) return ReplayRefusal{index, fault};
    if (shot.swaps < 0 || shot.swaps > kMaxSwapsPerShot)
      return ReplayRefusal{index, "too many swaps before a shot"};
    if (board.moves() <= 0 || board.won())
      return ReplayRefusal{index, "more shots than the level allows"};
    for (int s = 0; s < shot.swaps; ++s) board.swap();
    board.arm(shot.booster);
    if (!board.shoot(shot.direction))
      return ReplayRefusal{index, "a shot the board cannot place"};
    ++outcome.shots;
    if (shot.booster == Special::bomb) ++outcome.bombs;
    if (shot.booster == Special::rainbow) ++outcome.rainbows;
  }
  outcome.won = board.won();
  // The bonus is added before the score is read, and only for a win.
  if (outcome.won) board.bonus();
  outcome.score = board.score();
  outcome.stars = board.stars();
  return outcome;
}

}  // namespace zaqora::rules
