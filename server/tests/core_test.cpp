// The pure core: request checks, the merge, the three seq cases, issued ids, seasons files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "core/dates.h"
#include "core/hello.h"
#include "core/ids.h"
#include "core/seasons_file.h"
#include "core/sync.h"

namespace zaqora {
namespace {

using nlohmann::json;

// The games handed to both parsers in these tests. A name outside the set, such as othergame or
// other below, must be refused.
const GameSet kGames = {"zaqpop"};

// The baseline that tests copy and then spoil in one place. It must itself stay acceptable, or the
// refusal tests would pass for the wrong reason. Empty lists are spelled json::array() because
// empty braces would become a JSON null.
json goodRequest() {
  return {{"game", "zaqpop"},
          {"delta", 30},
          {"seq", 1},
          {"inv", {"winter-board", "aurora-sparkle"}},
          {"seasons", {{"winter-2026", {{"pts", 40}, {"free", {0, 1}}, {"prem", json::array()}}}}},
          {"daily", {{"last", "2026-12-14"}, {"step", 2}, {"total", 9}}},
          {"join", false},
          {"player", "zk_0123456789abcdefghjk"},
          {"device", "abcdefghjk12"}};
}

// Sends the request through its text form, so the tests work on what the parser produces. A
// refusal is recorded as a failure and a default request returned, so value() is not read from an
// error.
SyncRequest parsed(const json& j) {
  auto r = parseSyncRequest(j.dump(), kGames);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : SyncRequest{};
}

TEST(SyncRequestCheck, AWellFormedRequestIsReadWhole) {
  const auto r = parsed(goodRequest());
  EXPECT_EQ(r.delta, 30);
  EXPECT_EQ(r.seq, 1);
  EXPECT_EQ(r.inv, (std::vector<std::string>{"winter-board", "aurora-sparkle"}));
  EXPECT_EQ(r.seasons.at("winter-2026").free, (std::vector<int>{0, 1}));
  EXPECT_EQ(r.daily, (Daily{"2026-12-14", 2, 9}));
  EXPECT_EQ(r.player, "zk_0123456789abcdefghjk");
}

TEST(SyncRequestCheck, EveryMalformedFieldIsRefusedNamingIt) {
  struct Case {
    const char* pointer;  // JSON pointer of the field to change
    json value;
    const char* field;  // the error starts with this
  };
  // Several rows sit on an edge: 1000000001 and its negative for delta, 9007199254740992 (2 to the
  // power 53) for seq, 41 letters for a look. 2027-02-29 has the right form, but 2027 is no leap
  // year.
  const Case cases[] = {
      {"/game", "othergame", "game"},
      {"/game", 7, "game"},
      {"/delta", 1.5, "delta"},
      {"/delta", "30", "delta"},
      {"/delta", 1000000001, "delta"},
      {"/delta", -1000000001, "delta"},
      {"/seq", 0, "seq"},
      {"/seq", -1, "seq"},
      {"/seq", 9007199254740992LL, "seq"},
      {"/inv", "winter-board", "inv"},
      {"/inv/0", "Winter-Board", "inv"},
      {"/inv/0", "", "inv"},
      {"/inv/0", 5, "inv"},
      {"/inv/0", std::string(41, 'a'), "inv"},
      {"/inv/0", "-board", "inv"},
      {"/inv/0", "winter--board", "inv"},
      {"/inv/0", "9board", "inv"},
      {"/seasons/-winter-2026", {{"pts", 1}, {"free", json::array()}, {"prem", json::array()}},
       "seasons"},
      {"/seasons", json::array(), "seasons"},
      {"/seasons/Winter-2026",
       {{"pts", 1}, {"free", json::array()}, {"prem", json::array()}},
       "seasons"},
      {"/seasons/winter-26",
       {{"pts", 1}, {"free", json::array()}, {"prem", json::array()}},
       "seasons"},
      {"/seasons/winter-2026/pts", -1, "seasons.pts"},
      {"/seasons/winter-2026/free", {10}, "seasons.free"},
      {"/seasons/winter-2026/prem", {-1}, "seasons.prem"},
      {"/seasons/winter-2026/prem", "0", "seasons.prem"},
      {"/daily/last", "2027-02-29", "daily.last"},
      {"/daily/last", "2026-13-01", "daily.last"},
      {"/daily/last", "14.12.2026", "daily.last"},
      {"/daily/step", 7, "daily.step"},
      {"/daily/total", -3, "daily.total"},
      {"/join", "false", "join"},
      {"/player", "zk_0123456789abcdefghji", "player"},  // i is not a key symbol
      {"/player", "zk_0123456789abcdefghj", "player"},   // 19 symbols
      {"/player", "zp_abc", "player"},
      {"/player", "ZK_0123456789ABCDEFGHJK", "player"},
      {"/device", "abcdefghjk1", "device"},
      {"/device", "abcdefghjk1/", "device"},
  };
  for (const auto& c : cases) {
    auto j = goodRequest();
    // Assigning through a JSON pointer overwrites a field that exists and creates one that does
    // not. So /delta replaces the good value, while /seasons/Winter-2026 adds a badly named season
    // beside the good winter-2026.
    j[json::json_pointer(c.pointer)] = c.value;
    const auto r = parseSyncRequest(j.dump(), kGames);
    ASSERT_FALSE(r.ok()) << c.pointer << " = " << c.value.dump();
    // With position 0, rfind looks only at the start of the text, so a result of 0 means the
    // message begins with the field. The wording after it stays free.
    EXPECT_EQ(r.error().rfind(c.field, 0), 0u) << c.pointer << ": " << r.error();
  }
}

TEST(SyncRequestCheck, MissingFieldsAndNonObjectsAreRefused) {
  for (const char* field :
       {"game", "delta", "seq", "inv", "seasons", "daily", "join", "player", "device"}) {
    // A fresh copy each round, so exactly one field is missing and the refusal can only come from
    // that one.
    auto j = goodRequest();
    j.erase(field);
    EXPECT_FALSE(parseSyncRequest(j.dump(), kGames).ok()) << field;
  }
  // From no text at all, through broken JSON and valid JSON that is not an object, to an object
  // that lacks all but one field. Each must come back as an error result; an exception would fail
  // the test.
  for (const char* body : {"", "{", "[]", "null", "\"text\"", "{\"game\":\"zaqpop\"}"}) {
    EXPECT_FALSE(parseSyncRequest(body, kGames).ok()) << body;
  }
}

TEST(SyncRequestCheck, MoreLooksOrSeasonsThanAPlayerCanHaveAreTooLarge) {
  auto j = goodRequest();
  j["inv"] = json::array();
  // Fills the list to exactly the limit, which must still be accepted. One more look then turns
  // the same request into a refusal with the flag set.
  for (std::size_t i = 0; i < kMaxLooksSent; ++i) j["inv"].push_back("look-" + std::to_string(i));
  bool tooLarge = false;
  EXPECT_TRUE(parseSyncRequest(j.dump(), kGames, &tooLarge).ok());
  EXPECT_FALSE(tooLarge);
  j["inv"].push_back("one-more");
  const auto r = parseSyncRequest(j.dump(), kGames, &tooLarge);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(tooLarge);
  EXPECT_EQ(r.error(), "inv holds more than 1024 looks, more than a player can own");
  // A malformed list is not a large one.
  j["inv"] = "aurora-board";
  // Cleared by hand, so that the check below tells what this call did and not what the call before
  // it left behind.
  tooLarge = false;
  EXPECT_FALSE(parseSyncRequest(j.dump(), kGames, &tooLarge).ok());
  EXPECT_FALSE(tooLarge);
}

TEST(SyncRequestCheck, IssuedIdsAndEmptyDailyAreAccepted) {
  auto j = goodRequest();
  // These 24 letters include i, l, o and u. The same i is refused after zk_ in the table above, so
  // the two prefixes have different symbol rules.
  j["player"] = "zp_abcdefghijklmnopqrstuvwx";  // what a device keeps: any 24 letters or digits
  j["daily"] = {{"last", ""}, {"step", 0}, {"total", 0}};
  j["seasons"] = json::object();
  j["inv"] = json::array();
  EXPECT_TRUE(parseSyncRequest(j.dump(), kGames).ok());
}

// A player and its device mark after a list of requests, as the store applies them.
struct Replay {
  PlayerState player;
  // Empty until the first request; afterwards it holds the last counted seq with its delta,
  // against which a retry is measured.
  std::optional<DeviceMark> mark;
  // Sets seq and delta after parsing, so a case can use values without going through the parser's
  // checks. State is kept between calls, so the order of the calls is part of each test.
  void apply(std::int64_t seq, std::int64_t delta) {
    auto r = parsed(goodRequest());
    r.seq = seq;
    r.delta = delta;
    applySync(player, mark, r);
  }
};

// A higher seq adds its whole delta, an equal one adds the difference to the delta already
// counted, a lower one adds nothing. For example 30 at seq 1, then 50 at seq 1, gives 30 + 20 =
// 50, and 1 at seq 2 gives 51.
TEST(SyncSeq, NewerRetriedAndStaleRequestsCountTheirGemsOnce) {
  struct Step {
    std::int64_t seq, delta, gems;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In the last case 10 gems stand before seq 2, and each retry ends as if its delta were applied
  // to those 10: -50 and -20 stop at 0, -5 leaves 5, -50 goes back to 0. Seq 3 then adds 4.
  const Case cases[] = {
      {"newer seqs add their whole delta", {{1, 30, 30}, {2, 5, 35}, {5, 10, 45}}},
      {"a retry with the same delta adds nothing", {{1, 30, 30}, {1, 30, 30}, {1, 30, 30}}},
      {"a retry carrying newer gains adds only those", {{1, 30, 30}, {1, 50, 50}, {2, 1, 51}}},
      {"a retry after spending takes back only the spend", {{1, 30, 30}, {1, 20, 20}}},
      {"a stale seq adds nothing", {{3, 30, 30}, {2, 99, 30}, {1, 99, 30}, {4, 1, 31}}},
      {"a stale seq after a retry adds nothing", {{2, 10, 10}, {2, 15, 15}, {1, 40, 15}}},
      {"a retry of a spend that stopped at zero gives back only what it took",
       {{1, 10, 10}, {2, -50, 0}, {2, -20, 0}, {2, -5, 5}, {2, -50, 0}, {3, 4, 4}}},
  };
  for (const auto& c : cases) {
    // A new player and mark for each case, since a mark left by one case would make the low seqs
    // of the next one stale.
    Replay r;
    for (const auto& s : c.steps) {
      r.apply(s.seq, s.delta);
      EXPECT_EQ(r.player.gems, s.gems) << c.name << " at seq " << s.seq << " delta " << s.delta;
    }
  }
}

TEST(SyncSeq, TheBalanceNeverGoesBelowZero) {
  Replay r;
  r.apply(1, 20);
  // Spending 50 of 20 stops at 0 and leaves no debt of 30 behind: the 7 gems that follow are kept
  // whole.
  r.apply(2, -50);
  EXPECT_EQ(r.player.gems, 0);
  r.apply(3, 7);
  EXPECT_EQ(r.player.gems, 7);
}

TEST(SyncMerge, LooksSeasonsAndDailyAreMergedNeverLost) {
  PlayerState p;
  p.inv = {"aurora-board", "winter-board"};
  p.seasons["winter-2026"] = Progress{25, {1, 2}, {3}};
  p.seasons["autumn-2026"] = Progress{99, {0}, {}};
  p.daily = Daily{"2026-12-14", 3, 20};
  std::optional<DeviceMark> mark;
  auto j = goodRequest();
  j["inv"] = {"winter-board", "candy-board", "aurora-board", "ember-sparkle"};
  j["seasons"] = {{"winter-2026", {{"pts", 40}, {"free", {0, 1}}, {"prem", json::array()}}},
                  {"spring-2027", {{"pts", 5}, {"free", json::array()}, {"prem", {0}}}}};
  j["daily"] = {{"last", "2026-12-14"}, {"step", 0}, {"total", 1}};  // same day: kept
  applySync(p, mark, parsed(j));
  // Stored looks keep their places, looks already owned are not doubled, and new ones follow in
  // the order of the request.
  EXPECT_EQ(p.inv, (std::vector<std::string>{"aurora-board", "winter-board", "candy-board",
                                             "ember-sparkle"}));
  // Points take the higher of 25 and 40. The free list {1, 2} meets {0, 1} and gains only the 0,
  // at its end; prem keeps its 3 although the request sent none. The autumn season, absent from
  // the request, stays as it was.
  EXPECT_EQ(p.seasons.at("winter-2026"), (Progress{40, {1, 2, 0}, {3}}));
  EXPECT_EQ(p.seasons.at("autumn-2026"), (Progress{99, {0}, {}}));
  EXPECT_EQ(p.seasons.at("spring-2027"), (Progress{5, {}, {0}}));
  EXPECT_EQ(p.daily, (Daily{"2026-12-14", 3, 20}));

  // The seq has to rise with each request here, because a stale request changes nothing and the
  // merge would not be seen.
  j["seq"] = 2;
  j["daily"] = {{"last", "2026-12-15"}, {"step", 4}, {"total", 21}};  // later: replaces all three
  applySync(p, mark, parsed(j));
  EXPECT_EQ(p.daily, (Daily{"2026-12-15", 4, 21}));

  j["seq"] = 3;
  j["seasons"]["winter-2026"]["pts"] = 10;  // lower points never lower the stored ones
  j["daily"] = {{"last", "2026-12-01"}, {"step", 0}, {"total", 0}};
  applySync(p, mark, parsed(j));
  EXPECT_EQ(p.seasons.at("winter-2026").pts, 40);
  EXPECT_EQ(p.daily, (Daily{"2026-12-15", 4, 21}));
}

TEST(SyncMerge, AStaleRequestChangesNothing) {
  Replay r;
  r.apply(5, 10);
  const auto before = r.player;
  // Everything in this request would change the player if it were newer: another look, a later day
  // and a delta of 30. Seq 4 is below the 5 already counted, so none of it may be taken.
  auto j = goodRequest();
  j["seq"] = 4;
  j["inv"] = {"candy-board"};
  j["daily"] = {{"last", "2027-01-01"}, {"step", 1}, {"total", 1}};
  applySync(r.player, r.mark, parsed(j));
  EXPECT_EQ(r.player, before);
  // The mark must stay at seq 5 with delta 10 too, or a later retry of seq 5 would be measured
  // against the wrong delta.
  EXPECT_EQ(r.mark, (DeviceMark{5, 10}));
}

TEST(IssuedIds, UseTwentyFourKeySymbolsFromTheWholeAlphabet) {
  const auto random = systemRandom();
  std::set<char> seen;
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    const auto id = issuePlayerId(random);
    // Three characters of prefix and 24 symbols.
    ASSERT_EQ(id.size(), 27u);
    ASSERT_EQ(id.substr(0, 3), "zp_");
    ASSERT_TRUE(isIssuedId(id)) << id;
    for (char c : id.substr(3)) {
      ASSERT_EQ(std::string("ilou").find(c), std::string::npos) << id;
      seen.insert(c);
    }
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
  // The alphabet is the ten digits and 26 letters without i, l, o and u, which makes 32. With 200
  // ids of 24 symbols, missing one by chance is practically impossible.
  EXPECT_EQ(seen.size(), 32u);  // 4800 draws reach every symbol
}

TEST(PlayerKeys, EveryFormAPersonPastesNamesThePlayer) {
  // The number of symbols decides the prefix: 20 after ZAQ give a zk_ id, 24 give a zp_ id. Case,
  // blanks and dashes do not matter.
  const std::string made = "zk_t07fm0123456789abcde";
  const std::string issued = "zp_0123456789abcdefghjkmnpq";
  const struct {
    const char* text;
    std::optional<std::string> id;
  } cases[] = {
      {"zk_t07fm0123456789abcde", made},
      {"ZK_T07FM0123456789ABCDE", made},
      {"  zk_t07fm0123456789abcde\n", made},
      {"ZAQ-T07FM-01234-56789-ABCDE", made},
      {"zaq-t07fm-01234-56789-abcde", made},
      {"ZAQT07FM0123456789ABCDE", made},
      {"ZAQ T07FM 01234 56789 ABCDE", made},
      {"ZAQ-T07FM-O1234-56789-ABCDE", made},  // O read as 0
      {"zp_0123456789abcdefghjkmnpq", issued},
      {"ZAQ-012345-6789AB-CDEFGH-JKMNPQ", issued},
      {"zaq0123456789abcdefghjkmnpq", issued},
      {"", std::nullopt},
      {"ZAQ-", std::nullopt},
      {"ZAQ-T07FM-01234-56789-ABCD", std::nullopt},     // a symbol short
      {"ZAQ-T07FM-01234-56789-ABCDEF", std::nullopt},  // neither 20 nor 24
      {"T07FM-01234-56789-ABCDE", std::nullopt},        // no ZAQ, no prefix
      {"zk_t07fm0123456789abcd!", std::nullopt},
      {"zx_t07fm0123456789abcde", std::nullopt},
      {"ZAQ-T07FM-01234-56789-AB/DE", std::nullopt},
      {"ZAQ-T07FM-01234-56789-ABC'; DROP", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(playerIdFromKey(c.text), c.id) << c.text;
}

TEST(IssuedIds, EveryByteMapsToItsSymbol) {
  // Bytes 0..23 and then 232..255: byte modulo 32 picks the symbol.
  const auto id = issuePlayerId([](std::span<std::uint8_t> out) {
    // The bytes are the multiples of 11: 0, 11, 22, 33 and so on up to 253 for the 24th. Byte 33
    // modulo 32 is 1, so the fourth symbol is kKeyAlphabet[1]. No two of the 24 land on the same
    // symbol, so a swapped position shows.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 11);
  });
  std::string expected = "zp_";
  for (int i = 0; i < 24; ++i) expected.push_back(kKeyAlphabet[(i * 11 % 256) % 32]);
  EXPECT_EQ(id, expected);
}

TEST(Dates, DayKeysAndMonthDaysMustBeRealDates) {
  // 2028 and 2000 are leap years; 1900 below is not, since a century year must divide by 400.
  for (const char* good : {"2026-12-31", "2028-02-29", "2000-02-29", "0001-01-01"}) {
    EXPECT_TRUE(isDayKey(good)) << good;
  }
  for (const char* bad : {"2027-02-29", "1900-02-29", "2026-00-10", "2026-04-31", "2026-1-01",
                          "2026/01/01", "20260101", "2026-01-01 ", "0000-01-01"}) {
    EXPECT_FALSE(isDayKey(bad)) << bad;
  }
  // A month and day carry no year, so 02-29 has to be accepted here although a full date may
  // refuse it.
  EXPECT_TRUE(isMonthDay("02-29"));
  EXPECT_TRUE(isMonthDay("12-31"));
  EXPECT_FALSE(isMonthDay("02-30"));
  EXPECT_FALSE(isMonthDay("13-01"));
  EXPECT_FALSE(isMonthDay("1-01"));
}

TEST(HelloCheck, OnlyKnownGamesPlatformsAndFlagsAreCounted) {
  const auto h = parseHello(R"({"g":"zaqpop","p":"android","n":1})", kGames);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h->platform, "android");
  EXPECT_TRUE(h->isNew);
  // The flag n must be the number 0 or 1: 2, true and a missing n are refused alike, as are a
  // platform or game outside the known ones.
  for (const char* bad :
       {R"({"g":"other","p":"web","n":0})", R"({"g":"zaqpop","p":"ios","n":0})",
        R"({"g":"zaqpop","p":"web","n":2})", R"({"g":"zaqpop","p":"web","n":true})",
        R"({"g":"zaqpop","p":"web"})", R"(["zaqpop","web",0])", "g=zaqpop"}) {
    EXPECT_FALSE(parseHello(bad, kGames).ok()) << bad;
  }
}

// Three shapes of entry that must pass: a yearly span with from and to, dated ranges, and one with
// neither. The ranges are built with json::array() because nested braces around two strings would
// be read as an object with one key.
json goodSeasons() {
  return {{"v", 1},
          {"updated", "2026-11-28"},
          {"seasons",
           {{{"id", "winter"},
             {"name", "Winter"},
             {"kind", "base"},
             {"from", "12-01"},
             {"to", "02-28"},
             {"palette", {{"base", "#5b8fd6"}}}},
            {{"id", "ramadan"},
             {"name", "Ramadan"},
             {"kind", "event"},
             {"dates", json::array({json::array({"2027-02-08", "2027-03-08"})})},
             {"palette", {{"base", "#2F6F8F"}}}},
            {{"id", "bare"}, {"name", "Bare"}, {"palette", {{"base", "#000000"}}}}}}};
}

TEST(SeasonsFileCheck, TheGamesRulesPlusRealDates) {
  const auto ok = checkSeasonsFile(goodSeasons().dump());
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->updated, "2026-11-28");
  EXPECT_EQ(ok->entries, 3u);

  struct Case {
    const char* pointer;
    json value;
  };
  // The last two rows change the dated range: one ends before it starts, the other has a single
  // date. The colour rows cover a short form, a missing # and a letter that is no hex digit.
  const Case bad[] = {
      {"/v", 2},
      {"/v", "1"},
      {"/updated", "2026-02-30"},
      {"/seasons", json::object()},
      {"/seasons/0/id", "Winter"},
      {"/seasons/0/id", "w"},
      {"/seasons/0/id", "abcdefghijklmnopqrstuvwxy"},  // 25 characters
      {"/seasons/0/name", 3},
      {"/seasons/0/palette/base", "#5b8"},
      {"/seasons/0/palette/base", "5b8fd6a"},
      {"/seasons/0/palette/base", "#5b8fdg"},
      {"/seasons/0/from", "02-30"},
      {"/seasons/0/to", "2-28"},
      {"/seasons/1/dates/0/1", "2027-02-29"},
      {"/seasons/1/dates/0", json::array({"2027-03-08", "2027-02-08"})},
      {"/seasons/1/dates/0", json::array({"2027-03-08"})},
  };
  for (const auto& c : bad) {
    auto j = goodSeasons();
    j[json::json_pointer(c.pointer)] = c.value;
    EXPECT_FALSE(checkSeasonsFile(j.dump()).ok()) << c.pointer << " = " << c.value.dump();
  }
  auto noUpdated = goodSeasons();
  noUpdated.erase("updated");
  EXPECT_FALSE(checkSeasonsFile(noUpdated.dump()).ok());
  EXPECT_FALSE(checkSeasonsFile("{").ok());
}

TEST(PlayerIds, TypedKeysAreReadInEveryFormAPersonMightCopyThem) {
  const std::optional<std::string> made = "zk_0123456789abcdefghjk";
  const std::optional<std::string> issued = "zp_abcdefghjkmnpqrstvwxyz01";
  struct Case {
    const char* typed;
    std::optional<std::string> id;
  };
  // Dots, underscores, blanks and dashes between the symbols are dropped. Letters outside the
  // alphabet are read as the ones they resemble, so PQRSTU ends in v and WXYZOI ends in 01.
  const Case cases[] = {
      {"zk_0123456789abcdefghjk", made},
      {"ZAQ-01234-56789-ABCDE-FGHJK", made},
      {"  zaq 01234 56789 abcde fghjk", made},
      {"ZAQ-O1234-56789-ABCDE-FGHJK", made},  // O typed for 0
      {"zaq.ABCDEF_GHJKMN-PQRSTV-WXYZ01", issued},
      {"ZAQ-ABCDEF-GHJKMN-PQRSTU-WXYZOI", issued},  // U, O and I typed for V, 0 and 1
      {"0123456789ABCDEFGHJK", std::nullopt},         // symbols without ZAQ or a prefix
      {"ZAQ-01234-56789-ABCDE-FGHJ", std::nullopt},   // 19 symbols
      {"ZAQ-01234-56789-ABCDE-FGHJK-0", std::nullopt},  // 21
      {"ZAQ-01234-56789-ABCDE-FGHJ!", std::nullopt},
      {"zk_not'a;key", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(playerIdFromKey(c.typed), c.id) << c.typed;
}

}  // namespace
}  // namespace zaqora
