// The shared store: PostgreSQL through libpqxx, so several service instances can use one
// database. Every sync locks the player's row with SELECT ... FOR UPDATE inside its transaction.
#include <chrono>
#include <memory>
#include <pqxx/pqxx>
#include <string>

#include "core/dates.h"
#include "core/ids.h"
#include "store/daily_counts.h"
#include "store/pool.h"
#include "store/schema.h"
#include "store/store.h"

namespace zaqora {
namespace {

// An arbitrary key for the advisory lock that keeps instances from migrating at the same time.
constexpr long long kMigrationLock = 0x7a61716f7261;

// Bounds on the server side: a statement, a wait for a row lock, and a transaction left idle.
// Set per connection so that no database setting is needed.
constexpr const char* kSessionLimits =
    "SET statement_timeout = 5000; SET lock_timeout = 3000; "
    "SET idle_in_transaction_session_timeout = 10000";

// A connection attempt gives up after this many seconds unless the conninfo says otherwise.
std::string withConnectTimeout(const std::string& conninfo) {
  // A plain substring test: the caller's own timeout wins wherever it stands in the string, in
  // either conninfo form.
  if (conninfo.find("connect_timeout") != std::string::npos) return conninfo;
  const bool url = conninfo.rfind("postgresql://", 0) == 0 || conninfo.rfind("postgres://", 0) == 0;
  // The keyword=value form separates settings with spaces, while a URL carries them as query
  // parameters. A URL ending in `/db` gains `?connect_timeout=5`; one ending in
  // `/db?sslmode=require` gains `&connect_timeout=5`.
  if (!url) return conninfo + " connect_timeout=5";
  return conninfo + (conninfo.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=5";
}

// Errors that mean the link to the server is gone (the server restarted or went away), so the
// connection must not be reused.
bool linkLost(const pqxx::sql_error& e) {
  const std::string state = e.sqlstate();
  // Both tests match a prefix of the SQLSTATE. Class 08 holds the connection exceptions and 57P
  // the shutdown family, such as 57P01. A statement that ran into its timeout reports 57014, which
  // does not match, so its connection stays in use.
  return state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0;
}

// One pooled session. The limits and prepared statements belong to the server session, so they are
// set up here, once for each new connection, before the pool hands it out. A connection made after
// a broken link therefore has the same statement names ready for `exec_prepared`.
struct Connection {
  Connection(const std::string& conninfo, OpenMode mode) : c(conninfo) {
    {
      // A nontransaction has no surrounding transaction that could roll the SETs back, so they
      // last as long as the session.
      pqxx::nontransaction w(c);
      w.exec(kSessionLimits);
      // Makes the server itself refuse writes on this session, whichever method of the store is
      // called.
      if (mode == OpenMode::Read) w.exec("SET default_transaction_read_only = on");
    }
    // Selects the same columns in the same order as `read_player`, because `playerFrom` reads both
    // by position. The row lock lasts until the transaction ends, so two writers of one player run
    // one after the other. An unknown id locks nothing and gives no row.
    c.prepare("lock_player",
              "SELECT gems, inv, seasons, daily_last, daily_step, daily_total FROM players "
              "WHERE id = $1 FOR UPDATE");
    c.prepare("read_player",
              "SELECT gems, inv, seasons, daily_last, daily_step, daily_total FROM players "
              "WHERE id = $1");
    // An existing id is left as it is and reports 0 affected rows, which is how callers tell a
    // player they created from one that was already there.
    c.prepare("add_player",
              "INSERT INTO players (id, created) VALUES ($1, $2) ON CONFLICT (id) DO NOTHING");
    c.prepare("is_erased", "SELECT 1 FROM erased_players WHERE id_hash = $1");
    c.prepare("player_created", "SELECT created FROM players WHERE id = $1");
    c.prepare("devices_of",
              "SELECT device, seq, applied FROM devices WHERE player = $1 ORDER BY device");
    c.prepare("delete_devices", "DELETE FROM devices WHERE player = $1");
    c.prepare("delete_daily_runs", "DELETE FROM daily_runs WHERE player = $1");
    c.prepare("delete_player", "DELETE FROM players WHERE id = $1");
    // Keeps a hash of the id instead of the id itself. `sync`, `submitDailyRun` and `addPlayer`
    // look it up through `is_erased` before they create a player.
    c.prepare("erase",
              "INSERT INTO erased_players (id_hash, erased) VALUES ($1, $2) "
              "ON CONFLICT (id_hash) DO NOTHING");
    c.prepare("read_device", "SELECT seq, applied FROM devices WHERE player = $1 AND device = $2");
    c.prepare("write_device",
              "INSERT INTO devices (player, device, seq, applied) VALUES ($1, $2, $3, $4) "
              "ON CONFLICT (player, device) DO UPDATE SET seq = excluded.seq, "
              "applied = excluded.applied");
    c.prepare("write_player",
              "UPDATE players SET gems = $1, inv = $2, seasons = $3, daily_last = $4, "
              "daily_step = $5, daily_total = $6 WHERE id = $7");
    // The first hello of a (day, game, platform, fresh) inserts a count of 1 and later ones add to
    // the stored value. The addition happens inside the statement, so instances counting at the
    // same time lose nothing.
    c.prepare("count_hello",
              "INSERT INTO hellos (day, game, platform, fresh, count) VALUES ($1, $2, $3, $4, 1) "
              "ON CONFLICT (day, game, platform, fresh) DO UPDATE SET count = hellos.count + 1");
    c.prepare("hellos",
              "SELECT day, game, platform, fresh, count FROM hellos WHERE day >= $1 "
              "ORDER BY day, game, platform, fresh");
  }
  pqxx::connection c;
};

// Three outcomes: an error when the stored inventory or seasons text does not parse, an empty
// optional when there is no such player, and otherwise the state. Callers must check the result
// first and the optional second. Columns are read by position, in the order of `lock_player` and
// `read_player`.
Result<std::optional<PlayerState>> playerFrom(const pqxx::result& rows) {
  if (rows.empty()) return std::optional<PlayerState>();
  const auto row = rows[0];
  PlayerState p;
  p.gems = row[0].as<std::int64_t>();
  auto inv = invFromText(row[1].as<std::string>());
  auto seasons = seasonsFromText(row[2].as<std::string>());
  if (!inv) return Error{inv.error()};
  if (!seasons) return Error{seasons.error()};
  p.inv = std::move(inv.value());
  p.seasons = std::move(seasons.value());
  p.daily = Daily{row[3].as<std::string>(), row[4].as<std::int64_t>(), row[5].as<std::int64_t>()};
  return std::optional(std::move(p));
}

std::string today() { return utcDayKey(std::chrono::system_clock::now()); }

// Reads five neighbouring columns starting at `first`, which must be score, won, stars, bombs,
// rainbows in that order. Each SELECT that feeds it has to keep them together: `first` is 2 where
// player and name come before them, and 3 after game, day and look. `won` is stored as 0 or 1.
DailyScore scoreFrom(const pqxx::row& row, int first) {
  return DailyScore{row[first].as<int>(),     row[first + 1].as<int>() == 1,
                    row[first + 2].as<int>(), row[first + 3].as<int>(),
                    row[first + 4].as<int>(), 0};
}

// 1 + the shown runs of the board above (won, score), from the kept counts.
std::int64_t rankOf(pqxx::transaction_base& w, const std::string& game, const std::string& day,
                    const std::string& look, bool won, std::int64_t score) {
  // The first sum takes the keys with a better `won`, whatever their score, and the second those
  // with the same `won` and a higher score. With 2 runs at (won, 50), 3 at (won, 40) and 4 at
  // (lost, 90), the rank of (won, 40) is 0 + 2 + 1 = 3 and that of (lost, 90) is 5 + 0 + 1 = 6.
  // Where no key is above, `coalesce` turns the NULL sum into 0.
  return w.exec_params(
             "SELECT (SELECT coalesce(sum(runs), 0) FROM daily_counts WHERE game = $1 AND day = "
             "$2 AND look = $3 AND won > $4)::bigint + (SELECT coalesce(sum(runs), 0) FROM "
             "daily_counts WHERE game = $1 AND day = $2 AND look = $3 AND won = $4 AND score > "
             "$5)::bigint",
             game, day, look, won ? 1 : 0, score)[0][0]
             .as<std::int64_t>() +
         1;
}

// The shown runs of a game's day and look in board order: its first `limit` (none when 0), and
// the player's own with its rank when `player` has one shown. Nothing here reads more than the
// rows it answers with and the board's distinct (won, score) keys above the player.
DailyBoard readBoard(pqxx::transaction_base& w, std::string_view game, std::string_view day,
                     std::string_view look, std::string_view player, std::size_t limit) {
  const std::string g(game), d(day), l(look), p(player);
  DailyBoard board;
  const auto played = w.exec_params(
      "SELECT runs FROM daily_boards WHERE game = $1 AND day = $2 AND look = $3", g, d, l);
  // A board without shown runs has no row here, because `applyCounts` removes it when its count
  // reaches 0; `played` then keeps its initial value.
  if (!played.empty()) board.played = played[0][0].as<std::int64_t>();
  if (limit > 0) {
    for (const auto& row : w.exec_params(
             "SELECT r.player, p.name, r.score, r.won, r.stars, r.bombs, r.rainbows FROM "
             "daily_runs r JOIN players p ON p.id = r.player WHERE r.game = $1 AND r.day = $2 AND "
             "r.look = $3 AND r.hidden = 0 ORDER BY r.won DESC, r.score DESC, r.ord, r.player "
             "LIMIT $4",
             g, d, l, static_cast<long long>(limit))) {
      // The rank is a placeholder until `rankInOrder` runs below. That step compares neighbours,
      // so it needs the ORDER BY above to put runs with equal won and score next to each other.
      board.top.push_back({0, row[1].as<std::string>(), scoreFrom(row, 2),
                           row[0].as<std::string>()});
    }
    rankInOrder(board.top);
  }
  // An empty `player` asks for no own entry. A hidden run is filtered out too, so its owner gets
  // no `me`, just like a player who has not played.
  if (!p.empty()) {
    const auto mine = w.exec_params(
        "SELECT p.name, r.score, r.won, r.stars, r.bombs, r.rainbows FROM daily_runs r JOIN "
        "players p ON p.id = r.player WHERE r.game = $1 AND r.day = $2 AND r.look = $3 AND "
        "r.player = $4 AND r.hidden = 0",
        g, d, l, p);
    if (!mine.empty()) {
      DailyEntry me{0, mine[0][0].as<std::string>(), scoreFrom(mine[0], 1), p};
      // The player may stand far below the first `limit` rows, so the rank comes from the counts
      // and not from a list position. Ties agree with `rankInOrder`: for runs placed 1, 2, 2, 4,
      // both runs in the middle have exactly one run above them.
      me.rank = rankOf(w, g, d, l, me.score.won, me.score.score);
      board.me = std::move(me);
    }
  }
  return board;
}

// What `runView` reads of one shown run and its player's name.
constexpr const char* kRunColumns =
    "SELECT r.player, p.name, r.score, r.won, r.stars, r.bombs, r.rainbows, r.shots, r.code, "
    "r.day, r.look, r.game FROM daily_runs r JOIN players p ON p.id = r.player";

// Applies a transaction's count changes, in the one order every writer follows.
void applyCounts(pqxx::transaction_base& w, const std::vector<CountChange>& changes) {
  // Netting the changes first keeps untouched rows out of the transaction. When a won run of 40 is
  // bettered to 50, the changes are -1 at 40 and +1 at 50, while the board's own sum is 0 and its
  // row is neither written nor locked.
  const auto plan = planCounts(changes);
  for (const auto& k : plan.keys) {
    // One statement serves both directions: a missing key starts at `delta`, and an existing one
    // has it added, so a negative `delta` lowers the count.
    w.exec_params(
        "INSERT INTO daily_counts (game, day, look, won, score, runs) VALUES ($1, $2, $3, $4, $5, "
        "$6) ON CONFLICT (game, day, look, won, score) DO UPDATE SET runs = daily_counts.runs + "
        "excluded.runs",
        k.game, k.day, k.look, k.won ? 1 : 0, k.score, k.delta);
    // Keys that run empty must go. In `dailyRunAtRank` a key with 0 runs would have the same
    // number of runs above it as the next key down, and could be picked in its place although no
    // run has that score.
    if (k.delta < 0) {
      w.exec_params(
          "DELETE FROM daily_counts WHERE game = $1 AND day = $2 AND look = $3 AND won = $4 AND "
          "score = $5 AND runs <= 0",
          k.game, k.day, k.look, k.won ? 1 : 0, k.score);
    }
  }
  // Board rows come after the keys in each writer that goes through here, which is part of the
  // common lock order. This row is what `readBoard` reports as `played` and what `dailyDays`
  // lists.
  for (const auto& b : plan.boards) {
    w.exec_params(
        "INSERT INTO daily_boards (game, day, look, runs) VALUES ($1, $2, $3, $4) ON CONFLICT "
        "(game, day, look) DO UPDATE SET runs = daily_boards.runs + excluded.runs",
        b.game, b.day, b.look, b.delta);
    // A board that lost its last shown run disappears, so `dailyDays` does not list a day with
    // nothing to show.
    if (b.delta < 0) {
      w.exec_params(
          "DELETE FROM daily_boards WHERE game = $1 AND day = $2 AND look = $3 AND runs <= 0",
          b.game, b.day, b.look);
    }
  }
}

// The runs of a player on a day (every day when `day` is empty) that are hidden or not, locked,
// as count changes of `delta` each.
std::vector<CountChange> runsOf(pqxx::transaction_base& w, const std::string& day,
                                const std::string& player, bool hidden, std::int64_t delta) {
  std::vector<CountChange> out;
  // Must run before the caller deletes the runs or flips `hidden`, since the changes are built
  // from the rows as they still stand. The locks hold until the transaction ends, so a run cannot
  // get another score between being counted here and being changed by the caller.
  for (const auto& row : w.exec_params(
           "SELECT game, day, look, won, score FROM daily_runs WHERE player = $1 AND ($2 = '' OR "
           "day = $2) AND hidden = $3 FOR UPDATE",
           player, day, hidden ? 1 : 0)) {
    out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(),
                   row[3].as<int>() == 1, row[4].as<std::int64_t>(), delta});
  }
  return out;
}

// The display name and every daily run, hidden ones included, for an access request.
void readNameAndRuns(pqxx::transaction_base& w, const std::string& id, PlayerRecord& record) {
  const auto name = w.exec_params("SELECT name FROM players WHERE id = $1", id);
  // An unknown id leaves the record's name as it was.
  if (!name.empty()) record.name = name[0][0].as<std::string>();
  for (const auto& row : w.exec_params(
           "SELECT game, day, look, score, won, stars, bombs, rainbows, shots, ord, hidden, code "
           "FROM daily_runs WHERE player = $1 ORDER BY day, game, look",
           id)) {
    // `scoreFrom` takes columns 3 to 7. A run without a share code is exported with an empty one,
    // since NULL cannot be read as a string.
    record.dailyRuns.push_back({row[0].as<std::string>(), row[1].as<std::string>(),
                                row[2].as<std::string>(), scoreFrom(row, 3),
                                row[8].as<std::string>(), row[9].as<std::int64_t>(),
                                row[10].as<int>() != 0,
                                row[11].is_null() ? "" : row[11].as<std::string>()});
  }
}

// Each operation leases a connection through `withConnection` and opens its own transaction there.
// A libpqxx transaction that is destroyed without `commit` is rolled back, and the early returns
// rely on that. Because the work may run a second time after a broken link, each lambda must build
// its result from nothing and leave no trace of a failed first attempt outside the transaction.
// Writers that touch a player's runs take the player's row first, then the runs, then the counts,
// apart from the sweep, which starts at the runs.
class PostgresStore final : public Store {
 public:
  // At most 16 connections exist at once, and a further caller waits in `take` until one is free.
  // None is opened here: the pool calls `connect` on demand. The maker captures `this`, so the
  // store must stay at one address.
  PostgresStore(std::string conninfo, OpenMode mode)
      : conninfo_(withConnectTimeout(conninfo)), mode_(mode), pool_([this] { return connect(); }, 16) {}

