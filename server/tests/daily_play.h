// A player for tests of the daily board: before each shot it tries a fan of aims and takes the one
// that does most for the goal. It wins many daily levels, and every shot it takes is legal.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string_view>
#include <vector>

#include "rules/board.h"
#include "rules/replay.h"

namespace zaqora::testing {

inline rules::Point aimAt(double angle) {
  const double dx = std::cos(angle), dy = std::sin(angle);
  const double len = std::sqrt(dx * dx + dy * dy);
  return {dx / len, dy / len};
}

inline std::vector<rules::RecordedShot> greedyRun(const rules::LevelRecord& level) {
  rules::Board board(level);
  std::vector<rules::RecordedShot> run;
  while (board.moves() > 0 && !board.won()) {
    rules::RecordedShot best{aimAt(-std::numbers::pi / 2)};
    int bestGain = -1;
    for (int i = 0; i <= 120; ++i) {
      const rules::Point d =
          aimAt(-std::numbers::pi + 0.12 + i * (std::numbers::pi - 0.24) / 120);
      rules::Board trial = board;
      if (!trial.shoot(d)) continue;
      int gain = trial.score() - board.score();
      for (std::size_t g = 0; g < trial.goals().size(); ++g)
        gain += 1000 * (trial.goals()[g].have - board.goals()[g].have);
      if (gain > bestGain) {
        bestGain = gain;
        best = {d};
      }
    }
    if (!board.shoot(best.direction)) break;
    run.push_back(best);
  }
  return run;
}

inline nlohmann::json shotsJson(const std::vector<rules::RecordedShot>& shots) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : shots) {
    nlohmann::json shot{{"dx", s.direction.x}, {"dy", s.direction.y}};
    if (s.swaps) shot["swaps"] = s.swaps;
    if (s.booster == rules::Special::bomb) shot["boost"] = "bomb";
    if (s.booster == rules::Special::rainbow) shot["boost"] = "rainbow";
    list.push_back(shot);
  }
  return list;
}

}  // namespace zaqora::testing
