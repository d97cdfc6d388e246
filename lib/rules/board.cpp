/*
 * Plays a level shot by shot: the ball is traced to the cell it settles in, matching bubbles pop,
 * loose ones drop, score and goals advance, the ceiling may come down and a new colour is drawn.
 * The grid, the parity flag and the generator are the shared state; parity decides which rows have
 * ten cells, and the order of draws decides which colours come. shoot joins the steps, while
 * tracing, snapping and the group searches only read the board.
 */
#include "rules/board.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zaqora::rules {
namespace {

// With a direction of length 1 the ball travels at most 4000 * 0.25 = 1000 units before trace
// gives up.
constexpr int kTraceSteps = 4000;
constexpr double kStep = 0.25;
// A flying ball touches a bubble when their centres are closer than 1.75 units.
constexpr double kHit = 1.75;
constexpr double kHitSq = 1.75 * 1.75;
constexpr int kPointsPerShotLeft = 150;

}  // namespace

// level_ is declared before rng_, so it is already filled when the seed is read from it.
Board::Board(LevelRecord level) : level_(std::move(level)), rng_(level_.seed) {
  goals_ = level_.goals;
  for (auto& goal : goals_) goal.have = 0;
  moves_ = level_.moves;
  // The grid has kRows rows however many the record brings, so later code can index any row below
  // kRows; surplus rows and slots are cut.
  g_.resize(kRows);
  for (int r = 0; r < kRows && r < static_cast<int>(level_.rows.size()); ++r) {
    const auto& source = level_.rows[r];
    for (int c = 0; c < kSlots && c < static_cast<int>(source.size()); ++c) g_[r][c] = source[c];
  }
  // The record carries no parity; odd rows have one slot fewer.
  for (int r = 0; r < kRows; ++r)
    if (odd(r)) g_[r][kSlots - 1].reset();
  // Drawn after the grid is filled, because pick chooses among the colours on it.
  cur_ = pick();
  next_ = pick();
}

Point Board::pos(int row, int col) const {
  // Centres are 2 units apart, and odd rows sit 1 unit to the right: with parity 0, row 1, column
  // 0 lies at x = 2, y = 2.732.
  return {1.0 + 2 * col + (odd(row) ? 1 : 0), 1 + row * kSqrt3};
}

bool Board::won() const {
  // With no goals this is true at once, and shoot then refuses.
  return std::all_of(goals_.begin(), goals_.end(),
                     [](const Goal& goal) { return goal.have >= goal.need; });
}

int Board::stars() const {
  if (!won()) return 0;
  if (score_ >= level_.stars[2]) return 3;
  if (score_ >= level_.stars[1]) return 2;
  return 1;
}

int Board::lowest() const {
  for (int r = kRows - 1; r >= 0; --r)
    for (const auto& cell : g_[r])
      if (cell) return r;
  return -1;
}

// Left, right, upper left, upper right, lower left, lower right; this order decides ties.
std::vector<RowCol> Board::neighbours(int row, int col) const {
  // Shifts the columns above and below: an even row's cell touches columns col - 1 and col there,
  // an odd row's col and col + 1.
  const int s = odd(row) ? 1 : 0;
  std::vector<RowCol> out;
  out.reserve(6);
  const auto add = [&](int r, int c) {
    if (r >= 0 && r < kRows && c >= 0 && c < cols(r)) out.push_back({r, c});
  };
  add(row, col - 1);
  add(row, col + 1);
  add(row - 1, col - 1 + s);
  add(row - 1, col + s);
  add(row + 1, col - 1 + s);
  add(row + 1, col + s);
  return out;
}

// Colour indices on the board in order of first appearance, top row first.
std::vector<int> Board::present() const {
  std::vector<int> seen;
  for (const auto& row : g_)
    for (const auto& cell : row)
      if (cell && std::find(seen.begin(), seen.end(), cell->c) == seen.end())
        seen.push_back(cell->c);
  return seen;
}

