// Replays a recorded run of one level: the shots in order, each with the direction the page's
// rules used, the swaps made before it and the booster it carried. The outcome is what the rules
// make of those shots, whatever the page claimed.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "rules/types.h"

namespace zaqora::rules {

struct RecordedShot {
  Point direction;
  // Taps on the shooter before this shot; each one exchanges the current and next colour.
  int swaps = 0;
  Special booster = Special::none;
};

struct ReplayOutcome {
  int score = 0;  // with the bonus for shots left when won
  bool won = false;
  int stars = 0;
  int shots = 0;
  int bombs = 0;
  int rainbows = 0;
};

struct ReplayRefusal {
  int shot = 0;  // index of the shot that was refused, or −1 for the run as a whole
  std::string reason;
};

// The aim never points lower than 0.12 radians above either horizontal.
constexpr double kAimLimit = 0.12;
// Swaps are free taps, but a run of more than this before one shot is not a player's.
constexpr int kMaxSwapsPerShot = 64;

// The level as made by the rules, the run as recorded: the replayed outcome, or why a shot could
// not have been played (a direction that is not a unit vector within the aim, a shot after the
// level ended, a shot the board refuses).
std::variant<ReplayOutcome, ReplayRefusal> replay(const LevelRecord& level,
                                                  const std::vector<RecordedShot>& shots);

}  // namespace zaqora::rules