  // The check for modes that must not change the schema. It uses a connection of its own, outside
  // the pool, in a read-only transaction.
  Status checkVersion() {
    try {
      pqxx::connection c(conninfo_);
      pqxx::read_transaction w(c);
      // `to_regclass` answers NULL for a missing table instead of failing, so a database that was
      // never migrated counts as version 0 and gets the message about an older schema.
      const auto table = w.exec("SELECT to_regclass('schema_version') IS NOT NULL");
      long long version = 0;
      if (table[0][0].as<bool>()) {
        const auto rows = w.exec("SELECT max(version) FROM schema_version");
        version = rows[0][0].is_null() ? 0 : rows[0][0].as<long long>();
      }
      const auto mine = static_cast<long long>(schemaMigrations().size());
      // The version is the number of migrations applied, and it has to match exactly: both an
      // older and a newer schema are refused.
      if (version != mine) return Error{schemaMismatch("the database", version, mine)};
      return okStatus();
    } catch (const std::exception& e) {
      return Error{std::string("postgresql: ") + e.what()};
    }
  }

  // Brings the schema up to date in one transaction. PostgreSQL rolls schema changes back like any
  // others, so a failing step leaves the database at its former version. The connection is not a
  // pooled `Connection`, so the session limits above, with their 5 second statement timeout, are
  // not set on it and a long migration is not cut short by them.
  Status migrate() {
    try {
      pqxx::connection c(conninfo_);
      pqxx::work w(c);
      // Taken before the version is read. A second instance starting at the same time waits here
      // until the first commits, then reads the new version and finds nothing left to run. The
      // lock is released with the transaction, on commit as well as on rollback.
      w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
      w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      const auto rows = w.exec("SELECT max(version) FROM schema_version");
      // `max` over an empty table still gives one row, holding NULL, so `rows[0]` exists and a
      // fresh database counts as version 0.
      const auto version = rows[0][0].is_null() ? 0 : rows[0][0].as<long long>();
      const auto& all = schemaMigrations();
      if (version > static_cast<long long>(all.size())) {
        return Error{schemaMismatch("the database", version, static_cast<long long>(all.size()))};
      }
      // Version v means that the scripts 0 to v - 1 have run. From version 3 with 5 scripts, the
      // loop runs `all[3]` and `all[4]` and records 4 and 5.
      for (auto v = version; v < static_cast<long long>(all.size()); ++v) {
        w.exec(std::string(all[v]));
        w.exec_params("INSERT INTO schema_version (version) VALUES ($1)", v + 1);
      }
      std::optional<std::int64_t> coded;
      // Runs once, when the upgrade crosses the version that brought share codes. It comes after
      // the scripts because it needs the `code` column. A fresh database passes through here too,
      // but gets no note for the operator.
      if (version < kRunCodesVersion && static_cast<long long>(all.size()) >= kRunCodesVersion) {
        const auto filled = giveRunsCodes(w);
        if (version > 0) coded = filled;
      }
      std::optional<std::int64_t> counted;
      if (version > 0 && version < kDailyCountsVersion &&
          static_cast<long long>(all.size()) >= kDailyCountsVersion) {
        // Only reads the total for the note, from the board rows as the scripts above left them.
        counted = w.exec("SELECT coalesce(sum(runs), 0)::bigint FROM daily_boards")[0][0]
                      .as<std::int64_t>();
      }
      w.commit();
      // Notes are added after the commit, so a migration that was rolled back does not claim to
      // have done anything.
      if (counted) openingNotes_.push_back(countedNote(*counted));
      if (coded) openingNotes_.push_back(codedNote(*coded));
      return okStatus();
    } catch (const std::exception& e) {
      return Error{std::string("postgresql: ") + e.what()};
    }
  }