// A colour for the shooter: one draw, only from colours still on the board while any remain.
int Board::pick() {
  const std::vector<int> colours = present();
  // Each colour is listed once however many bubbles carry it. The draw is an index into that list,
  // so the order of present() affects which colour comes out.
  if (!colours.empty()) return colours[rng_.below(static_cast<int>(colours.size()))];
  return rng_.below(level_.colors);
}

void Board::swap() { std::swap(cur_, next_); }

// y grows downwards, so a shot climbs with a negative y. A ball that meets neither bubble nor
// ceiling runs out of steps and returns a path without a cell.
TraceResult Board::trace(Point direction) const {
  double dx = direction.x;
  const double dy = direction.y;
  double x = kShooter.x;
  double y = kShooter.y;
  TraceResult result;
  result.path.push_back({x, y});
  // One bit per row holding any bubble, so the climb through empty rows costs nothing.
  unsigned filled = 0;
  for (int r = 0; r < kRows; ++r)
    for (const auto& cell : g_[r])
      if (cell) {
        filled |= 1u << r;
        break;
      }
  for (int step = 0; step < kTraceSteps; ++step) {
    x += kStep * dx;
    y += kStep * dy;
    // Centres stay between 1 and 21. A step past a wall is mirrored back, so x = 0.75 becomes
    // 1.25, and the bounce is added to the path.
    if (x < 1) {
      x = 2 - x;
      dx = -dx;
      result.path.push_back({1, y});
    }
    if (x > 21) {
      x = 42 - x;
      dx = -dx;
      result.path.push_back({21, y});
    }
    bool hit = y <= 1;
    if (!hit && filled != 0) {
      // Only three rows can be near: y = 10 gives rows 4 to 6. Down at the shooter r0 is 15,
      // beyond the last row, so the loop does not run.
      const int r0 = std::max(0, static_cast<int>(std::floor((y - 1) / kSqrt3)) - 1);
      const int r1 = std::min(kRows - 1, r0 + 2);
      for (int r = r0; r <= r1 && !hit; ++r) {
        if (((filled >> r) & 1u) == 0) continue;
        const double ry = 1 + r * kSqrt3 - y;
        if (ry >= kHit || ry <= -kHit) continue;
        const int s = (r + par_) & 1;
        const auto& row = g_[r];
        // Only the columns whose centre lies within reach of x can be touched.
        const int from = std::max(0, static_cast<int>(std::floor((x - 1 - s - kHit) / 2)));
        const int to =
            std::min(kSlots - 1 - s, static_cast<int>(std::ceil((x - 1 - s + kHit) / 2)));
        for (int c = from; c <= to; ++c) {
          if (!row[c]) continue;
          const double ex = 1 + 2 * c + s - x;
          if (ex * ex + ry * ry < kHitSq) {
            hit = true;
            break;
          }
        }
      }
    }
    if (hit) {
      result.path.push_back({x, y});
      result.cell = snap(x, y);
      return result;
    }
  }
  return result;
}

// The empty cell nearest to (x, y) that can hold a bubble; ties go to the first in scan order.
std::optional<RowCol> Board::snap(double x, double y) const {
  const int r0 = std::max(0, static_cast<int>(round_half_up((y - 1) / kSqrt3)) - 1);
  const int r1 = std::min(kRows - 1, r0 + 2);
  std::optional<RowCol> best;
  double best_sq = INFINITY;
  for (int r = r0; r <= r1; ++r) {
    const int columns = cols(r);
    for (int c = 0; c < columns; ++c) {
      if (g_[r][c]) continue;
      // Row 0 hangs from the ceiling; lower cells need a neighbour to hold them.
      if (r != 0 && !touches_bubble(r, c)) continue;
      const double cx = 1 + 2 * c + (odd(r) ? 1 : 0);
      const double cy = 1 + r * kSqrt3;
      const double sq = (cx - x) * (cx - x) + (cy - y) * (cy - y);
      if (sq < best_sq) {
        best_sq = sq;
        best = RowCol{r, c};
      }
    }
  }
  return best;
}

