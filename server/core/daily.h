// The daily board: a run of the daily level as a page sends it, its replay by the game's own
// rules, display names, and the order of the board. Pure: the store and the clock are the
// caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/sync.h"
#include "rules/replay.h"

namespace zaqora {

// A board shows one look's runs of one day.
struct DailyRunRequest {
  std::string game;
  std::string player;
  std::string device;
  std::string day;
  std::string look;
  std::optional<std::string> name;  // nullopt keeps the player's name (or the default one)
  std::vector<rules::RecordedShot> shots;
};

// A run longer than this is more shots than any daily level allows.
inline constexpr std::size_t kMaxRunShots = 400;
// At most this many of each booster may go into a ranked run.
inline constexpr int kMaxBoostersRanked = 2;
inline constexpr std::size_t kBoardSize = 20;

// Parses and checks every field; the error names the first field that is wrong. `today` is the
// service's UTC day key: a run's day may be one day either side, as players' dates differ.
Result<DailyRunRequest> parseDailyRun(std::string_view body, const GameSet& games,
                                      std::string_view today);

// Whether `day` lies within one calendar day of `today` (both real day keys).
bool isNearDay(std::string_view day, std::string_view today);

// The replayed result of a run: refused with a reason, or scored.
struct DailyScore {
  int score = 0;
  bool won = false;
  int stars = 0;
  int bombs = 0;
  int rainbows = 0;
  int shots = 0;
};
Result<DailyScore> scoreDailyRun(std::string_view day, std::string_view look,
                                 const std::vector<rules::RecordedShot>& shots,
                                 std::string_view game = "zaqpop");

// One stored run as the board orders it.
struct RankedRun {
  bool won = false;
  int score = 0;
  std::int64_t order = 0;  // when it was stored: smaller came first
};
// Won runs above lost ones, then the higher score, then whoever was first: the board's order.
// Runs equal in won and score share a rank; the order only lists them.
bool ranksAbove(const RankedRun& a, const RankedRun& b);
// Whether two runs share a rank.
bool sharesRank(const RankedRun& a, const RankedRun& b);
// Whether `candidate` should replace `kept` as a player's best run of the day.
bool isBetterRun(const RankedRun& candidate, const RankedRun& kept);

}  // namespace zaqora
