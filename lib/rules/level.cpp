/*
 * Builds level records from a level number, an audience and a seed. make_level takes the
 * audience's tuning, fills the grid from one seeded generator, then picks the goal and works out
 * shots and star scores. Draws come from that generator in a fixed order, some only under a
 * condition, so adding or moving one changes what follows. select_level and daily_level only
 * choose its arguments, from a look's balance text or from a hash of day and game.
 */
#include "rules/level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rules/rng.h"

namespace zaqora::rules {
namespace {

constexpr int kSlots = 11;
// Tries may land on gaps or on stars already placed; the cap guarantees the loop ends.
constexpr int kStarTries = 300;

struct AudienceTuning {
  int seed_addend;
  // The level at which progress reaches 1.
  double span;
  int (*colours)(int n);
  double base_rows;
  double row_growth;
  // Chance that a bubble repeats the colour to its left or above it.
  double run_chance;
  double star_chance;
  double clear_fraction;
  double shots_divisor;
  double shots_addend;
  int (*press)(int n);
};

// The tables are filled by position, so their values must follow the field order of
// AudienceTuning.
const AudienceTuning& tuning(Audience audience) {
  static const AudienceTuning kids{
      11,   120, [](int n) { return n <= 15 ? 3 : n <= 50 ? 4 : 5; }, 5, 3, 0.55, 0.25, 0.75, 2.2,
      8,    [](int) { return 0; }};
  static const AudienceTuning teen{
      22,   90,  [](int n) { return n <= 12 ? 4 : n <= 60 ? 5 : n % 4 == 0 ? 6 : 5; }, 6, 4, 0.42,
      0.55, 0.8, 2.6, 5, [](int n) { return n < 30 ? 0 : 8; }};
  static const AudienceTuning adult{
      33,   60,  [](int n) { return n <= 10 ? 4 : n <= 40 ? 5 : 6; }, 7, 4, 0.3, 0.55, 0.8, 3,
      3,    [](int n) { return n < 20 ? 7 : 5; }};
  switch (audience) {
    case Audience::kids:
      return kids;
    case Audience::teen:
      return teen;
    case Audience::adult:
      return adult;
  }
  return teen;
}

// Which slots of a level's rows hold bubbles, by pattern 0–4.
bool is_open(int pattern, int row, int col, int row_count) {
  switch (pattern) {
    case 1:
      // Rows 0 and 1 are full; row 2 has gaps at columns 2, 6 and 10, and each further row shifts
      // them one to the left.
      return row < 2 || (col + row) % 4 != 0;
    // Row 0 allows a distance of 6.5, so all columns are open; row 10 allows 3, which leaves
    // columns 2 to 8.
    case 2:
      // A funnel narrowing downwards around the middle column.
      return std::abs(col - 5) <= 11.0 / 2 - row * 0.35 + 1;
    case 3:
      return row < 2 || !(col == 1 || col == 4 || col == 7 || col == 10);
    case 4:
      return row < row_count - 2 || (col >= 2 && col <= 8);
    default:
      return true;
  }
}

template <typename Match>
int count_bubbles(const std::vector<LevelRow>& rows, Match match) {
  int count = 0;
  for (const auto& row : rows)
    for (const auto& cell : row)
      if (cell && match(*cell)) ++count;
  return count;
}

int rounded(double x) { return static_cast<int>(round_half_up(x)); }

}  // namespace

LevelRecord make_level(int n, Audience audience, std::int64_t seed, int extra) {
  const AudienceTuning& tune = tuning(audience);
  // n is widened before the multiplication, so a large level number cannot overflow int.
  Rng rng(static_cast<std::int64_t>(n) * 6007 + seed * 7919 + tune.seed_addend);
  const double progress = std::min(1.0, n / tune.span);
  const int hardness = n % 10 == 0 ? 2 : n % 5 == 0 ? 1 : 0;
  const int colours = tune.colours(n);
  // For adults at level 30, progress is 0.5 and hardness 2, giving 7 + 2 + 2 = 11 rows, which is
  // also the cap.
  const int row_count =
      std::min(11, rounded(tune.base_rows + progress * tune.row_growth + hardness));
  const int pattern = n < 4 ? 0 : rng.below(5);

  std::vector<LevelRow> rows;
  for (int r = 0; r < row_count; ++r) {
    LevelRow row;
    for (int c = 0; c < kSlots; ++c) {
      if (!is_open(pattern, r, c, row_count)) {
        row.emplace_back(std::nullopt);
        continue;
      }
      // These pointers reach into the rows' storage; `left` must be used before emplace_back,
      // which may move it.
      const Cell* left = c > 0 && row[c - 1] ? &*row[c - 1] : nullptr;
      const Cell* up = r > 0 && rows[r - 1][c] ? &*rows[r - 1][c] : nullptr;
      int colour = -1;
      // The draw happens only when there is a left neighbour, so gaps change how many draws a row
      // takes.
      if (left && rng.next() < tune.run_chance) colour = left->c;
      if (colour < 0 && up && rng.next() < tune.run_chance) colour = up->c;
      if (colour < 0) colour = rng.below(colours);
      row.emplace_back(Cell{colour, BubbleKind::normal});
    }
    rows.push_back(std::move(row));
  }
  const int bubbles = count_bubbles(rows, [](const Cell&) { return true; });

  GoalKind kind = GoalKind::clear;
  // Levels 1 and 2 keep the clear goal and make no draw for it.
  if (n > 2) {
    if (rng.next() < tune.star_chance)
      kind = GoalKind::star;
    else
      kind = rng.next() < 0.5 ? GoalKind::clear : GoalKind::color;
  }

  Goal goal;
  goal.kind = kind;
  if (kind == GoalKind::star) {
    const int target = std::min(6, 2 + rounded(3 * progress) + (hardness > 0 ? 1 : 0));
    int placed = 0;
    for (int t = 0; t < kStarTries && placed < target; ++t) {
      // Never the top row nor the bottom row.
      const int r = std::min(row_count - 1, 1 + rng.below(std::max(1, row_count - 2)));
      const int c = rng.below(kSlots);
      auto& cell = rows[r][c];
      // The board drops slot 10 of odd rows, so a star there could never be freed.
      if (!cell || cell->k == BubbleKind::star || (c == kSlots - 1 && r % 2 == 1)) continue;
      cell->k = BubbleKind::star;
      ++placed;
    }
    // Asks for the stars really placed, which may be fewer than the target.
    goal.need = placed;
  } else if (kind == GoalKind::color) {
    const int color = rng.below(colours);
    const int of_colour = count_bubbles(rows, [&](const Cell& cell) { return cell.c == color; });
    // Of 20 bubbles, 16 are asked for. The minimum of 6 can exceed what the grid holds, but shot
    // bubbles that pop count as well.
    goal.need = std::max(6, rounded(0.8 * of_colour));
    goal.color = color;
  } else {
    goal.need = rounded(bubbles * tune.clear_fraction);
  }

  // For adults at level 60 with 90 bubbles: 30 + 3 - 3 - 2 = 28 shots. `extra` is added after the
  // minimum of 8, so a negative one can go below it.
  const int moves =
      std::max(8, rounded(bubbles / tune.shots_divisor + tune.shots_addend - 3 * progress -
                          hardness)) +
      extra;
  // 80 bubbles give thresholds of 2000, 3200 and 4600.
  const int t1 = 100 * rounded(bubbles * 25 / 100.0);
  const int t2 = 100 * rounded(t1 * 1.6 / 100);
  const int t3 = 100 * rounded(t1 * 2.3 / 100);

  LevelRecord level;
  level.n = n;
  level.moves = moves;
  level.goals = {goal};
  level.colors = colours;
  level.rows = std::move(rows);
  level.press = tune.press(n);
  level.stars = {t1, t2, t3};
  // The board seeds its own generator with this, apart from the one that built the grid.
  level.seed = static_cast<std::int64_t>(n) * 31 + seed;
  return level;
}

std::optional<LookRules> look_rules(std::string_view look_id) {
  static constexpr LookRules kLooks[] = {
      {"bubble", Audience::teen, 88,
       "bbbbbbbbbbbbfbb|bbbbbfbbbbfb|bbb|b|bbbbbbbbbbbbbbbbbbfbbbbbbbbbbbbbfbbbbbbb|"
       "bbbbbbbbbbbbbbb|bbbbbbb|bbbbfbb|bbf|bfbf|bbb|bbbbbbbbbbbbbbfbbbbbbfbbbbbb||"
       "bbbbbbbbbbbbbbb|bb|bbbbbbbfbbbbbbhbbbbbbbbbbbb|bf"},
      {"pop", Audience::kids, 99,
       "fffffffffbfffffffffbfffffffffbf|fffff|fnfffffffffbffffffff|bfffffffffbfffffffffbf|"
       "fffffffbff||ff||fbffflfffffbfffffffffbffffffff|bfffffffnfb|ff|fffffnfffffffffbffff|"
       "ffffbfffffffffbf|fffffhfbfff|fffffb"},
      {"orb", Audience::adult, 111,
       "bbb|fbbbbbbbbfffbbbbfbbbbbbfbb|bfffbbbbfffbffbbfffhfbbfh|fbbfffbbfbfbfbbfffbffffbff|"
       "fbfbfhbfbfbbff|bb|bffffbfbfnf|bfbbbbfbfbffffbfbbbfbbfb|fbfbfb||bbflf|fl|bbfbhffbbfff|"
       "b|bfbbl|bfnfbbffhf|ff|bbfhhbf|f"},
  };
  for (const auto& look : kLooks)
    if (look.id == look_id) return look;
  return std::nullopt;
}

int balance_value(std::string_view balance, int n) {
  if (balance.empty() || n < 1 || n > static_cast<int>(balance.size())) return 0;
  // One character per level, counted from 1: 'f' means no change, 'h' is 2 more shots, 'b' is 4
  // fewer, and '|' is 22, the value select_level treats as a replacement. A level past the end of
  // the text gets 0.
  return static_cast<unsigned char>(balance[n - 1]) - 'f';
}

LevelRecord select_level(int n, const LookRules& look) {
  // Balance values from 22 up replace the level by the next seed's, with 8 extra shots.
  const int value = balance_value(look.balance, n);
  if (value >= 22) return make_level(n, look.audience, look.seed + 1, 8);
  return make_level(n, look.audience, look.seed, value);
}

std::uint32_t daily_hash(std::string_view day_key, std::string_view game) {
  std::uint32_t h = 0;
  // Unsigned arithmetic wraps by definition, and the cast gives bytes above 127 the same value
  // whether char is signed or not.
  for (const char ch : day_key) h = h * 31u + static_cast<unsigned char>(ch);
  for (const char ch : game) h = h * 31u + static_cast<unsigned char>(ch);
  return h;
}

LevelRecord daily_level(std::string_view day_key, Audience audience, std::string_view game) {
  const std::uint32_t h = daily_hash(day_key, game);
  // The level number falls between 8 and 47: a hash of 1234567 gives level 15 with seed 34567.
  LevelRecord level = make_level(8 + static_cast<int>(h % 40), audience, h % 100000, 2);
  // The whole hash replaces the seed make_level set, so the board's own draws follow the day and
  // game directly.
  level.seed = h;
  return level;
}

}  // namespace zaqora::rules