// A refused shot changes nothing: the booster, the shot count and the colours are touched only
// once a landing cell is known.
std::optional<ShotResult> Board::shoot(Point direction) {
  if (moves_ <= 0 || won()) return std::nullopt;
  TraceResult traced = trace(direction);
  if (!traced.cell) return std::nullopt;
  const auto [row, col] = *traced.cell;
  const Special special = special_;
  special_ = Special::none;

  int color = cur_;
  // The first occupied neighbour gives the colour; with none, the ball keeps its own.
  if (special == Special::rainbow) {
    for (const RowCol& n : neighbours(row, col))
      if (g_[n.row][n.col]) {
        color = g_[n.row][n.col]->c;
        break;
      }
  }
  // The ball must be in the grid before the searches below, since bomb_area skips empty cells and
  // the popped list reads the ball back.
  g_[row][col] = Cell{color, BubbleKind::normal};
  moves_ -= 1;

  ShotResult result;
  result.path = std::move(traced.path);
  result.at = {row, col};
  result.color = color;
  result.special = special;

  const std::vector<RowCol> removal =
      special == Special::bomb ? bomb_area(row, col) : match_group(row, col, color);
  for (const RowCol& at : removal) {
    result.popped.push_back({at.row, at.col, *g_[at.row][at.col]});
    g_[at.row][at.col].reset();
  }
  if (!removal.empty()) {
    // Only a removal can loosen bubbles, so a miss skips the search.
    result.dropped = drop_loose();
    misses_ = 0;
  } else {
    misses_ += 1;
  }

  const int p = static_cast<int>(result.popped.size());
  const int d = static_cast<int>(result.dropped.size());
  // Three popped score 60. Five popped and three dropped score 100 + 120, plus 15 * 8 for reaching
  // eight, 340 in all.
  score_ += 20 * p + 40 * d + (p + d >= 8 ? 15 * (p + d) : 0);
  advance_goals(result.popped, result.dropped);

  // A press of 0 keeps the ceiling still. Goals have advanced by now, so a winning shot does not
  // bring it down.
  if (level_.press != 0 && misses_ >= level_.press && !won()) {
    press();
    misses_ = 0;
    result.pressed = true;
  }
  // The red line ends play even on a winning shot.
  if (lowest() >= kRows - 1) moves_ = 0;

  cur_ = next_;
  // Drawn after any press, so the colours of the new row count as present.
  next_ = pick();
  return result;
}

// The ceiling comes down: the bottom row goes, a fresh row of 11 draws arrives on top.
void Board::press() {
  g_.pop_back();
  // Every row moves down by one, so flipping the parity keeps each bubble at its x: odd row 3
  // becomes row 4 and is still odd.
  par_ = 1 - par_;
  std::array<std::optional<Cell>, kSlots> row;
  // Eleven draws are made even when the row keeps ten, so the number of draws does not depend on
  // parity.
  for (int c = 0; c < kSlots; ++c) row[c] = Cell{rng_.below(level_.colors), BubbleKind::normal};
  g_.insert(g_.begin(), row);
  if (odd(0)) g_[0][kSlots - 1].reset();
}

int Board::bonus() {
  const int points = std::max(0, moves_) * kPointsPerShotLeft;
  score_ += points;
  // With no shots left, a second call adds nothing.
  moves_ = 0;
  return points;
}

bool Board::occupied(int row, int col) const {
  return row >= 0 && row < kRows && col >= 0 && col < cols(row) && g_[row][col].has_value();
}

