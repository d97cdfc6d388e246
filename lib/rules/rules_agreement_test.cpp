// The C++ rules against what the front end's rules wrote (tools/rules-corpus.ts): every level as
// the same JSON text, and every shot of every recorded game with the same result and state, to
// the last bit. The first difference is named with its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "rules/board.h"
#include "rules/level.h"
#include "rules/level_json.h"
#include "rules/replay.h"

namespace zaqora::rules {
namespace {

using nlohmann::json;

// An unset variable becomes an empty string, which both tests turn into a failure and not a skip.
std::string corpus_dir() {
  const char* dir = std::getenv("ZAQORA_RULES_CORPUS");
  return dir ? dir : "";
}

// These spellings must match the corpus and special_of(), which reads them back; no booster is the
// empty string.
const char* special_name(Special special) {
  switch (special) {
    case Special::bomb:
      return "bomb";
    case Special::rainbow:
      return "rainbow";
    case Special::none:
      return "";
  }
  return "";
}

// Any name other than the two boosters, the empty one included, becomes none.
Special special_of(const std::string& name) {
  if (name == "bomb") return Special::bomb;
  if (name == "rainbow") return Special::rainbow;
  return Special::none;
}

// Doubles are compared by their bits: JSON's shortest round-trip text gives back the very double.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each bubble becomes [row, col, c, k]. The list keeps its order, so two results agree only when
// they name the same cells in the same order.
json cells(const std::vector<CellAt>& list) {
  json out = json::array();
  for (const CellAt& x : list) out.push_back({x.row, x.col, x.cell.c, static_cast<int>(x.cell.k)});
  return out;
}

// The first field where the replay differs from the record, or "" when they agree.
std::string first_difference(const json& want, const std::optional<ShotResult>& shot,
                             const Board& board) {
  // A null result records a refused shot. When both sides refuse, the result fields are skipped
  // but the state below is still compared, so a refusal must also leave the board as the record
  // says.
  if (want["result"].is_null() != !shot.has_value()) return "result (refused on one side only)";
  if (shot) {
    const json& r = want["result"];
    const auto& path = r["path"];
    // The record keeps the path flat, x then y: three points are six numbers, and point i sits at
    // 2i and 2i + 1.
    if (path.size() != shot->path.size() * 2) return "result.path length";
    for (std::size_t i = 0; i < shot->path.size(); ++i) {
      if (!same(path[2 * i].get<double>(), shot->path[i].x))
        return "result.path[" + std::to_string(i) + "].x";
      if (!same(path[2 * i + 1].get<double>(), shot->path[i].y))
        return "result.path[" + std::to_string(i) + "].y";
    }
    if (r["at"] != json{shot->at.row, shot->at.col}) return "result.at";
    if (r["color"] != shot->color) return "result.color";
    if (r["popped"] != cells(shot->popped)) return "result.popped";
    if (r["dropped"] != cells(shot->dropped)) return "result.dropped";
    if (r["pressed"] != shot->pressed) return "result.pressed";
    if (r["special"] != special_name(shot->special)) return "result.special";
  }
  const json& after = want["after"];
  if (after["score"] != board.score()) return "score";
  if (after["moves"] != board.moves()) return "moves";
  if (after["cur"] != board.cur()) return "cur";
  if (after["next"] != board.next()) return "next";
  if (after["misses"] != board.misses()) return "misses";
  if (after["special"] != special_name(board.special())) return "special";
  // Only the progress of each goal is compared, in goal order.
  json goals = json::array();
  for (const Goal& goal : board.goals()) goals.push_back(goal.have);
  if (after["goals"] != goals) return "goals";
  if (after["won"] != board.won()) return "won";
  return "";
}

TEST(RulesAgreement, EveryLevelIsTheSameJsonText) {
  const std::string dir = corpus_dir();
  ASSERT_FALSE(dir.empty()) << "ZAQORA_RULES_CORPUS names no folder";
  std::ifstream in(dir + "/levels.tsv");
  ASSERT_TRUE(in) << "no " << dir << "/levels.tsv";
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    // A line holds kind, look id, place and JSON text, parted by tabs. The last read has no tab
    // delimiter and so takes the whole rest of the line.
    std::istringstream fields(line);
    std::string kind, look_id, where, text;
    std::getline(fields, kind, '\t');
    std::getline(fields, look_id, '\t');
    std::getline(fields, where, '\t');
    std::getline(fields, text);
    const auto look = look_rules(look_id);
    ASSERT_TRUE(look) << "unknown look " << look_id;
    // The third field is a day key for a daily level and a level number for any other kind.
    const LevelRecord level = kind == "daily" ? daily_level(where, look->audience)
                                              : select_level(std::stoi(where), *look);
    const std::string ours = level_json(level);
    if (ours != text) {
      // Ends at the first differing character, or at the shorter length when one text begins with
      // the other.
      std::size_t at = 0;
      while (at < ours.size() && at < text.size() && ours[at] == text[at]) ++at;
      // Shows up to 40 characters before the difference: at 100 the excerpt starts at 60 and runs
      // 80 characters. As from never exceeds either length, substr cannot throw.
      const std::size_t from = at < 40 ? 0 : at - 40;
      FAIL() << kind << " level " << where << " of " << look_id << " differs at character " << at
             << "\n  front end: …" << text.substr(from, 80) << "\n  C++:       …"
             << ours.substr(from, 80);
    }
    ++compared;
  }
  // Demands 4200 compared lines, so an empty or shortened corpus fails too.
  EXPECT_EQ(compared, 3 * (1000 + 400));
}

// Each game is played twice: shot by shot on a board, with the state compared after every shot,
// and then as a whole through replay(), which must reach the same score, win and stars.
TEST(RulesAgreement, EveryShotOfEveryGameHasTheSameResultAndState) {
  const std::string dir = corpus_dir();
  ASSERT_FALSE(dir.empty()) << "ZAQORA_RULES_CORPUS names no folder";
  std::ifstream in(dir + "/games.jsonl");
  ASSERT_TRUE(in) << "no " << dir << "/games.jsonl";
  std::string line;
  int games = 0;
  long shots = 0;
  while (std::getline(in, line)) {
    const json game = json::parse(line);
    const auto look = look_rules(game["look"].get<std::string>());
    ASSERT_TRUE(look);
    const bool daily = game["daily"].get<bool>();
    Board board(daily ? daily_level(game["where"].get<std::string>(), look->audience)
                      : select_level(game["where"].get<int>(), *look));
    int index = 0;
    for (const json& want : game["shots"]) {
      // Swaps come before the booster and the shot, the same order replay() uses.
      for (int i = 0; i < want["swaps"].get<int>(); ++i) board.swap();
      const Special booster = special_of(want["booster"].get<std::string>());
      if (booster != Special::none) board.arm(booster);
      // No value here is not yet a failure: the record may hold a refusal at this place as well.
      const auto shot = board.shoot({want["dx"].get<double>(), want["dy"].get<double>()});
      const std::string difference = first_difference(want, shot, board);
      ASSERT_EQ(difference, "") << "game " << games << " (" << game["look"] << ", "
                                << game["where"] << ") shot " << index << ": " << difference;
      ++index;
      ++shots;
    }
    const json& final = game["final"];
    ASSERT_EQ(final["won"], board.won()) << "game " << games << ": won";
    // As in replay(), the bonus is taken only after a win and before the score is read; otherwise
    // 0 is expected.
    const int bonus = board.won() ? board.bonus() : 0;
    ASSERT_EQ(final["bonus"], bonus) << "game " << games << ": bonus";
    ASSERT_EQ(final["score"], board.score()) << "game " << games << ": final score";
    ASSERT_EQ(final["stars"], board.stars()) << "game " << games << ": stars";
    ASSERT_EQ(final["par"], board.parity()) << "game " << games << ": parity";
    // Each slot is packed into one number, c * 2 + k, or -1 when empty: colour 3 gives 6 as a
    // normal bubble and 7 as a star.
    json grid = json::array();
    for (const auto& row : board.grid()) {
      json cells_of_row = json::array();
      for (const auto& cell : row)
        cells_of_row.push_back(cell ? cell->c * 2 + static_cast<int>(cell->k) : -1);
      grid.push_back(cells_of_row);
    }
    ASSERT_EQ(final["grid"], grid) << "game " << games << ": final grid";

    // The same game as the page would send it: the accepted shots, each with the booster it
    // carried, replay to the same outcome.
    std::vector<RecordedShot> run;
    int pending_swaps = 0;
    for (const json& want : game["shots"]) {
      // Swaps made before a refused shot still changed the shooter, so they are carried over to
      // the next accepted shot.
      pending_swaps += want["swaps"].get<int>();
      if (want["result"].is_null()) continue;
      // Two swaps cancel out, so only the parity matters: 2 before a refused shot and 1 before the
      // next make 3, sent as 1. This also keeps the count within kMaxSwapsPerShot. The booster
      // comes from the result, not from what was requested before the shot.
      run.push_back({{want["dx"].get<double>(), want["dy"].get<double>()}, pending_swaps % 2,
                     special_of(want["result"]["special"].get<std::string>())});
      pending_swaps = 0;
    }
    const auto replayed = replay(daily ? daily_level(game["where"].get<std::string>(), look->audience)
                                       : select_level(game["where"].get<int>(), *look),
                                 run);
    // The message is built only when the assertion fails, so std::get reads the refusal only when
    // there is one.
    ASSERT_TRUE(std::holds_alternative<ReplayOutcome>(replayed))
        << "game " << games << ": " << std::get<ReplayRefusal>(replayed).reason;
    const auto& outcome = std::get<ReplayOutcome>(replayed);
    ASSERT_EQ(final["score"], outcome.score) << "game " << games << ": replayed score";
    ASSERT_EQ(final["won"], outcome.won) << "game " << games << ": replayed win";
    ASSERT_EQ(final["stars"], outcome.stars) << "game " << games << ": replayed stars";
    // Counted once a game has passed every check, so the messages number games from 0.
    ++games;
  }
  EXPECT_EQ(games, 2000);
  std::cout << "rules agreement: " << games << " games, " << shots << " shots agree\n";
}

}  // namespace
}  // namespace zaqora::rules