  Result<SyncOutcome> sync(const SyncRequest& r) override {
    return withConnection<SyncOutcome>([&](Connection& conn) -> Result<SyncOutcome> {
      pqxx::work w(conn.c);
      // The lock comes before anything is read, so two devices of one player that sync at the same
      // moment are handled in turn, and the second sees what the first wrote.
      auto found = playerFrom(w.exec_prepared("lock_player", r.player));
      if (!found) return Error{found.error()};
      bool created = false;
      if (!*found) {
        // Joining never creates a player, and neither does an id that fails `isMadeId`. Both are
        // answered as unknown, and nothing has been written when the transaction is dropped.
        if (r.join || !isMadeId(r.player)) return SyncOutcome{false, {}};
        // Checked before `mayCreate`, so an erased player hears "unknown" whether or not new
        // players are being accepted at the moment.
        if (!w.exec_prepared("is_erased", erasedIdHash(r.player)).empty()) {
          return SyncOutcome{false, {}};
        }
        if (!r.mayCreate) return SyncOutcome{.known = true, .refusedNew = true};
        // Another instance may add the same new player at the same moment; both then lock it.
        created = w.exec_prepared("add_player", r.player, today()).affected_rows() == 1;
        // Reads the row back under its lock. If another instance inserted the id first, our insert
        // did nothing and `created` is false, but this statement sees the committed row, so both
        // syncs continue on the same player.
        found = playerFrom(w.exec_prepared("lock_player", r.player));
        if (!found) return Error{found.error()};
        if (!*found) return Error{"a new player could not be read back"};
      }
      PlayerState player = std::move(**found);
      std::optional<DeviceMark> mark;
      const auto dev = w.exec_prepared("read_device", r.player, r.device);
      if (!dev.empty())
        mark = DeviceMark{dev[0][0].as<std::int64_t>(), dev[0][1].as<std::int64_t>()};
      // Copies from before `applySync`, which works on `player` and `mark` directly. Comparing
      // with them afterwards skips the writes when nothing changed, and the old gems are needed
      // for `gemsChange`.
      const auto markBefore = mark;
      const auto playerBefore = player;
      const auto seqCase = applySync(player, mark, r);
      if (mark != markBefore) {
        w.exec_prepared("write_device", r.player, r.device, mark->seq, mark->applied);
      }
      if (player != playerBefore) {
        // The parameters follow the numbering of `write_player`, where the id comes last as $7.
        w.exec_prepared("write_player", player.gems, invToJson(player.inv).dump(),
                        seasonsToJson(player.seasons).dump(), player.daily.last, player.daily.step,
                        player.daily.total, r.player);
      }
      w.commit();
      // Built only after the commit succeeded; if it throws, `withConnection` decides what the
      // caller hears. `gemsChange` is signed: from 120 to 150 gems gives 30, from 150 to 120 gives
      // -30. A device without a mark reports `seq` 0.
      return SyncOutcome{.known = true,
                         .player = player,
                         .seqCase = seqCase,
                         .gemsChange = player.gems - playerBefore.gems,
                         .created = created,
                         .seq = mark ? mark->seq : 0,
                         .stale = seqCase == SeqCase::Stale};
    });
  }

