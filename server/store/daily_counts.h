// The daily board's kept counts, as both stores change them: how many shown runs each (won,
// score) of a board has, and each board in all. A rank is 1 + the runs of the keys above, and a
// board's size one row, so neither grows with the board.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "store/store.h"

namespace zaqora {

// `delta` shown runs more (or fewer) of one (won, score) of a board.
struct CountChange {
  std::string game;
  std::string day;
  std::string look;
  bool won = false;
  std::int64_t score = 0;
  std::int64_t delta = 0;
};

// What one transaction changes: every key's change, then every board's, each in one order that
// every writer follows, so that two writers on a shared database never wait for each other's
// rows in a circle. Changes that cancel out are left out.
struct CountPlan {
  std::vector<CountChange> keys;
  std::vector<CountChange> boards;  // `won` and `score` unused
};

inline CountPlan planCounts(const std::vector<CountChange>& changes) {
  using Key = std::tuple<std::string, std::string, std::string, bool, std::int64_t>;
  using Board = std::tuple<std::string, std::string, std::string>;
  std::map<Key, std::int64_t> keys;
  std::map<Board, std::int64_t> boards;
  for (const auto& c : changes) {
    keys[{c.game, c.day, c.look, c.won, c.score}] += c.delta;
    boards[{c.game, c.day, c.look}] += c.delta;
  }
  CountPlan plan;
  for (const auto& [k, n] : keys) {
    if (n != 0)
      plan.keys.push_back({std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k),
                           std::get<4>(k), n});
  }
  for (const auto& [b, n] : boards) {
    if (n != 0) plan.boards.push_back({std::get<0>(b), std::get<1>(b), std::get<2>(b), false, 0, n});
  }
  return plan;
}

// The ranks of a board's first runs, read in board order: equal runs share the rank of the first
// of them (1, 2, 2, 4).
inline void rankInOrder(std::vector<DailyEntry>& top) {
  for (std::size_t i = 0; i < top.size(); ++i) {
    const bool same = i > 0 && top[i].score.won == top[i - 1].score.won &&
                      top[i].score.score == top[i - 1].score.score;
    top[i].rank = same ? top[i - 1].rank : std::int64_t(i) + 1;
  }
}

// The line a store migrating to kept counts leaves for its operator.
inline std::string countedNote(std::int64_t runs) {
  return "daily boards: built the kept counts from " + std::to_string(runs) + " shown run" +
         (runs == 1 ? "" : "s");
}

// The line a store giving its runs share codes leaves for its operator.
inline std::string codedNote(std::int64_t runs) {
  return "daily boards: gave " + std::to_string(runs) + " kept run" + (runs == 1 ? "" : "s") +
         " a share code";
}

}  // namespace zaqora
