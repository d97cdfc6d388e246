// The daily board's pure core: what a run request may carry, the replayed score, names, and the
// order of the board.
#include "core/daily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "rules/board.h"
#include "tests/daily_play.h"
#include "rules/level.h"

namespace zaqora {
namespace {

using nlohmann::json;

const GameSet kGames{"zaqpop"};
// A fixed day handed to the parser, so the results do not depend on the clock.
constexpr std::string_view kToday = "2026-12-16";
constexpr std::string_view kPlayer = "zk_0123456789abcdefghjk";

using testing::greedyRun;
// Angles are in radians and negative ones point up, since dy is then below zero; -1.6 is almost
// straight up.
rules::Point aim(double angle) { return testing::aimAt(angle); }

json runBody(const std::vector<rules::RecordedShot>& shots, std::string_view day = kToday) {
  return {{"g", "zaqpop"}, {"p", kPlayer},       {"d", "abcdef123456"},         {"day", day},
          {"look", "bubble"}, {"name", "Ada"}, {"shots", testing::shotsJson(shots)}};
}

TEST(DailyRunRequest, EveryFieldIsCheckedAndNamedWhenWrong) {
  const json good = runBody({{aim(-1.6)}});
  ASSERT_TRUE(parseDailyRun(good.dump(), kGames, kToday)) << good.dump();
  // The whole message is compared, not only the field name. The two well-formed days lie two days
  // from kToday on either side; one day away is accepted further down.
  const struct {
    const char* field;
    json value;
    const char* error;
  } cases[] = {
      {"g", "other", "g must name a game this service serves"},
      {"p", "zk_short", "p must be a player id"},
      {"d", "ABC", "d must be a device id"},
      {"day", "2026-02-30", "day must be a date written YYYY-MM-DD"},
      {"day", "2026-12-14", "day is not today's daily level"},
      {"day", "2026-12-18", "day is not today's daily level"},
      {"look", "gems", "look must be one of the game's looks"},
      {"name", 7, "name must be text"},
      {"shots", json::array(), "shots must be a list of shots"},
      {"shots", json::array({{{"dx", "1"}, {"dy", 0}}}), "shots[0] must carry the direction dx, dy as numbers"},
      {"shots", json::array({{{"dx", 0}, {"dy", -1}, {"boost", "axe"}}}), "shots[0].boost must be bomb or rainbow"},
      {"shots", json::array({{{"dx", 0}, {"dy", -1}, {"swaps", 65}}}), "shots[0].swaps must be a whole number from 0 to 64"},
  };
  for (const auto& c : cases) {
    json body = good;
    body[c.field] = c.value;
    const auto parsed = parseDailyRun(body.dump(), kGames, kToday);
    ASSERT_FALSE(parsed) << c.field;
    EXPECT_EQ(parsed.error(), c.error);
  }
  json tooLong = good;
  tooLong["shots"] = json::array();
  // One list of 401 otherwise valid shots, so the number of shots is what gets it refused.
  for (int i = 0; i < 401; ++i) tooLong["shots"].push_back({{"dx", 0}, {"dy", -1}});
  EXPECT_EQ(parseDailyRun(tooLong.dump(), kGames, kToday).error(),
            "shots are more than the level allows");
  EXPECT_EQ(parseDailyRun("[1]", kGames, kToday).error(), "the body must be a JSON object");
  for (const char* day : {"2026-12-15", "2026-12-17"})
    EXPECT_TRUE(parseDailyRun(runBody({{aim(-1.6)}}, day).dump(), kGames, kToday)) << day;
  // Nearness is counted in real days across the turn of the year: one day after 2026-12-31 is
  // near, two are not.
  EXPECT_TRUE(isNearDay("2027-01-01", "2026-12-31"));
  EXPECT_FALSE(isNearDay("2027-01-02", "2026-12-31"));
}

TEST(DailyScore, TheRunIsScoredByReplayNotByWhatThePageSays) {
  int wins = 0;
  for (const char* day : {"2026-12-15", "2026-12-16", "2026-12-17", "2026-12-18"}) {
    // The same level the scorer must pick by itself from the day and the look bubble; another
    // audience would give other numbers.
    const auto level = rules::daily_level(day, rules::Audience::teen);
    const auto run = greedyRun(level);
    rules::Board board(level);
    for (const auto& shot : run) ASSERT_TRUE(board.shoot(shot.direction));
    const bool won = board.won();
    // The bonus goes to a won board only, and it must be added before score and stars are read, or
    // the expected values would differ from the scorer's.
    if (won) board.bonus();
    const auto scored = scoreDailyRun(day, "bubble", run);
    ASSERT_TRUE(scored) << scored.error();
    EXPECT_EQ(scored->score, board.score()) << day;
    EXPECT_EQ(scored->won, won) << day;
    EXPECT_EQ(scored->stars, board.stars()) << day;
    wins += won;
  }
  EXPECT_GT(wins, 0) << "the greedy player won none of four days: the fixture shows nothing";
}

TEST(DailyScore, IllegalShotsAndTooManyBoostersAreRefusedWithTheReason) {
  const auto up = aim(-1.5707963267948966);
  // The second shot is level, so it lies outside the aim. Shots are numbered from 0, hence
  // shots[1].
  EXPECT_EQ(scoreDailyRun(kToday, "bubble", {{up}, {{1, 0}}}).error(),
            "shots[1]: a direction points outside the aim");
  // The index at which the moves run out belongs to the level, so only the start of the message
  // and its reason are compared.
  const std::vector<rules::RecordedShot> endless(60, rules::RecordedShot{up});
  EXPECT_EQ(scoreDailyRun(kToday, "bubble", endless).error().substr(0, 6), "shots[");
  EXPECT_NE(scoreDailyRun(kToday, "bubble", endless).error().find("more shots than the level"),
            std::string::npos);
  const auto b = rules::Special::bomb;
  // Two bombs are accepted and the third is refused, with the aims varied between the shots.
  EXPECT_TRUE(scoreDailyRun(kToday, "bubble", {{up, 0, b}, {aim(-2), 0, b}}));
  EXPECT_EQ(scoreDailyRun(kToday, "bubble", {{up, 0, b}, {aim(-2), 0, b}, {aim(-1), 0, b}}).error(),
            "shots carry more than two of a booster: such a run is not ranked");
}

TEST(DailyBoardOrder, WonAboveLostThenScoreThenWhoWasFirst) {
  std::vector<RankedRun> runs{{false, 9000, 1}, {true, 1200, 5}, {true, 3000, 4},
                              {true, 3000, 2}, {false, 9000, 0}};
  std::sort(runs.begin(), runs.end(), ranksAbove);
  // Each run is won, score, order. Sorted: the wins with 3000 by order 2 and 4, the win with 1200,
  // then the losses with 9000 by order 0 and 1.
  const std::vector<std::int64_t> order{2, 4, 5, 0, 1};
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].order, order[i]) << i;
  // The first argument is the new run and the second the one it would replace. Any win beats any
  // loss here, whatever the points.
  EXPECT_TRUE(isBetterRun({true, 100, 9}, {false, 5000, 1}));
  EXPECT_FALSE(isBetterRun({true, 3000, 9}, {true, 3000, 1}));  // a tie keeps the first
  EXPECT_FALSE(isBetterRun({false, 9000, 9}, {true, 100, 1}));
}

}  // namespace
}  // namespace zaqora
