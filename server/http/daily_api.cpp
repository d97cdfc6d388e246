/*
 * Answers the daily challenge's requests: sending a run, reading a board, a single run or the list
 * of days, and setting a name. Each handler checks its input first and answers 400 without
 * touching the store, then makes its store call and turns a failure into a logged 503. Stored
 * names go through names_.shown before they are sent, so that the deny list and the rule for
 * children's boards apply at reading time. A run's shots are stored as JSON text by submit and
 * sent back by run.
 */
#include "http/daily_api.h"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

#include "core/daily.h"
#include "core/dates.h"
#include "core/ids.h"
#include "http/client_address.h"
#include "http/json_answer.h"
#include "rules/level.h"

namespace zaqora::http {
namespace {

using nlohmann::json;

// The store's own error text goes to the log; the client gets a fixed sentence.
Response storeFailed(const LogFn& log, std::string_view what, const std::string& error) {
  log("daily: the store failed to " + std::string(what) + ": " + error);
  return jsonError(503, "the service cannot do this right now");
}

// The value of one query parameter; parameters here are plain words, so no decoding is needed
// and anything encoded simply fails the checks that follow.
std::string queryValue(std::string_view target, std::string_view name) {
  // The first match wins: for "/api/daily?g=pop&look=x&g=y", "g" gives "pop". A missing parameter,
  // one without "=" and an empty one all give "", so callers cannot tell them apart.
  const auto q = target.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return "";
}

bool isJson(std::string_view type) {
  std::string base(type.substr(0, type.find(';')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base == "application/json";
}

// The name is passed apart from the entry because e.name is the stored one, which must not be sent
// without going through names_.shown.
json entryJson(const DailyEntry& e, const std::string& name) {
  return {{"rank", e.rank},           {"name", name},           {"score", e.score.score},
          {"stars", e.score.stars},   {"won", e.score.won},     {"bombs", e.score.bombs},
          {"rainbows", e.score.rainbows}};
}

// Swaps and booster are written only when there are any, so a reader must take a missing field as
// none. This text is what gets stored, so a change to its form leaves older runs in the old one.
std::string shotsJson(const std::vector<rules::RecordedShot>& shots) {
  json list = json::array();
  for (const auto& s : shots) {
    json shot{{"dx", s.direction.x}, {"dy", s.direction.y}};
    if (s.swaps) shot["swaps"] = s.swaps;
    if (s.booster == rules::Special::bomb) shot["boost"] = "bomb";
    if (s.booster == rules::Special::rainbow) shot["boost"] = "rainbow";
    list.push_back(std::move(shot));
  }
  return list.dump();
}

}  // namespace

// Whatever matches no pair of method and path ends in the 405 below, so a GET of /api/daily/name
// is told which methods that path allows.
Response DailyApi::handle(const Request& q, std::chrono::system_clock::time_point now) {
  const auto path = q.path();
  if (q.method == "GET") {
    if (path == "/api/daily") return board(q);
    if (path == "/api/daily/run") return run(q, now);
    if (path == "/api/daily/days") return days(q, now);
  }
  if (q.method == "POST" && (path == "/api/daily" || path == "/api/daily/name")) {
    if (!isJson(q.header("content-type")))
      return jsonError(415, "the body must be sent as application/json");
    return path == "/api/daily" ? submit(q, now) : rename(q);
  }
  auto r = jsonError(405, "method not allowed");
  r.set("Allow", allowed(path));
  return r;
}

// Day keys are written YYYY-MM-DD, so comparing them as text, as run does, puts them in date
// order.
std::string DailyApi::oldestKeptDay(std::chrono::system_clock::time_point now, int keepDays) {
  return utcDayKey(now - std::chrono::days(keepDays));
}

Response DailyApi::submit(const Request& q, std::chrono::system_clock::time_point now) {
  auto run = parseDailyRun(q.body, games_, utcDayKey(now));
  if (!run) return jsonError(400, run.error());
  // A name the board refuses costs the run nothing: it is ranked under the name the player has
  // (or the default one), and the answer says why the new one was not taken.
  std::optional<std::string> name;
  std::optional<std::string> nameRefused;
  if (run->name && !run->name->empty()) {
    auto checked = names_.check(*run->name);
    if (checked)
      name = std::move(*checked);
    else
      nameRefused = checked.error();
  }
  // The score in the record and in the answer is worked out here from the shots. A run that cannot
  // be scored is refused before anything is stored.
  auto scored = scoreDailyRun(run->day, run->look, run->shots, run->game);
  if (!scored) return jsonError(400, scored.error());
  const auto order =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  DailyRunRecord record{run->game, run->player, run->day,  run->look,
                        *scored,   shotsJson(run->shots), order};
  // A run may make a new player only while the address has new players left this hour, as a
  // sync may; only a run that did make one is charged.
  const auto key = limitKey(q.peer);
  // The limiter runs on the steady clock, while now, the wall clock, decides the day and the
  // order.
  const auto arrived = std::chrono::steady_clock::now();
  // Without a limiter there is no limit on new players, and mayCreate keeps the record's default.
  if (gate_.perAddress) record.mayCreate = gate_.perAddress->available(key, arrived);
  auto outcome = store_.submitDailyRun(record, name);
  if (!outcome) return storeFailed(log_, "store a daily run", outcome.error());
  // Asked before known, so a player turned away by the limit hears 429 and not 404.
  if (outcome->refusedNew) {
    if (gate_.events) ++gate_.events->newPlayersRefused;
    auto r = jsonError(429, "too many new players from this address; try again later");
    r.set("Retry-After", "600");
    return r;
  }
  if (outcome->created) {
    if (gate_.perAddress) gate_.perAddress->charge(key, arrived);
    if (gate_.metrics) gate_.metrics->playerCreated();
  }
  if (!outcome->known) return jsonError(404, "unknown player");
  // score, won and stars describe the run just sent, while rank, of, best and code come from the
  // store's outcome.
  json body{{"score", scored->score},
            {"won", scored->won},
            {"stars", scored->stars},
            {"rank", outcome->entry.rank},
            {"of", outcome->played},
            {"best", outcome->kept}};
  if (nameRefused) body["nameRefused"] = *nameRefused;
  body["code"] = outcome->code;
  return jsonAnswer(200, body);
}

Response DailyApi::board(const Request& q) {
  const std::string game = queryValue(q.target, "g");
  const std::string day = queryValue(q.target, "day");
  const std::string look = queryValue(q.target, "look");
  const std::string player = queryValue(q.target, "p");
  if (!games_.contains(game)) return jsonError(400, "g must name a game this service serves");
  if (!isDayKey(day)) return jsonError(400, "day must be a date written YYYY-MM-DD");
  if (!rules::look_rules(look)) return jsonError(400, "look must be one of the game's looks");
  if (!player.empty() && !isPlayerId(player)) return jsonError(400, "p must be a player id");
  auto board = store_.dailyBoard(game, day, look, player, kBoardSize);
  if (!board) return storeFailed(log_, "read a daily board", board.error());
  // Fetched once for the whole answer, so that all its names are judged by the same deny list.
  const auto deny = names_.deny();
  // A children's board shows only names the service made; the page then offers no name to set.
  const bool childrens = NameBook::childrensBoard(look);
  const auto shown = [&](std::string_view id, std::string_view stored) {
    return names_.shown(*deny, id, stored, childrens);
  };
  json top = json::array();
  for (const auto& e : board->top) top.push_back(entryJson(e, shown(e.player, e.name)));
  // me stays null when the board holds no entry for the asker, or no player was named.
  json me = nullptr;
  if (board->me) me = {{"rank", board->me->rank}, {"score", board->me->score.score},
                       {"name", shown(player, board->me->name)}};
  json body{{"day", day}, {"look", look}, {"played", board->played}, {"top", top}, {"me", me}};
  // The field is left out on other boards, not sent as false.
  if (childrens) body["friendly"] = true;
  return jsonAnswer(200, body);
}

Response DailyApi::run(const Request& q, std::chrono::system_clock::time_point now) {
  const std::string game = queryValue(q.target, "g");
  const std::string rankText = queryValue(q.target, "rank");
  const std::string player = queryValue(q.target, "p");
  const std::string code = queryValue(q.target, "code");
  if (!games_.contains(game)) return jsonError(400, "g must name a game this service serves");
  // Counts the selectors that are filled in: rank together with p makes 2, none makes 0, and both
  // are refused.
  if (int(!rankText.empty()) + int(!player.empty()) + int(!code.empty()) != 1)
    return jsonError(400, "give one of rank, p or code");
  const auto oldest = oldestKeptDay(now, keepDays_);
  // Two layers to keep apart: an error in the Result means the store failed, while a success
  // holding an empty optional means there is no such run.
  Result<std::optional<DailyRunView>> found = std::optional<DailyRunView>();
  if (!code.empty()) {
    if (!isRunCode(code)) return jsonError(400, "code must be 10 of a-z and 0-9");
    found = store_.dailyRunByCode(game, code);
  } else {
    const std::string day = queryValue(q.target, "day");
    const std::string look = queryValue(q.target, "look");
    if (!isDayKey(day)) return jsonError(400, "day must be a date written YYYY-MM-DD");
    if (!rules::look_rules(look)) return jsonError(400, "look must be one of the game's looks");
    // Zero stands for a lookup by player. A rank from the request is at least 1 once it passes the
    // check below, so rank > 0 is enough to choose the store call.
    std::int64_t rank = 0;
    if (!rankText.empty()) {
      const auto [end, ec] =
          std::from_chars(rankText.data(), rankText.data() + rankText.size(), rank);
      if (ec != std::errc() || end != rankText.data() + rankText.size() || rank < 1 ||
          rank > 1'000'000'000)
        return jsonError(400, "rank must be a whole number from 1");
    } else if (!isPlayerId(player)) {
      return jsonError(400, "p must be a player id");
    }
    // A day past keeping is gone, whether or not the sweep has reached it yet.
    if (day < oldest) return jsonError(404, "no such run");
    found = rank > 0 ? store_.dailyRunAtRank(game, day, look, rank)
                     : store_.ownDailyRun(game, day, look, player);
  }
  if (!found) return storeFailed(log_, "read a daily run", found.error());
  // A lookup by code names no day, so its age can be checked only now, on the run that was found.
  // The store error has to be handled first, because *found needs a success.
  if (!*found || (*found)->day < oldest) return jsonError(404, "no such run");
  const auto& v = **found;
  // Damaged text comes back as a discarded value instead of an exception, and is answered with
  // 503.
  const json shots = json::parse(v.shots, nullptr, /*allow_exceptions=*/false);
  if (shots.is_discarded()) {
    log_("daily: a stored run's shots do not read as JSON (" + v.day + ", " + v.look + ")");
    return jsonError(503, "the service cannot do this right now");
  }
  const auto deny = names_.deny();
  json body{{"day", v.day},
            {"look", v.look},
            {"rank", v.entry.rank},
            {"name", names_.shown(*deny, v.entry.player, v.entry.name,
                                  NameBook::childrensBoard(v.look))},
            {"score", v.entry.score.score},
            {"won", v.entry.score.won},
            {"stars", v.entry.score.stars},
            {"shots", shots}};
  // The code names the asker's own run; a run found by rank is anyone's, and shared by its rank.
  if (rankText.empty()) body["code"] = v.code;
  auto r = jsonAnswer(200, body);
  // The asker's own run is asked for with their id in the address: no shared cache keeps it.
  r.set("Cache-Control", player.empty() ? "public, max-age=60" : "private, max-age=60");
  return r;
}

Response DailyApi::days(const Request& q, std::chrono::system_clock::time_point now) {
  const std::string game = queryValue(q.target, "g");
  const std::string look = queryValue(q.target, "look");
  if (!games_.contains(game)) return jsonError(400, "g must name a game this service serves");
  if (!rules::look_rules(look)) return jsonError(400, "look must be one of the game's looks");
  auto kept = store_.dailyDays(game, look, oldestKeptDay(now, keepDays_));
  if (!kept) return storeFailed(log_, "read the daily days", kept.error());
  // The map points into kept, which therefore must outlive the loop below.
  std::map<std::string, const DailyDay*> byDay;
  for (const auto& d : *kept) byDay[d.day] = &d;
  const auto deny = names_.deny();
  const bool childrens = NameBook::childrensBoard(look);
  // From tomorrow, the first day some player's clock already shows, back to the oldest kept.
  json list = json::array();
  // Starting at -1 takes away minus one day, which is tomorrow. With keepDays_ at 7 the list has 9
  // entries: tomorrow, today and the 7 days before.
  for (int back = -1; back <= keepDays_; ++back) {
    const auto day = utcDayKey(now - std::chrono::days(back));
    // A day without runs is still listed, with played 0 and best null, so the list has no gaps.
    json entry{{"day", day}, {"played", 0}, {"best", nullptr}};
    if (const auto found = byDay.find(day); found != byDay.end()) {
      const auto& d = *found->second;
      entry["played"] = d.played;
      if (d.best)
        entry["best"] = {{"name", names_.shown(*deny, d.best->player, d.best->name, childrens)},
                         {"score", d.best->score.score},
                         {"won", d.best->score.won},
                         {"stars", d.best->score.stars}};
    }
    list.push_back(std::move(entry));
  }
  auto r = jsonAnswer(200, {{"look", look}, {"days", list}});
  r.set("Cache-Control", "public, max-age=60");
  return r;
}

Response DailyApi::rename(const Request& q) {
  const json j = json::parse(q.body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return jsonError(400, "the body must be a JSON object");
  // contains comes first because reading a missing key of a const object is undefined, and
  // is_string because get would throw on another type. The game is only checked; the name is set
  // for the player across games.
  if (!j.contains("g") || !j["g"].is_string() || !games_.contains(j["g"].get<std::string>()))
    return jsonError(400, "g must name a game this service serves");
  if (!j.contains("p") || !j["p"].is_string() || !isPlayerId(j["p"].get<std::string>()))
    return jsonError(400, "p must be a player id");
  if (!j.contains("name") || !j["name"].is_string()) return jsonError(400, "name must be text");
  auto name = names_.check(j["name"].get<std::string>());
  // A refused name is an error here, unlike in submit, where the run still counts without it.
  if (!name) return jsonError(400, name.error());
  auto done = store_.setDisplayName(j["p"].get<std::string>(), *name);
  if (!done) return storeFailed(log_, "set a name", done.error());
  if (!*done) return jsonError(404, "unknown player");
  // Sends back the name as check returned it, which is the form that was stored and may differ
  // from the text sent.
  return jsonAnswer(200, {{"name", *name}});
}

}  // namespace zaqora::http
