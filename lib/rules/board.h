// The rules state of one level in play: the hexagonal grid, the shooter's colours, shots, score,
// goals, the armed booster and the run of shots that popped nothing. Pure: no drawing, no clock.
// It agrees with the front end's rules to the last bit: only basic arithmetic, square roots and
// the rules' own rounding happen here, and shots come in as the direction the page used.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "rules/rng.h"
#include "rules/types.h"

namespace zaqora::rules {

constexpr int kRows = 15;
constexpr int kSlots = 11;
constexpr double kSqrt3 = 1.7320508075688772;
// The shooter's centre in board units.
constexpr Point kShooter{11, 15 * kSqrt3 + 3.2};

using Grid = std::vector<std::array<std::optional<Cell>, kSlots>>;

class Board {
 public:
  explicit Board(LevelRecord level);

  const LevelRecord& level() const { return level_; }
  const Grid& grid() const { return g_; }
  int parity() const { return par_; }
  int moves() const { return moves_; }
  int score() const { return score_; }
  const std::vector<Goal>& goals() const { return goals_; }
  int cur() const { return cur_; }
  int next() const { return next_; }
  int misses() const { return misses_; }
  Special special() const { return special_; }
  void arm(Special special) { special_ = special; }

  bool odd(int row) const { return (row + par_) % 2 == 1; }
  int cols(int row) const { return odd(row) ? kSlots - 1 : kSlots; }
  Point pos(int row, int col) const;
  bool won() const;
  int stars() const;
  int lowest() const;

  void swap();
  TraceResult trace(Point direction) const;
  // nullopt when the board refuses the shot: no shots left, already won, or no cell to settle in.
  std::optional<ShotResult> shoot(Point direction);
  // Turns the shots left into points once the level is won.
  int bonus();

 private:
  std::vector<RowCol> neighbours(int row, int col) const;
  std::vector<int> present() const;
  int pick();
  std::optional<RowCol> snap(double x, double y) const;
  bool occupied(int row, int col) const;
  bool touches_bubble(int row, int col) const;
  std::vector<RowCol> bomb_area(int row, int col) const;
  std::vector<RowCol> match_group(int row, int col, int color) const;
  std::vector<CellAt> drop_loose();
  void advance_goals(const std::vector<CellAt>& popped, const std::vector<CellAt>& dropped);
  void press();

  LevelRecord level_;
  Grid g_;
  int par_ = 0;
  Rng rng_;
  int moves_;
  int score_ = 0;
  std::vector<Goal> goals_;
  int cur_ = 0;
  int next_ = 0;
  int misses_ = 0;
  Special special_ = Special::none;
};

}  // namespace zaqora::rules
