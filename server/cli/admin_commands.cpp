// The administration commands: stats, players, seasons check.
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <tuple>

#include "cli/commands.h"
#include "cli/options.h"
#include "core/dates.h"
#include "core/ids.h"
#include "core/seasons_file.h"
#include "store/store.h"

namespace zaqora::cli {
namespace {

// Runs three administration commands, each a function that takes the remaining arguments and
// returns an exit code: 2 for a bad command line, 1 for other failures, 0 for success. Each parses
// its flags first, answers --help next, and opens the store or file only once the arguments have
// passed. Results go to standard output, errors through fail to standard error. stats and players
// reach the store through storeFrom, which opens it for reading unless the caller asks to write;
// the seasons check uses only the named file.
constexpr std::string_view kStoreFlagsHelp =
    "  --data DIR       data folder holding zaqora.sqlite3 (default data)\n"
    "  --database URL   PostgreSQL (postgresql://... or a libpq conninfo) instead of SQLite\n";

// The admin commands never change the schema: a database of another version is named as such.
Result<std::unique_ptr<Store>> storeFrom(const Parsed& o, OpenMode mode = OpenMode::Read) {
  return openStore(o.value("data", "data"), o.value("database"), mode);
}

}  // namespace

int runStats(std::span<const std::string_view> args) {
  static const FlagSpec flags[] = {{"days"}, {"data"}, {"database"}, {"help", false}};
  auto parsed = parseArgs(args, flags);
  if (!parsed) return fail(parsed.error(), 2);
  if (parsed->has("help")) {
    std::cout << "usage: zaqora-service stats [--days N] [--data DIR] [--database URL]\n\n"
                 "Daily hellos of the last N UTC days (default 7, today included), per game and\n"
                 "platform, new devices and returning ones.\n\n"
                 "  --days N         how many days (1 to 3660)\n"
              << kStoreFlagsHelp;
    return 0;
  }
  if (!parsed->positional.empty()) return fail("stats takes no plain arguments", 2);
  // The default goes through the same check as a typed value. The lower bound of 1 keeps the
  // subtraction below from going negative, and text such as "7d" is refused as a whole.
  const auto days = parseInteger(parsed->value("days", "7"), 1, 3660);
  if (!days) return fail("--days must be a whole number from 1 to 3660", 2);
  auto store = storeFrom(*parsed);
  if (!store) return fail(store.error());
  // Today is one of the N days, so the window starts N - 1 days back: --days 7 on the 10th starts
  // on the 4th, and --days 1 is today alone.
  const auto from = utcDayKey(std::chrono::system_clock::now() - std::chrono::days(*days - 1));
  auto rows = (*store)->hellos(from);
  if (!rows) return fail(rows.error());
  // One line per day, game and platform: new, returning, total.
  std::map<std::tuple<std::string, std::string, std::string>, std::pair<long long, long long>>
      table;
  for (const auto& r : *rows) {
    // The first use of a key creates a pair of zeros, so rows may come in any order. For one key,
    // 3 new and 5 returning end as {3, 5}, printed with total 8. The map's key order is also the
    // print order: day, then game, then platform.
    auto& cell = table[{r.day, r.game, r.platform}];
    (r.isNew ? cell.first : cell.second) += r.count;
  }
  // setw holds for one field only, while left and right stay in force until changed, so each
  // column sets its width again. Text longer than its width is not cut but pushes the rest of the
  // row along.
  std::cout << std::left << std::setw(12) << "day" << std::setw(26) << "game" << std::setw(10)
            << "platform" << std::right << std::setw(10) << "new" << std::setw(12) << "returning"
            << std::setw(10) << "total"
            << "\n";
  long long allNew = 0, allBack = 0;
  for (const auto& [key, cell] : table) {
    const auto& [day, game, platform] = key;
    std::cout << std::left << std::setw(12) << day << std::setw(26) << game << std::setw(10)
              << platform << std::right << std::setw(10) << cell.first << std::setw(12)
              << cell.second << std::setw(10) << cell.first + cell.second << "\n";
    allNew += cell.first;
    allBack += cell.second;
  }
  // 48 is the width of day, game and platform together (12 + 26 + 10), which keeps the totals
  // under their columns. Change one of those widths and this one must follow. With no rows this
  // line still prints, with zeros.
  std::cout << std::left << std::setw(48) << "all" << std::right << std::setw(10) << allNew
            << std::setw(12) << allBack << std::setw(10) << allNew + allBack << "\n";
  return 0;
}

namespace {

// A player's record as handed to the player who asked for it.
nlohmann::json exportJson(std::string_view id, const PlayerRecord& r) {
  // The same JSON that show prints. Its gems, inv, seasons and daily are picked out by key below,
  // and as j is not const, a key missing from it would come out as null instead of raising an
  // error.
  auto j = answerJson(r.state);
  // Made an array explicitly, as runs is below, so that a player without devices exports [] and
  // not null.
  nlohmann::json devices = nlohmann::json::array();
  for (const auto& d : r.devices) {
    devices.push_back({{"device", d.device}, {"seq", d.mark.seq}, {"applied", d.mark.applied}});
  }
  nlohmann::json runs = nlohmann::json::array();
  for (const auto& run : r.dailyRuns) {
    // With exceptions off, unreadable text gives a discarded value. The run then carries its raw
    // text as a JSON string, so one bad row neither stops the export nor drops out of it.
    auto shots = nlohmann::json::parse(run.shots, nullptr, false);
    runs.push_back({{"game", run.game},
                    {"day", run.day},
                    {"look", run.look},
                    {"score", run.score.score},
                    {"won", run.score.won},
                    {"stars", run.score.stars},
                    {"bombs", run.score.bombs},
                    {"rainbows", run.score.rainbows},
                    {"hidden", run.hidden},
                    {"arrived", run.order},
                    {"code", run.code},
                    {"shots", shots.is_discarded() ? nlohmann::json(run.shots) : shots}});
  }
  return {{"player", id},       {"created", r.created},    {"name", r.name},
          {"gems", j["gems"]},  {"inv", j["inv"]},         {"seasons", j["seasons"]},
          {"daily", j["daily"]}, {"devices", devices},     {"dailyRuns", runs}};
}

// Asks on the terminal; anything but "yes" (or no terminal at all) is a no.
bool confirmed(const std::string& question) {
  // The question goes to standard error so that redirected standard output holds only the
  // command's result.
  std::cerr << question << " Type yes to go on: " << std::flush;
  std::string answer;
  // Input that ends before a line is read counts as no. The comparison below is exact, so "Yes" or
  // "yes " is a no too.
  if (!std::getline(std::cin, answer)) return false;
  return answer == "yes";
}

}  // namespace

int runPlayers(std::span<const std::string_view> args) {
  static const FlagSpec flags[] = {{"data"}, {"database"}, {"yes", false}, {"help", false}};
  auto parsed = parseArgs(args, flags);
  if (!parsed) return fail(parsed.error(), 2);
  const auto& pos = parsed->positional;
  if (parsed->has("help")) {
    std::cout << "usage: zaqora-service players show ID|KEY [--data DIR] [--database URL]\n"
                 "       zaqora-service players export ID|KEY [--data DIR] [--database URL]\n"
                 "       zaqora-service players delete ID|KEY [--yes] [--data DIR] [--database URL]\n"
                 "       zaqora-service players new [--data DIR] [--database URL]\n\n"
                 "show:   the player's gems, looks, season progress and daily gift as JSON.\n"
                 "export: everything stored for the player as JSON (for an access request):\n"
                 "        player, created (UTC day), name (the display name chosen, \"\" for\n"
                 "        none), gems, inv (looks), seasons, daily (the daily gift), devices\n"
                 "        (device, seq, applied: each device's sync marks) and dailyRuns (game,\n"
                 "        day, look, score, won, stars, bombs, rainbows, hidden, arrived: when,\n"
                 "        in microseconds since 1970, code: its share code, and shots: the run\n"
                 "        as the page sent it).\n"
                 "delete: removes everything stored for the player (for an erasure request);\n"
                 "        asks first unless --yes. The id is refused from then on as unknown.\n"
                 "The player is named by the id (zk_…, zp_…) or the key as the game shows it\n"
                 "(ZAQ-…, any case, with or without dashes).\n"
                 "new:  issues a service player id (zp_ and 24 symbols without i, l, o, u), adds\n"
                 "      the player with nothing, and prints the id.\n\n"
              << kStoreFlagsHelp;
    return 0;
  }
  // Must come before the tests of pos[0], which needs at least one element.
  if (pos.empty()) return fail("players needs show, export or delete with an id, or new (see --help)", 2);
  if (pos[0] == "show") {
    if (pos.size() != 2) return fail("players show needs exactly one player id", 2);
    // Accepts an id or a key and yields the id, so the store is asked by id whichever form was
    // typed.
    const auto id = playerIdFromKey(pos[1]);
    if (!id) {
      return fail(
          "not a player id (zk_ and 20 symbols, zp_ and 24, or the key as the game shows it, "
          "ZAQ-…): " +
              std::string(pos[1].substr(0, 40)),
          2);
    }
    auto store = storeFrom(*parsed);
    if (!store) return fail(store.error());
    // The answer has two layers: an error when the lookup itself failed, and an empty value when
    // it worked but found no such player. Each has its own message; both exit 1.
    auto player = (*store)->player(*id);
    if (!player) return fail(player.error());
    if (!*player) return fail("no player " + *id);
    std::cout << answerJson(**player).dump(2) << "\n";
    return 0;
  }
  if (pos[0] == "export" || pos[0] == "delete") {
    if (pos.size() != 2) return fail("players " + pos[0] + " needs exactly one player id", 2);
    const auto parsedId = playerIdFromKey(pos[1]);
    if (!parsedId) {
      return fail("not a player key (ZAQ-… as the game shows it, or zk_/zp_ and its symbols): " +
                      pos[1].substr(0, 40),
                  2);
    }
    const std::string& id = *parsedId;
    // Only delete needs to write; export keeps to a store opened for reading.
    auto store = storeFrom(*parsed, pos[0] == "delete" ? OpenMode::Write : OpenMode::Read);
    if (!store) return fail(store.error());
    if (pos[0] == "export") {
      auto record = (*store)->exportPlayer(id);
      if (!record) return fail(record.error());
      if (!*record) return fail("no player " + id);
      std::cout << exportJson(id, **record).dump(2) << "\n";
      return 0;
    }
    // Read before deleting for two reasons: an unknown player is reported without a question being
    // asked, and the question can name the gems and devices that would be lost.
    auto record = (*store)->exportPlayer(id);
    if (!record) return fail(record.error());
    if (!*record) return fail("no player " + id);
    // With --yes the right-hand side is not evaluated, so nothing is asked and no input is read.
    if (!parsed->has("yes") &&
        !confirmed("This removes everything stored for " + id + " (" +
                   std::to_string((*record)->state.gems) + " gems, " +
                   std::to_string((*record)->devices.size()) + " devices) for good.")) {
      return fail("nothing deleted");
    }
    auto deleted = (*store)->deletePlayer(id);
    if (!deleted) return fail(deleted.error());
    // Checked again because the player may have gone since the record was read, for instance while
    // the question stood unanswered.
    if (!*deleted) return fail("no player " + id);
    std::cout << "deleted " << id << "; the id is refused from now on\n";
    return 0;
  }
  if (pos[0] == "new") {
    if (pos.size() != 1) return fail("players new takes no further arguments", 2);
    auto store = storeFrom(*parsed, OpenMode::Write);
    if (!store) return fail(store.error());
    const auto random = systemRandom();
    // A false from addPlayer means this id was not added, so a fresh one is drawn; a store error
    // ends the command at once. The limit keeps repeated refusals from looping forever, and an id
    // is printed only after it has been added.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const auto id = issuePlayerId(random);
      auto added = (*store)->addPlayer(id);
      if (!added) return fail(added.error());
      if (*added) {
        std::cout << id << "\n";
        return 0;
      }
    }
    return fail("could not issue a free player id");
  }
  return fail("unknown players command '" + pos[0] + "' (show, export, delete or new)", 2);
}