  // True only when this call inserted the row. Both an erased id and one that already exists
  // answer false, and no error is raised for either.
  Result<bool> addPlayer(std::string_view id) override {
    return withConnection<bool>([&](Connection& conn) -> Result<bool> {
      pqxx::work w(conn.c);
      if (!w.exec_prepared("is_erased", erasedIdHash(id)).empty()) return false;
      const auto done = w.exec_prepared("add_player", std::string(id), today());
      w.commit();
      return done.affected_rows() == 1;
    });
  }

  // Takes no row lock, so it does not hold up a sync of the same player. An unknown id gives an
  // empty optional, not an error.
  Result<std::optional<PlayerState>> player(std::string_view id) override {
    return withConnection<std::optional<PlayerState>>(
        [&](Connection& conn) -> Result<std::optional<PlayerState>> {
          pqxx::read_transaction w(conn.c);
          return playerFrom(w.exec_prepared("read_player", std::string(id)));
        });
  }

  Result<std::optional<PlayerRecord>> exportPlayer(std::string_view id) override {
    return withConnection<std::optional<PlayerRecord>>(
        [&](Connection& conn) -> Result<std::optional<PlayerRecord>> {
          // One snapshot for the player and the devices.
          pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>
              w(conn.c);
          const std::string key(id);
          auto found = playerFrom(w.exec_prepared("read_player", key));
          if (!found) return Error{found.error()};
          // An unknown player is an empty optional, so the caller can tell it from a failed read.
          if (!*found) return std::optional<PlayerRecord>();
          PlayerRecord record;
          record.state = std::move(**found);
          const auto created = w.exec_prepared("player_created", key);
          if (!created.empty()) record.created = created[0][0].as<std::string>();
          for (const auto& row : w.exec_prepared("devices_of", key)) {
            record.devices.push_back(
                {row[0].as<std::string>(),
                 DeviceMark{row[1].as<std::int64_t>(), row[2].as<std::int64_t>()}});
          }
          // Runs in the same transaction, so the name and the runs come from the same snapshot as
          // the state and the devices.
          readNameAndRuns(w, key, record);
          return std::optional(std::move(record));
        });
  }

