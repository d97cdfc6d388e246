// Plain records of the bubble rules, the same records the front end's rules use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zaqora::rules {

enum class Audience { kids, teen, adult };

enum class BubbleKind : int { normal = 0, star = 1 };

struct Cell {
  int c = 0;
  BubbleKind k = BubbleKind::normal;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class GoalKind { clear, color, star };

struct Goal {
  GoalKind kind = GoalKind::clear;
  int need = 0;
  int have = 0;
  // Only colour goals name the colour that counts.
  std::optional<int> color;
  friend bool operator==(const Goal&, const Goal&) = default;
};

// A row of 11 slots; an empty slot is nullopt.
using LevelRow = std::vector<std::optional<Cell>>;

struct LevelRecord {
  int n = 0;
  int moves = 0;
  std::vector<Goal> goals;
  int colors = 0;
  std::vector<LevelRow> rows;
  int press = 0;
  std::array<int, 3> stars{};
  // The board's generator seed: unsigned 32-bit values for daily levels.
  std::int64_t seed = 0;
  friend bool operator==(const LevelRecord&, const LevelRecord&) = default;
};

enum class Special { none, bomb, rainbow };

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct RowCol {
  int row = 0;
  int col = 0;
  friend bool operator==(const RowCol&, const RowCol&) = default;
};

struct CellAt {
  int row = 0;
  int col = 0;
  Cell cell;
  friend bool operator==(const CellAt&, const CellAt&) = default;
};

struct ShotResult {
  std::vector<Point> path;
  RowCol at;
  int color = 0;
  std::vector<CellAt> popped;
  std::vector<CellAt> dropped;
  bool pressed = false;
  Special special = Special::none;
};

struct TraceResult {
  std::vector<Point> path;
  std::optional<RowCol> cell;
};

}  // namespace zaqora::rules
