/*
 * Turns the JSON body of a daily run into a checked request, replays its shots to find the score,
 * and compares runs for the board. parseDailyRun looks at form and date only; scoreDailyRun then
 * gets the result from the shots themselves, so a score sent along in the body has no effect. The
 * comparisons at the end work on stored runs. Nothing is kept between calls, and a refused run
 * comes back as an Error whose text names the field or shot.
 */
#include "core/daily.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>

#include "core/dates.h"
#include "core/ids.h"
#include "rules/level.h"

namespace zaqora {
namespace {

using nlohmann::json;

Error fieldError(std::string_view field, std::string_view what) {
  return Error{std::string(field) + " " + std::string(what)};
}

// The key is checked first, so the conversions below see digits only and cannot throw, and the
// date is known to exist.
std::optional<std::chrono::sys_days> dayOf(std::string_view key) {
  if (!isDayKey(key)) return std::nullopt;
  const int y = std::stoi(std::string(key.substr(0, 4)));
  const unsigned m = static_cast<unsigned>(std::stoi(std::string(key.substr(5, 2))));
  const unsigned d = static_cast<unsigned>(std::stoi(std::string(key.substr(8, 2))));
  return std::chrono::sys_days{std::chrono::year{y} / m / d};
}

// Fills one shot in place and returns an error or nothing. Absent swaps or boost leave the
// defaults of out. After an error out may be half filled, which does no harm as the caller drops
// the whole request.
std::optional<Error> readShot(const json& v, std::size_t index, rules::RecordedShot& out) {
  const std::string field = "shots[" + std::to_string(index) + "]";
  if (!v.is_object()) return fieldError(field, "must be an object");
  const auto dx = v.find("dx");
  const auto dy = v.find("dy");
  if (dx == v.end() || dy == v.end() || !dx->is_number() || !dy->is_number())
    return fieldError(field, "must carry the direction dx, dy as numbers");
  out.direction = {dx->get<double>(), dy->get<double>()};
  if (const auto swaps = v.find("swaps"); swaps != v.end()) {
    // A number written 2.0 is refused, as the parser reads it as floating point. A value past the
    // signed 64-bit range turns negative in the conversion and is refused with the negatives.
    if (!swaps->is_number_integer() || swaps->get<std::int64_t>() < 0 ||
        swaps->get<std::int64_t>() > rules::kMaxSwapsPerShot)
      return fieldError(field + ".swaps", "must be a whole number from 0 to 64");
    out.swaps = static_cast<int>(swaps->get<std::int64_t>());
  }
  if (const auto boost = v.find("boost"); boost != v.end() && !boost->is_null()) {
    // Anything but text becomes "?", which matches no booster and ends in the refusal below. Null
    // and empty text both mean no booster.
    const std::string name = boost->is_string() ? boost->get<std::string>() : "?";
    if (name == "bomb")
      out.booster = rules::Special::bomb;
    else if (name == "rainbow")
      out.booster = rules::Special::rainbow;
    else if (!name.empty())
      return fieldError(field + ".boost", "must be bomb or rainbow");
  }
  return std::nullopt;
}

}  // namespace

bool isNearDay(std::string_view day, std::string_view today) {
  const auto a = dayOf(day);
  const auto b = dayOf(today);
  if (!a || !b) return false;
  // Counted in days and not by comparing text, so month ends work: 2027-03-01 and 2027-02-28 are 1
  // apart.
  const auto apart = (*a - *b).count();
  return apart >= -1 && apart <= 1;
}

Result<DailyRunRequest> parseDailyRun(std::string_view body, const GameSet& games,
                                      std::string_view today) {
  const json j = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Error{"the body is not JSON"};
  if (!j.is_object()) return Error{"the body must be a JSON object"};
  // All required fields are looked for first, because the operator[] used below on a const object
  // may only be given keys that exist.
  for (const char* field : {"g", "p", "d", "day", "look", "shots"})
    if (!j.contains(field)) return fieldError(field, "is missing");
  DailyRunRequest r;
  // The type is tested before the value is taken, here and below, since get throws on a value of
  // another type.
  if (!j["g"].is_string() || !games.contains(j["g"].get<std::string>()))
    return fieldError("g", "must name a game this service serves");
  r.game = j["g"].get<std::string>();
  if (!j["p"].is_string() || !isPlayerId(j["p"].get<std::string>()))
    return fieldError("p", "must be a player id");
  r.player = j["p"].get<std::string>();
  if (!j["d"].is_string() || !isDeviceId(j["d"].get<std::string>()))
    return fieldError("d", "must be a device id");
  r.device = j["d"].get<std::string>();
  if (!j["day"].is_string() || !isDayKey(j["day"].get<std::string>()))
    return fieldError("day", "must be a date written YYYY-MM-DD");
  r.day = j["day"].get<std::string>();
  if (!isNearDay(r.day, today)) return fieldError("day", "is not today's daily level");
  if (!j["look"].is_string() || !rules::look_rules(j["look"].get<std::string>()))
    return fieldError("look", "must be one of the game's looks");
  r.look = j["look"].get<std::string>();
  // Null counts the same as a missing name and leaves r.name empty, which keeps the name the
  // player has.
  if (j.contains("name") && !j["name"].is_null()) {
    if (!j["name"].is_string()) return fieldError("name", "must be text");
    r.name = j["name"].get<std::string>();
  }
  const json& shots = j["shots"];
  if (!shots.is_array() || shots.empty()) return fieldError("shots", "must be a list of shots");
  // Checked before the resize, so at most 400 shots are stored and read.
  if (shots.size() > kMaxRunShots) return fieldError("shots", "are more than the level allows");
  r.shots.resize(shots.size());
  // The first bad shot ends the parse; its error carries the index counted from 0, so the second
  // shot is "shots[1]".
  for (std::size_t i = 0; i < shots.size(); ++i)
    if (auto error = readShot(shots[i], i, r.shots[i])) return *error;
  return r;
}

Result<DailyScore> scoreDailyRun(std::string_view day, std::string_view look,
                                 const std::vector<rules::RecordedShot>& shots,
                                 std::string_view game) {
  // Checked again, as a caller may bring a look that did not pass through parseDailyRun.
  const auto rules = rules::look_rules(look);
  if (!rules) return Error{"look must be one of the game's looks"};
  const auto replayed = rules::replay(rules::daily_level(day, rules->audience, game), shots);
  if (const auto* refused = std::get_if<rules::ReplayRefusal>(&replayed))
    return Error{"shots[" + std::to_string(refused->shot) + "]: " + refused->reason};
  const auto& outcome = std::get<rules::ReplayOutcome>(replayed);
  // The limit holds for each kind, not for the sum: two bombs and two rainbows are ranked, three
  // bombs are not.
  if (outcome.bombs > kMaxBoostersRanked || outcome.rainbows > kMaxBoostersRanked)
    return Error{"shots carry more than two of a booster: such a run is not ranked"};
  return DailyScore{outcome.score, outcome.won, outcome.stars,
                    outcome.bombs, outcome.rainbows, outcome.shots};
}

// A won run with 100 points stands above a lost one with 900. Two runs equal in all three members
// give false both ways, as a sort needs.
bool ranksAbove(const RankedRun& a, const RankedRun& b) {
  if (a.won != b.won) return a.won;
  if (a.score != b.score) return a.score > b.score;
  return a.order < b.order;
}

bool sharesRank(const RankedRun& a, const RankedRun& b) {
  return a.won == b.won && a.score == b.score;
}

// A tie gives false, so the kept run stays and with it its earlier place in the order.
bool isBetterRun(const RankedRun& candidate, const RankedRun& kept) {
  if (candidate.won != kept.won) return candidate.won;
  return candidate.score > kept.score;
}

}  // namespace zaqora