  Result<bool> deletePlayer(std::string_view id) override {
    return withConnection<bool>([&](Connection& conn) -> Result<bool> {
      pqxx::work w(conn.c);
      const std::string key(id);
      // With the row locked, a sync or submission of this player waits until the deletion commits.
      // It then finds no player, looks for the erased mark, sees it and does not create the player
      // again.
      if (w.exec_prepared("lock_player", key).empty()) return false;
      // Has to come before the deletes, while the runs can still be read. The empty day means all
      // days, and `false` picks just the shown runs, since hidden ones left the counts when they
      // were hidden.
      applyCounts(w, runsOf(w, "", key, false, -1));
      w.exec_prepared("delete_devices", key);
      w.exec_prepared("delete_daily_runs", key);
      w.exec_prepared("delete_player", key);
      // Part of the same transaction as the deletes, so the data cannot be gone without the mark
      // that stops the id from being created again.
      w.exec_prepared("erase", erasedIdHash(key), today());
      w.commit();
      return true;
    });
  }

  Status countHello(std::string_view day, const Hello& h) override {
    return withConnection<Unit>([&](Connection& conn) -> Result<Unit> {
      pqxx::work w(conn.c);
      // `fresh` is part of the key, so new and returning installs of one game and platform are
      // counted in separate rows.
      w.exec_prepared("count_hello", std::string(day), h.game, h.platform, h.isNew ? 1 : 0);
      w.commit();
      return Unit{};
    });
  }

  Result<std::vector<HelloRow>> hellos(std::string_view fromDay) override {
    return withConnection<std::vector<HelloRow>>(
        [&](Connection& conn) -> Result<std::vector<HelloRow>> {
          pqxx::read_transaction w(conn.c);
          std::vector<HelloRow> out;
          for (const auto& row : w.exec_prepared("hellos", std::string(fromDay))) {
            out.push_back({row[0].as<std::string>(), row[1].as<std::string>(),
                           row[2].as<std::string>(), row[3].as<int>() == 1,
                           row[4].as<std::int64_t>()});
          }
          return out;
        });
  }

  // Goes through the pool like real work, so it also needs a connection to be free or possible to
  // open. After a server restart, the retry in `withConnection` lets it succeed on a new
  // connection.
  Status ping() override {
    return withConnection<Unit>([&](Connection& conn) -> Result<Unit> {
      pqxx::nontransaction w(conn.c);
      w.exec("SELECT 1");
      return Unit{};
    });
  }

  Result<DailySubmitOutcome> submitDailyRun(const DailyRunRecord& run,
                                            const std::optional<std::string>& name) override {
    return withConnection<DailySubmitOutcome>(
        [&](Connection& conn) -> Result<DailySubmitOutcome> {
          pqxx::work w(conn.c);
          // Locks the player's row first, so two submissions by one player take turns and the run
          // read into `kept` below cannot change before it is replaced.
          auto found = playerFrom(w.exec_prepared("lock_player", run.player));
          if (!found) return Error{found.error()};
          bool created = false;
          if (!*found) {
            // As in `sync`, an unknown player is created only for a made id that is not erased and
            // while `mayCreate` allows it.
            if (!isMadeId(run.player)) return DailySubmitOutcome{false};
            // A player erased on request stays unknown, as for a sync.
            if (!w.exec_prepared("is_erased", erasedIdHash(run.player)).empty()) {
              return DailySubmitOutcome{false};
            }
            if (!run.mayCreate) return DailySubmitOutcome{.known = true, .refusedNew = true};
            created = w.exec_prepared("add_player", run.player, today()).affected_rows() == 1;
            // Another instance may add the same player at this moment; lock whichever row won.
            w.exec_prepared("lock_player", run.player);
          }
          // The name is stored even when the run turns out not to be the player's best. Without a
          // name in the request the stored one stays.
          if (name) w.exec_params("UPDATE players SET name = $1 WHERE id = $2", *name, run.player);
          DailySubmitOutcome outcome;
          outcome.created = created;
          // A player has one run per game, day and look, so this finds at most one row, hidden or
          // not.
          const auto kept = w.exec_params(
              "SELECT won, score, ord, hidden FROM daily_runs WHERE game = $1 AND day = $2 AND "
              "look = $3 AND player = $4",
              run.game, run.day, run.look, run.player);
          const RankedRun candidate{run.score.won, run.score.score, run.order};
          std::vector<CountChange> changes;
          // The first run of the day is kept whatever its score, and adds 1 to its (won, score)
          // key and to the board.
          if (kept.empty()) {
            outcome.kept = true;
            changes.push_back({run.game, run.day, run.look, run.score.won, run.score.score, 1});
          } else {
            const RankedRun before{kept[0][0].as<int>() == 1, kept[0][1].as<int>(),
                                   kept[0][2].as<std::int64_t>()};
            // The comparison also sees hidden runs, so a hidden run is replaced only by a better
            // one, just like a shown run.
            outcome.kept = isBetterRun(candidate, before);
            // A hidden run stays hidden when bettered, and counts for nothing either way.
            if (outcome.kept && kept[0][3].as<int>() == 0) {
              // The run moves from its old key to its new one. The board's total gets -1 and +1,
              // which cancel out, since the same player still has one run there.
              changes.push_back({run.game, run.day, run.look, before.won, before.score, -1});
              changes.push_back({run.game, run.day, run.look, run.score.won, run.score.score, 1});
            }
          }
          if (outcome.kept) {
            // A run bettered keeps the code it was shared by; only a first run takes the fresh
            // one. (Two instances drawing the same fresh code at once would be refused by the
            // index, and the run sent again: 36^10 codes make that a thought, not an event.)
            w.exec_params(
                "INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, "
                "rainbows, shots, ord, code) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
                "$11, $12) ON CONFLICT (game, day, look, player) DO UPDATE SET score = "
                "excluded.score, won = excluded.won, stars = excluded.stars, bombs = "
                "excluded.bombs, rainbows = excluded.rainbows, shots = excluded.shots, ord = "
                "excluded.ord, code = coalesce(daily_runs.code, excluded.code)",
                run.game, run.day, run.look, run.player, run.score.score, run.score.won ? 1 : 0,
                run.score.stars, run.score.bombs, run.score.rainbows, run.shots, run.order,
                freeCode(w, run.game));
            // An empty list, as for a bettered hidden run, changes nothing. Counts and run are
            // written in one transaction, so the board cannot keep one without the other.
            applyCounts(w, changes);
          }
          // Read back instead of taken from the insert, since the row may have kept an earlier
          // code, and a run that was not better still has to report the code of the stored one.
          outcome.code = w.exec_params(
                              "SELECT code FROM daily_runs WHERE game = $1 AND day = $2 AND look "
                              "= $3 AND player = $4",
                              run.game, run.day, run.look, run.player)[0][0]
                             .as<std::string>();
          // With a limit of 0 this gives just the board's size and the player's own entry. It runs
          // before the commit in the same transaction, so it already sees the counts changed
          // above. For a hidden run there is no `me`, and `entry` stays at its initial value.
          const DailyBoard board = readBoard(w, run.game, run.day, run.look, run.player, 0);
          if (board.me) outcome.entry = *board.me;
          outcome.played = board.played;
          w.commit();
          return outcome;
        });
  }

