// `zaqora-service daily`: the board of a day, moderation, and a fresh replay of every stored run.
#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <tuple>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/options.h"
#include "core/daily.h"
#include "core/dates.h"
#include "core/ids.h"
#include "http/name_book.h"
#include "rules/level.h"
#include "store/store.h"

namespace zaqora::cli {
namespace {

// Shows a day's board, hides a player's runs, sets or clears a display name, and replays stored
// runs to compare them with their stored results. runDaily parses the flags, accepts exactly one
// action word, opens the store and hands both to that action's function, whose return value is the
// exit code. The parser accepts the same flags for every action, so each action checks the ones it
// needs itself.
constexpr std::string_view kUsage =
    "usage: zaqora-service daily top --day D --look L [--game G] [--data DIR] [--database URL]\n"
    "       zaqora-service daily hide --day D --player ID [--data DIR] [--database URL]\n"
    "       zaqora-service daily name --player ID (--set NAME | --clear) [--data DIR]\n"
    "                                 [--database URL]\n"
    "       zaqora-service daily verify [--day D] [--data DIR] [--database URL]\n\n"
    "top:    the day's board for one look (bubble, pop or orb), best first: each row's name as\n"
    "        players see it, its run, the player id (for hide and name; never shown to players)\n"
    "        and the name the player chose when it is not the one shown.\n"
    "hide:   keeps the player's runs of that day stored but off the board.\n"
    "name:   sets a player's display name (the same rules as a player's own, deny list\n"
    "        included), or clears it so the board shows the player's default name.\n"
    "verify: replays every stored run (or one day's) with this program's rules and lists each\n"
    "        run whose replayed score, win or stars differ from what was stored, then checks\n"
    "        every board count behind ranks against the runs; exits 1 when anything differs.\n\n"
    "  --data DIR       data folder holding zaqora.sqlite3 (default data)\n"
    "  --database URL   PostgreSQL (postgresql://... or a libpq conninfo) instead of SQLite\n";

// Turns a run's stored text into the shots the replay takes. Unreadable text parses to a discarded
// value, which is not an array, so it ends in the same error as valid JSON of another shape. One
// shot without a direction fails the whole list, since leaving it out would replay a different
// run.
Result<std::vector<rules::RecordedShot>> shotsFrom(const std::string& text) {
  const auto list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return Error{"the stored shots are not a list"};
  std::vector<rules::RecordedShot> shots;
  for (const auto& s : list) {
    // The contains tests must come first: s is const, and [] on a const object requires the key to
    // exist.
    if (!s.is_object() || !s.contains("dx") || !s.contains("dy") || !s["dx"].is_number() ||
        !s["dy"].is_number())
      return Error{"a stored shot has no direction"};
    rules::RecordedShot shot{{s["dx"].get<double>(), s["dy"].get<double>()}};
    // Optional: when swaps is missing or not a whole number, the shot keeps its initial value.
    if (s.contains("swaps") && s["swaps"].is_number_integer()) shot.swaps = s["swaps"].get<int>();
    // A missing boost reads as "", and a word other than bomb or rainbow leaves the booster as it
    // was.
    if (s.value("boost", "") == "bomb") shot.booster = rules::Special::bomb;
    if (s.value("boost", "") == "rainbow") shot.booster = rules::Special::rainbow;
    shots.push_back(shot);
  }
  return shots;
}

// The deny list is looked up in the data folder even when the store is in PostgreSQL, so --data
// still matters beside --database.
std::filesystem::path denyFile(const Parsed& o) {
  return std::filesystem::path(o.value("data", "data")) / "daily-deny.txt";
}

int top(Store& store, const Parsed& o) {
  const auto day = o.value("day");
  const auto look = o.value("look");
  if (!isDayKey(day)) return fail("--day must be a date written YYYY-MM-DD", 2);
  if (!rules::look_rules(look)) return fail("--look must be bubble, pop or orb", 2);
  // Names as players see them need the service's key; this command never makes one.
  const auto key = http::loadNameKey(o.value("data", "data"), /*create=*/false);
  // Stays empty when there is no key; the rows then show the stored names, with '-' where there is
  // none.
  std::optional<http::NameBook> names;
  if (key) names.emplace(*key, denyFile(o));
  auto board = store.dailyBoard(o.value("game", "zaqpop"), day, look, "", 100);
  if (!board) return fail(board.error());
  std::cout << board->played << " played " << day << " (" << look << ")\n";
  if (!key && !board->top.empty())
    std::cout << "(no names.key in " << o.value("data", "data")
              << ": names as stored, '-' for none)\n";
  // Fetched once, so every row is judged by the same list. It is dereferenced below only where
  // names is set.
  const auto deny = names ? names->deny() : nullptr;
  const bool childrens = http::NameBook::childrensBoard(look);
  for (const auto& e : board->top) {
    const std::string name = names ? names->shown(*deny, e.player, e.name, childrens)
                                   : (e.name.empty() ? "-" : e.name);
    // The id goes last, so the columns before it read as they always have.
    std::cout << std::right << std::setw(4) << e.rank << "  " << std::left << std::setw(18)
              << name << std::right << std::setw(9) << e.score.score << "  "
              << (e.score.won ? "won " : "lost") << "  " << e.score.stars << " stars  "
              << e.score.bombs << " bombs  " << e.score.rainbows << " rainbows  " << e.player;
    // Prints the stored name only when players see another one. Without a key the two are equal,
    // so this adds nothing then.
    if (!e.name.empty() && e.name != name) std::cout << "  (chose \"" << e.name << "\")";
    std::cout << "\n";
  }
  return 0;
}

int name(Store& store, const Parsed& o) {
  const auto player = o.value("player");
  if (!isPlayerId(player)) return fail("--player must be a player id (zk_… or zp_…)", 2);
  // Equal means both or neither was given. has looks at presence, not content, so an empty
  // "--set=" counts as set and goes on to the name check.
  if (o.has("set") == o.has("clear")) return fail("name needs one of --set NAME or --clear", 2);
  std::string chosen;
  if (o.has("set")) {
    // Built only to run check on the new name, so unlike top this does not load the service's key.
    http::NameBook rules(NameKey{}, denyFile(o));
    auto checked = rules.check(o.value("set"));
    if (!checked) return fail("--set: " + checked.error(), 2);
    // What check returns is stored and printed, not the text as typed.
    chosen = *checked;
  }
  // An empty name is how a clear is passed on, so one call serves both --set and --clear.
  auto done = store.setDisplayName(player, chosen);
  if (!done) return fail(done.error());
  if (!*done) return fail("no player " + player);
  if (chosen.empty())
    std::cout << "cleared the name of " << player << ": the board shows the default name\n";
  else
    std::cout << "named " << player << " \"" << chosen << "\"\n";
  return 0;
}

int hide(Store& store, const Parsed& o) {
  const auto day = o.value("day");
  const auto player = o.value("player");
  if (!isDayKey(day)) return fail("--day must be a date written YYYY-MM-DD", 2);
  if (!isPlayerId(player)) return fail("--player must be a player id (zk_… or zp_…)", 2);
  auto hidden = store.hideDailyRuns(day, player);
  if (!hidden) return fail(hidden.error());
  // Hiding nothing is an error, so a mistyped day or id does not look like success.
  if (*hidden == 0) return fail("no run of " + player + " on " + day);
  std::cout << "hid " << *hidden << " run" << (*hidden == 1 ? "" : "s") << " of " << player
            << " on " << day << "\n";
  return 0;
}

int verify(Store& store, const Parsed& o) {
  const auto day = o.value("day");
  // An empty day is let through and stands for every day, both for the runs and for the counts
  // below.
  if (!day.empty() && !isDayKey(day)) return fail("--day must be a date written YYYY-MM-DD", 2);
  auto runs = store.dailyRuns(day);
  if (!runs) return fail(runs.error());
  int differing = 0;
  for (const auto& run : *runs) {
    auto shots = shotsFrom(run.shots);
    // Stays empty while the run matches, so it serves as both flag and message. It is filled when
    // the shots cannot be read, when the replay is refused, or when score, win or stars differ;
    // bombs and rainbows are not compared. Stored 1200 won 3 and replayed 1150 won 2 prints
    // "stored 1200 won 3 stars, now 1150 won 2 stars".
    std::string now;
    if (!shots) {
      now = shots.error();
    } else {
      auto scored = scoreDailyRun(run.day, run.look, *shots, run.game);
      if (!scored)
        now = "refused: " + scored.error();
      else if (scored->score != run.score.score || scored->won != run.score.won ||
               scored->stars != run.score.stars)
        now = "now " + std::to_string(scored->score) + (scored->won ? " won " : " lost ") +
              std::to_string(scored->stars) + " stars";
    }
    if (now.empty()) continue;
    ++differing;
    std::cout << run.day << "  " << run.game << "  " << run.look << "  " << run.player
              << "  stored " << run.score.score << (run.score.won ? " won " : " lost ")
              << run.score.stars << " stars, " << now << "\n";
  }
  std::cout << runs->size() << " runs replayed, " << differing << " differ\n";
  // The kept counts behind ranks and board sizes must equal the runs they count.
  auto counts = store.dailyCounts(day);
  if (!counts) return fail(counts.error());
  int wrong = 0;
  const auto where = [](const DailyCount& c) {
    return c.day + "  " + c.game + "  " + c.look +
           (c.whole ? std::string("  board") : "  " + std::string(c.won ? "won " : "lost ") +
                                                   std::to_string(c.score));
  };
  const auto& kept = counts->kept;
  const auto& real = counts->fromRuns;
  std::size_t i = 0, j = 0;
  // Identifies what a count is about; runs is left out because it is the value being compared. The
  // tuple holds references, so c must outlive it. As false sorts before true, the counts per score
  // come before those of whole boards.
  const auto key = [](const DailyCount& c) {
    return std::tie(c.whole, c.game, c.day, c.look, c.won, c.score);
  };
  // Sorted copies, as kept and real are const. The walk below relies on both being in this same
  // key order.
  auto sortedKept = kept, sortedReal = real;
  std::sort(sortedKept.begin(), sortedKept.end(), [&](auto& a, auto& b) { return key(a) < key(b); });
  std::sort(sortedReal.begin(), sortedReal.end(), [&](auto& a, auto& b) { return key(a) < key(b); });
  // Walks both lists side by side, always handling the smaller key. With kept A:3, B:2 and real
  // A:3, C:1, A matches and both advance; B is only in kept ("counted 2, runs 0"), then C only in
  // real ("counted 0, runs 1"), so wrong ends at 2.
  while (i < sortedKept.size() || j < sortedReal.size()) {
    // Null marks a list that is used up; what remains of the other is then reported entry by
    // entry.
    const DailyCount* k = i < sortedKept.size() ? &sortedKept[i] : nullptr;
    const DailyCount* r = j < sortedReal.size() ? &sortedReal[j] : nullptr;
    if (k && r && key(*k) == key(*r)) {
      if (k->runs != r->runs) {
        ++wrong;
        std::cout << where(*k) << "  counted " << k->runs << ", runs " << r->runs << "\n";
      }
      // Both advance even when the numbers differ, as this key is dealt with on both sides.
      ++i, ++j;
    } else if (k && (!r || key(*k) < key(*r))) {
      ++wrong;
      std::cout << where(*k) << "  counted " << k->runs << ", runs 0\n";
      ++i;
    } else {
      ++wrong;
      std::cout << where(*r) << "  counted 0, runs " << r->runs << "\n";
      ++j;
    }
  }
  // The first number covers the kept counts only. One that exists only among the runs raises wrong
  // but not this number.
  std::cout << kept.size() << " board counts checked, " << wrong << " differ from the runs\n";
  return differing == 0 && wrong == 0 ? 0 : 1;
}

}  // namespace

int runDaily(std::span<const std::string_view> args) {
  static const FlagSpec flags[] = {{"day"},      {"look"},         {"game"},
                                   {"player"},   {"set"},          {"clear", false},
                                   {"data"},     {"database"},     {"help", false}};
  auto parsed = parseArgs(args, flags);
  if (!parsed) return fail(parsed.error(), 2);
  if (parsed->has("help")) {
    std::cout << kUsage;
    return 0;
  }
  const auto& pos = parsed->positional;
  if (pos.size() != 1) return fail("daily needs one of top, hide, name or verify (see --help)", 2);
  const auto& what = pos[0];
  // Checked before the store is opened, so a mistyped action exits 2 without touching it, and the
  // last return can only mean verify.
  if (what != "top" && what != "hide" && what != "name" && what != "verify")
    return fail("unknown daily command '" + what + "' (top, hide, name or verify)", 2);
  // Admin commands never migrate: hiding and naming write, the others only read.
  const bool writes = what == "hide" || what == "name";
  auto store = openStore(parsed->value("data", "data"), parsed->value("database"),
                         writes ? OpenMode::Write : OpenMode::Read);
  if (!store) return fail(store.error());
  if (what == "top") return top(**store, *parsed);
  if (what == "hide") return hide(**store, *parsed);
  if (what == "name") return name(**store, *parsed);
  return verify(**store, *parsed);
}

}  // namespace zaqora::cli