int runSeasons(std::span<const std::string_view> args) {
  static const FlagSpec flags[] = {{"help", false}};
  auto parsed = parseArgs(args, flags);
  if (!parsed) return fail(parsed.error(), 2);
  if (parsed->has("help")) {
    std::cout << "usage: zaqora-service seasons check FILE\n\n"
                 "Checks a seasons file as the game does before adopting it, and that every date\n"
                 "in it is a real one. Prints a summary, or the first fault and exits 1.\n";
    return 0;
  }
  const auto& pos = parsed->positional;
  // The size is tested first, so pos[0] and pos[1] are read only when both exist.
  if (pos.size() != 2 || pos[0] != "check") return fail("usage: seasons check FILE", 2);
  // Binary mode hands the check the file's bytes as they are, without line-ending translation on
  // platforms that do it.
  std::ifstream in(pos[1], std::ios::binary);
  if (!in) return fail("cannot read " + pos[1]);
  std::stringstream text;
  // An empty file puts nothing into text, so the check receives an empty string and decides on it
  // like any other content.
  text << in.rdbuf();
  const auto checked = checkSeasonsFile(text.str());
  if (!checked) return fail(pos[1] + ": " + checked.error());
  std::cout << pos[1] << ": good (updated " << checked->updated << ", " << checked->entries
            << " seasons)\n";
  return 0;
}

}  // namespace zaqora::cli