  Result<DailyBoard> dailyBoard(std::string_view game, std::string_view day,
                                std::string_view look, std::string_view player,
                                std::size_t limit) override {
    return withConnection<DailyBoard>([&](Connection& conn) -> Result<DailyBoard> {
      pqxx::read_transaction w(conn.c);
      return readBoard(w, game, day, look, player, limit);
    });
  }

  // False means there is no such player. Giving the name that is already stored still answers
  // true, since PostgreSQL counts matched rows.
  Result<bool> setDisplayName(std::string_view player, std::string_view name) override {
    return withConnection<bool>([&](Connection& conn) -> Result<bool> {
      pqxx::work w(conn.c);
      const auto done = w.exec_params("UPDATE players SET name = $1 WHERE id = $2",
                                      std::string(name), std::string(player));
      w.commit();
      return done.affected_rows() == 1;
    });
  }

  Result<std::int64_t> hideDailyRuns(std::string_view day, std::string_view player) override {
    return setHidden(std::string(day), std::string(player), true);
  }

  Result<std::int64_t> showDailyRuns(std::string_view day, std::string_view player) override {
    return setHidden(std::string(day), std::string(player), false);
  }

  // Gives the kept counts beside the same figures counted afresh from the runs, so that a caller
  // can compare them. An empty day covers all days.
  Result<DailyCounts> dailyCounts(std::string_view day) override {
    return withConnection<DailyCounts>([&](Connection& conn) -> Result<DailyCounts> {
      // One snapshot for the four reads. Without it, a run submitted between two of them would be
      // in one list and not in the other, and look like a wrong count.
      pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(conn.c);
      const std::string d(day);
      DailyCounts out;
      // The statements share one column layout, so a single loop can read them. Board totals fill
      // `won` and `score` with 0 and are told apart from a real (lost, 0) key by `whole`. Both
      // sides leave out hidden runs and use the same order, so the lists line up entry by entry
      // when the counts agree.
      const struct {
        const char* sql;
        bool whole;
        std::vector<DailyCount>* into;
      } reads[] = {
          {"SELECT game, day, look, won, score, runs FROM daily_counts WHERE $1 = '' OR day = $1 "
           "ORDER BY game, day, look, won, score",
           false, &out.kept},
          {"SELECT game, day, look, won, score, count(*) FROM daily_runs WHERE ($1 = '' OR day = "
           "$1) AND hidden = 0 GROUP BY game, day, look, won, score ORDER BY game, day, look, "
           "won, score",
           false, &out.fromRuns},
          {"SELECT game, day, look, 0, 0, runs FROM daily_boards WHERE $1 = '' OR day = $1 "
           "ORDER BY game, day, look",
           true, &out.kept},
          {"SELECT game, day, look, 0, 0, count(*) FROM daily_runs WHERE ($1 = '' OR day = $1) "
           "AND hidden = 0 GROUP BY game, day, look ORDER BY game, day, look",
           true, &out.fromRuns},
      };
      for (const auto& r : reads) {
        for (const auto& row : w.exec_params(r.sql, d)) {
          r.into->push_back({row[0].as<std::string>(), row[1].as<std::string>(),
                             row[2].as<std::string>(), r.whole, row[3].as<int>() == 1,
                             row[4].as<std::int64_t>(), row[5].as<std::int64_t>()});
        }
      }
      return out;
    });
  }

  Result<std::vector<StoredDailyRun>> dailyRuns(std::string_view day) override {
    return withConnection<std::vector<StoredDailyRun>>(
        [&](Connection& conn) -> Result<std::vector<StoredDailyRun>> {
          pqxx::read_transaction w(conn.c);
          std::vector<StoredDailyRun> runs;
          // Has no filter on `hidden`, so hidden runs are listed as well. An empty day lists all
          // days.
          for (const auto& row : w.exec_params(
                   "SELECT game, player, day, look, score, won, stars, bombs, rainbows, shots "
                   "FROM daily_runs WHERE $1 = '' OR day = $1 ORDER BY day, game, look, player",
                   std::string(day))) {
            runs.push_back({row[0].as<std::string>(), row[1].as<std::string>(),
                            row[2].as<std::string>(), row[3].as<std::string>(),
                            DailyScore{row[4].as<int>(), row[5].as<int>() == 1, row[6].as<int>(),
                                       row[7].as<int>(), row[8].as<int>(), 0},
                            row[9].as<std::string>()});
          }
          return runs;
        });
  }

