/*
 * Appends a level record to one string as compact JSON, so the order of the statements is the
 * field order and no spaces get in. Goals, rows and cells are walked in their stored order.
 * Nothing needs escaping, because the values written are numbers, null or fixed names.
 */
#include "rules/level_json.h"

namespace zaqora::rules {
namespace {

const char* goal_kind_name(GoalKind kind) {
  switch (kind) {
    case GoalKind::clear:
      return "clear";
    case GoalKind::color:
      return "color";
    case GoalKind::star:
      return "star";
  }
  // Reached only by a value outside the enum, as each enumerator returns above.
  return "clear";
}

}  // namespace

std::string level_json(const LevelRecord& level) {
  std::string out = "{\"n\":" + std::to_string(level.n) +
                    ",\"moves\":" + std::to_string(level.moves) + ",\"goals\":[";
  for (std::size_t i = 0; i < level.goals.size(); ++i) {
    const Goal& goal = level.goals[i];
    if (i > 0) out += ',';
    out += "{\"kind\":\"";
    out += goal_kind_name(goal.kind);
    out += "\",\"need\":" + std::to_string(goal.need) + ",\"have\":" + std::to_string(goal.have);
    // Without a colour the key is left out altogether, not written as null.
    if (goal.color) out += ",\"color\":" + std::to_string(*goal.color);
    out += '}';
  }
  out += "],\"colors\":" + std::to_string(level.colors) + ",\"rows\":[";
  for (std::size_t r = 0; r < level.rows.size(); ++r) {
    if (r > 0) out += ',';
    out += '[';
    for (std::size_t c = 0; c < level.rows[r].size(); ++c) {
      if (c > 0) out += ',';
      const auto& cell = level.rows[r][c];
      if (!cell) {
        // An empty slot still takes its place, so a cell's index stays its column.
        out += "null";
        continue;
      }
      out += "{\"c\":" + std::to_string(cell->c) +
             ",\"k\":" + std::to_string(static_cast<int>(cell->k)) + '}';
    }
    out += ']';
  }
  out += "],\"press\":" + std::to_string(level.press) + ",\"stars\":[" +
         std::to_string(level.stars[0]) + ',' + std::to_string(level.stars[1]) + ',' +
         std::to_string(level.stars[2]) + "],\"seed\":" + std::to_string(level.seed) + '}';
  return out;
}

}  // namespace zaqora::rules