bool Board::touches_bubble(int row, int col) const {
  // Looks at the same six cells as neighbours, without building a list for each cell snap tries.
  const int s = odd(row) ? 1 : 0;
  return occupied(row, col - 1) || occupied(row, col + 1) || occupied(row - 1, col - 1 + s) ||
         occupied(row - 1, col + s) || occupied(row + 1, col - 1 + s) ||
         occupied(row + 1, col + s);
}

// The bomb's own cell, then every occupied cell within two steps, each once.
std::vector<RowCol> Board::bomb_area(int row, int col) const {
  const std::vector<RowCol> near = neighbours(row, col);
  std::vector<RowCol> listed{{row, col}};
  listed.insert(listed.end(), near.begin(), near.end());
  // Steps are counted through empty cells too; emptiness is tested only when the area is gathered.
  for (const RowCol& n : near) {
    const auto further = neighbours(n.row, n.col);
    listed.insert(listed.end(), further.begin(), further.end());
  }
  std::array<bool, kRows * kSlots> seen{};
  std::vector<RowCol> area;
  for (const RowCol& at : listed) {
    const int key = at.row * kSlots + at.col;
    if (seen[key] || !g_[at.row][at.col]) continue;
    seen[key] = true;
    area.push_back(at);
  }
  return area;
}

// The connected group of the settled colour, depth first; fewer than three pops nothing.
std::vector<RowCol> Board::match_group(int row, int col, int color) const {
  std::vector<RowCol> stack{{row, col}};
  std::array<bool, kRows * kSlots> visited{};
  visited[row * kSlots + col] = true;
  std::vector<RowCol> group;
  while (!stack.empty()) {
    const RowCol at = stack.back();
    stack.pop_back();
    group.push_back(at);
    for (const RowCol& n : neighbours(at.row, at.col)) {
      const int key = n.row * kSlots + n.col;
      const auto& cell = g_[n.row][n.col];
      if (visited[key] || !cell || cell->c != color) continue;
      // Marked when pushed, not when popped, so a cell reached from two sides enters the group
      // once.
      visited[key] = true;
      stack.push_back(n);
    }
  }
  if (group.size() < 3) group.clear();
  return group;
}

// Empties and returns every bubble that no longer hangs from the top row.
std::vector<CellAt> Board::drop_loose() {
  // Spreads from the bubbles of row 0 through occupied neighbours; whatever it does not reach
  // falls.
  std::array<bool, kRows * kSlots> held{};
  std::vector<RowCol> stack;
  for (int c = 0; c < cols(0); ++c) {
    if (!g_[0][c]) continue;
    held[c] = true;
    stack.push_back({0, c});
  }
  while (!stack.empty()) {
    const RowCol at = stack.back();
    stack.pop_back();
    for (const RowCol& n : neighbours(at.row, at.col)) {
      const int key = n.row * kSlots + n.col;
      if (held[key] || !g_[n.row][n.col]) continue;
      held[key] = true;
      stack.push_back(n);
    }
  }
  std::vector<CellAt> dropped;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < cols(r); ++c) {
      const auto& cell = g_[r][c];
      if (!cell || held[r * kSlots + c]) continue;
      dropped.push_back({r, c, *cell});
      g_[r][c].reset();
    }
  }
  return dropped;
}

void Board::advance_goals(const std::vector<CellAt>& popped, const std::vector<CellAt>& dropped) {
  int all = static_cast<int>(popped.size() + dropped.size());
  for (Goal& goal : goals_) {
    int gained = 0;
    if (goal.kind == GoalKind::clear) {
      gained = all;
    } else {
      for (const auto* list : {&popped, &dropped})
        for (const CellAt& gone : *list) {
          if (goal.kind == GoalKind::star ? gone.cell.k == BubbleKind::star
                                          : goal.color && gone.cell.c == *goal.color)
            ++gained;
        }
    }
    // Capped at the need: 8 of 10 with 5 gained gives 10.
    goal.have = std::min(goal.need, goal.have + gained);
  }
}

}  // namespace zaqora::rules