  Result<std::optional<DailyRunView>> dailyRunAtRank(std::string_view game, std::string_view day,
                                                     std::string_view look,
                                                     std::int64_t rank) override {
    return withConnection<std::optional<DailyRunView>>(
        [&](Connection& conn) -> Result<std::optional<DailyRunView>> {
          pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(conn.c);
          const std::string g(game), d(day), l(look);
          // The (won, score) whose runs start at place `rank`, from the kept counts: a rank is
          // held only where the runs above number exactly rank - 1; otherwise a tie took it.
          if (rank < 1) return std::optional<DailyRunView>();
          // The running sum includes the key's own runs, so subtracting them leaves the runs above
          // it. With keys of 1, 2 and 1 runs, `above` is 0, 1 and 3, which are the ranks 1, 2 and
          // 4. Asking for rank 3 looks for 2 above, matches no key and gives an empty answer.
          const auto keys = w.exec_params(
              "SELECT won, score FROM (SELECT won, score, sum(runs) OVER (ORDER BY won DESC, "
              "score DESC) - runs AS above FROM daily_counts WHERE game = $1 AND day = $2 AND "
              "look = $3) k WHERE above = $4 LIMIT 1",
              g, d, l, rank - 1);
          std::optional<std::pair<int, std::int64_t>> key;
          if (!keys.empty()) key.emplace(keys[0][0].as<int>(), keys[0][1].as<std::int64_t>());
          if (!key) return std::optional<DailyRunView>();
          // Of the equal runs, the one listed first, read straight off the board's index.
          return runView(w, w.exec_params(std::string(kRunColumns) +
                                              " WHERE r.game = $1 AND r.day = $2 AND r.look = $3 "
                                              "AND r.hidden = 0 AND r.won = $4 AND r.score = $5 "
                                              "ORDER BY r.ord, r.player LIMIT 1",
                                          g, d, l, key->first, key->second));
        });
  }

  Result<std::optional<DailyRunView>> ownDailyRun(std::string_view game, std::string_view day,
                                                  std::string_view look,
                                                  std::string_view player) override {
    return withConnection<std::optional<DailyRunView>>(
        [&](Connection& conn) -> Result<std::optional<DailyRunView>> {
          // The run and the counts behind its rank are read by separate statements, and the shared
          // snapshot keeps them in step. A hidden run is answered as none, even to its own player.
          pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(conn.c);
          return runView(w, w.exec_params(std::string(kRunColumns) +
                                              " WHERE r.game = $1 AND r.day = $2 AND r.look = $3 "
                                              "AND r.player = $4 AND r.hidden = 0",
                                          std::string(game), std::string(day), std::string(look),
                                          std::string(player)));
        });
  }

  Result<std::optional<DailyRunView>> dailyRunByCode(std::string_view game,
                                                     std::string_view code) override {
    return withConnection<std::optional<DailyRunView>>(
        [&](Connection& conn) -> Result<std::optional<DailyRunView>> {
          pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(conn.c);
          // The code is looked up within its game, since `freeCode` tests for clashes per game.
          // Hiding a run makes its code find nothing, and showing it again brings the same code
          // back, as `setHidden` leaves the code alone.
          return runView(w, w.exec_params(std::string(kRunColumns) +
                                              " WHERE r.game = $1 AND r.code = $2 AND r.hidden = 0",
                                          std::string(game), std::string(code)));
        });
  }

  Result<std::vector<DailyDay>> dailyDays(std::string_view game, std::string_view look,
                                          std::string_view fromDay) override {
    return withConnection<std::vector<DailyDay>>(
        [&](Connection& conn) -> Result<std::vector<DailyDay>> {
          pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(conn.c);
          const std::string g(game), l(look);
          std::vector<DailyDay> days;
          // Lists from the kept board rows, newest day first, so a day without shown runs does not
          // appear and the runs need not be counted.
          for (const auto& row : w.exec_params(
                   "SELECT day, runs FROM daily_boards WHERE game = $1 AND look = $2 AND day >= $3 "
                   "ORDER BY day DESC",
                   g, l, std::string(fromDay))) {
            days.push_back({row[0].as<std::string>(), row[1].as<std::int64_t>(), std::nullopt});
          }
          for (auto& d : days) {
            // Asks for one top run and no own entry. The shared snapshot means that a listed day
            // still has its runs when this reads them, whatever is swept meanwhile.
            const auto board = readBoard(w, g, d.day, l, "", 1);
            if (!board.top.empty()) d.best = board.top.front();
          }
          return days;
        });
  }

  Result<std::int64_t> sweepDailyRuns(std::string_view beforeDay, std::int64_t limit) override {
    return withConnection<std::int64_t>([&](Connection& conn) -> Result<std::int64_t> {
      pqxx::work w(conn.c);
      std::vector<CountChange> changes;
      // The inner SELECT picks and locks up to `limit` of the oldest runs, as DELETE has no LIMIT
      // of its own. RETURNING hands back what the counts need, because the rows can no longer be
      // read afterwards.
      const auto gone = w.exec_params(
          "DELETE FROM daily_runs WHERE (game, day, look, player) IN (SELECT game, day, look, "
          "player FROM daily_runs WHERE day < $1 ORDER BY day LIMIT $2 FOR UPDATE) RETURNING "
          "game, day, look, won, score, hidden",
          std::string(beforeDay), limit);
      for (const auto& row : gone) {
        // A hidden run was never counted.
        if (row[5].as<int>() != 0) continue;
        changes.push_back({row[0].as<std::string>(), row[1].as<std::string>(),
                           row[2].as<std::string>(), row[3].as<int>() == 1,
                           row[4].as<std::int64_t>(), -1});
      }
      // Deletes and counts commit together, so a sweep that stops between two batches leaves
      // boards whose counts match their remaining runs.
      applyCounts(w, changes);
      w.commit();
      // Hidden runs are included in this number, although they changed no count.
      // `sweepOldDailyRuns` stops at the first answer below its batch size, so leaving them out
      // would end the sweep too early.
      return std::int64_t(gone.size());
    });
  }

 private:
  // The one run a statement selected, with its rank from the kept counts.
  static std::optional<DailyRunView> runView(pqxx::transaction_base& w, const pqxx::result& rows) {
    // No row means no such shown run, and callers pass that on as an empty answer.
    if (rows.empty()) return std::nullopt;
    const auto row = rows[0];
    DailyRunView v;
    // Columns are read by position from `kRunColumns`; the rank of 0 is filled in below.
    v.entry = {0, row[1].as<std::string>(), scoreFrom(row, 2), row[0].as<std::string>()};
    v.shots = row[7].as<std::string>();
    v.code = row[8].is_null() ? "" : row[8].as<std::string>();
    v.day = row[9].as<std::string>();
    v.look = row[10].as<std::string>();
    // The game comes from the row, so the lookup by code works the same way as the others. `w`
    // must be the transaction that read `rows`, or the rank could belong to a later state of the
    // board.
    v.entry.rank =
        rankOf(w, row[11].as<std::string>(), v.day, v.look, v.entry.score.won, v.entry.score.score);
    return v;
  }

  // A share code no run of the game has yet.
  std::string freeCode(pqxx::transaction_base& w, const std::string& game) {
    // Draws until a code is free in this game. The check runs in the caller's transaction, so it
    // also sees codes that the same transaction has just given out, which `giveRunsCodes` depends
    // on when it fills many rows in a row.
    for (;;) {
      auto code = newRunCode(random_);
      if (w.exec_params("SELECT 1 FROM daily_runs WHERE game = $1 AND code = $2", game, code)
              .empty())
        return code;
    }
  }

  // Every run without a share code gets one of its own; the number given.
  std::int64_t giveRunsCodes(pqxx::transaction_base& w) {
    // The result is complete before the loop starts, so updating the rows does not disturb it.
    // Hidden runs get a code too.
    const auto rows = w.exec(
        "SELECT game, day, look, player FROM daily_runs WHERE code IS NULL FOR UPDATE");
    for (const auto& row : rows) {
      const auto game = row[0].as<std::string>();
      w.exec_params(
          "UPDATE daily_runs SET code = $1 WHERE game = $2 AND day = $3 AND look = $4 AND "
          "player = $5",
          freeCode(w, game), game, row[1].as<std::string>(), row[2].as<std::string>(),
          row[3].as<std::string>());
    }
    return std::int64_t(rows.size());
  }

  Result<std::int64_t> setHidden(const std::string& day, const std::string& player, bool hidden) {
    return withConnection<std::int64_t>([&](Connection& conn) -> Result<std::int64_t> {
      pqxx::work w(conn.c);
      // The player's row first, as a run or a sync of theirs takes it, then their runs.
      w.exec_prepared("lock_player", player);
      // Selects the runs in the state opposite to the one wanted, the same ones the UPDATE below
      // changes: hiding takes the shown runs at -1 each, showing takes the hidden ones at +1. It
      // must come before the UPDATE, which would leave no such rows to find. Hiding twice
      // therefore changes the counts once, and the second call answers 0.
      applyCounts(w, runsOf(w, day, player, !hidden, hidden ? -1 : 1));
      const auto done = w.exec_params(
          "UPDATE daily_runs SET hidden = $1 WHERE day = $2 AND player = $3 AND hidden = $4",
          hidden ? 1 : 0, day, player, hidden ? 0 : 1);
      w.commit();
      return std::int64_t(done.affected_rows());
    });
  }

  // The pool's maker. libpqxx reports failures by throwing, but the pool expects a `Result`: an
  // exception escaping here would skip its `forget` and lose one of the 16 places for good.
  Result<std::unique_ptr<Connection>> connect() {
    try {
      return std::make_unique<Connection>(conninfo_, mode_);
    } catch (const std::exception& e) {
      return Error{std::string("postgresql: cannot connect: ") + e.what()};
    }
  }

  // Runs the work on a pooled connection. A connection whose link broke is dropped, with every
  // idle one (they went with the same server), and the work is tried once more on a fresh
  // connection (nothing was committed when the link failed before the commit).
  template <class T, class F>
  Result<T> withConnection(F&& work) {
    // At most two attempts. The lease goes out of scope at the end of each pass and returns its
    // connection to the pool unless it was discarded.
    for (int attempt = 0;; ++attempt) {
      auto lease = pool_.take();
      if (!lease) return Error{lease.error()};
      std::string failure;
      try {
        // If the work throws, its transaction object is destroyed during unwinding, before a
        // handler below drops the connection it refers to.
        return work(**lease);
      } catch (const pqxx::in_doubt_error& e) {
        // The link failed while committing, so the write may or may not have taken effect. Trying
        // again could apply it twice, so the caller gets an error instead.
        lease->discard();
        return Error{std::string("postgresql: commit outcome unknown: ") + e.what()};
      } catch (const pqxx::broken_connection& e) {
        failure = e.what();
      } catch (const pqxx::sql_error& e) {
        // A statement that failed on a working link, such as a lock timeout, is not repeated. Its
        // connection goes back to the pool, as only the transaction was lost.
        if (!linkLost(e) && (*lease)->c.is_open()) {
          return Error{std::string("postgresql: ") + e.what()};
        }
        failure = e.what();
      } catch (const std::exception& e) {
        // Exceptions that are not SQL errors, such as a value that does not convert, end here.
        // Only a closed connection makes them count as a broken link.
        if ((*lease)->c.is_open()) return Error{std::string("postgresql: ") + e.what()};
        failure = e.what();
      }
      // Discarding frees this connection's place in the pool and `dropIdle` frees those of the
      // idle ones, so the next `take` opens a new connection or waits for one in use, and cannot
      // pick up an old idle one.
      lease->discard();
      pool_.dropIdle();
      // A second broken link in a row is reported, so a server that stays away does not keep the
      // caller looping.
      if (attempt > 0) return Error{"postgresql: " + failure};
    }
  }

  // Already holds the connect timeout, so `checkVersion`, `migrate` and `connect` share the same
  // bound.
  std::string conninfo_;
  OpenMode mode_;
  RandomFill random_ = systemRandom();
  // Declared last, so it is destroyed first, while the members its maker reads through `this`
  // still exist.
  Pool<Connection> pool_;
};

}  // namespace

// Serving brings the schema up to date, while the other modes only compare versions and fail on a
// difference. Both paths connect to the server, so a wrong conninfo or an unreachable server is
// reported here and not at the first request.
Result<std::unique_ptr<Store>> openPostgresStore(const std::string& conninfo, OpenMode mode) {
  auto store = std::make_unique<PostgresStore>(conninfo, mode);
  if (auto s = mode == OpenMode::Serve ? store->migrate() : store->checkVersion(); !s) {
    return Error{s.error()};
  }
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace zaqora
