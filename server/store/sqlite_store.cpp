// The embedded store: one SQLite file in WAL mode, one connection per thread in use, and every
// sync inside BEGIN IMMEDIATE so that writers queue instead of failing half-way.
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/dates.h"
#include "core/ids.h"
#include "store/pool.h"
#include "store/schema.h"
#include "store/store.h"

namespace zaqora {
namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinaliser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinaliser>;

class Statement {
 public:
  explicit Statement(sqlite3_stmt* s) : s_(s) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Statement(Statement&& o) noexcept : s_(std::exchange(o.s_, nullptr)), index_(o.index_) {}
  Statement& operator=(Statement&&) = delete;
  ~Statement() {
    if (s_) sqlite3_reset(s_);
  }
  Statement& bind(std::string_view text) {
    sqlite3_bind_text(s_, ++index_, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(std::int64_t n) {
    sqlite3_bind_int64(s_, ++index_, n);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(s_); }
  std::int64_t integer(int col) { return sqlite3_column_int64(s_, col); }
  std::string text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, sqlite3_column_bytes(s_, col)) : std::string();
  }

 private:
  sqlite3_stmt* s_;
  int index_ = 0;
};

constexpr int kBusyTimeoutMs = 3000;

class Connection {
 public:
  static Result<std::unique_ptr<Connection>> open(const std::string& file, OpenMode mode) {
    sqlite3* raw = nullptr;
    const int flags = mode == OpenMode::Read    ? SQLITE_OPEN_READONLY
                      : mode == OpenMode::Write ? SQLITE_OPEN_READWRITE
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
      return Error{"cannot open " + file + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory")};
    }
    // Another writer (a backup, a second process) holds the lock at most this long before the
    // call fails: a sync then answers 503 and the device tries again later.
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    auto conn = std::unique_ptr<Connection>(new Connection(std::move(db)));
    if (mode == OpenMode::Read) return conn;
    // FULL: a sync is on disk before its answer leaves, so a power cut cannot undo what a device
    // has already settled.
    if (auto s = conn->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                            "PRAGMA foreign_keys=ON;");
        !s) {
      return Error{s.error()};
    }
    return conn;
  }

  Status exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errmsg(db_.get());
      sqlite3_free(message);
      return Error{"sqlite: " + text};
    }
    return okStatus();
  }

  Result<Statement> prepare(const char* sql) {
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
          SQLITE_OK) {
        return Error{std::string("sqlite: ") + sqlite3_errmsg(db_.get())};
      }
      found = cache_.emplace(sql, StmtPtr(s)).first;
    }
    return Statement(found->second.get());
  }

  std::int64_t changes() { return sqlite3_changes64(db_.get()); }

  Error lastError() { return Error{std::string("sqlite: ") + sqlite3_errmsg(db_.get())}; }

 private:
  explicit Connection(Db db) : db_(std::move(db)) {}
  std::unordered_map<const char*, StmtPtr> cache_;  // keyed by the literal's address
  Db db_;  // declared last: statements are finalised before the database closes
};

std::string nowText() { return utcDayKey(std::chrono::system_clock::now()); }

// Rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) {}
  Status begin() {
    auto s = c_.exec("BEGIN IMMEDIATE");
    open_ = s.ok();
    return s;
  }
  Status commit() {
    auto s = c_.exec("COMMIT");
    if (s) open_ = false;
    return s;
  }
  ~Transaction() {
    if (open_) (void)c_.exec("ROLLBACK");
  }

 private:
  Connection& c_;
  bool open_ = false;
};

constexpr const char* kSelectPlayer =
    "SELECT gems, inv, seasons, daily_last, daily_step, daily_total FROM players WHERE id = ?";

Result<std::optional<PlayerState>> readPlayer(Connection& c, std::string_view id) {
  auto st = c.prepare(kSelectPlayer);
  if (!st) return Error{st.error()};
  st->bind(id);
  const int rc = st->step();
  if (rc == SQLITE_DONE) return std::optional<PlayerState>();
  if (rc != SQLITE_ROW) return c.lastError();
  PlayerState p;
  p.gems = st->integer(0);
  auto inv = invFromText(st->text(1));
  auto seasons = seasonsFromText(st->text(2));
  if (!inv) return Error{inv.error()};
  if (!seasons) return Error{seasons.error()};
  p.inv = std::move(inv.value());
  p.seasons = std::move(seasons.value());
  p.daily = Daily{st->text(3), st->integer(4), st->integer(5)};
  return std::optional(std::move(p));
}

Status runDone(Connection& c, Statement& st) {
  return st.step() == SQLITE_DONE ? okStatus() : Status(c.lastError());
}

// The shown runs of a game's day and look in board order: its first `limit` (none when 0), and
// the player's own with its rank when `player` has one shown.
Result<DailyBoard> readBoard(Connection& c, std::string_view game, std::string_view day,
                             std::string_view look, std::string_view player, std::size_t limit) {
  DailyBoard board;
  {
    auto st = c.prepare(
        "SELECT count(*) FROM daily_runs WHERE game = ? AND day = ? AND look = ? AND hidden = 0");
    if (!st) return Error{st.error()};
    st->bind(game).bind(day).bind(look);
    if (st->step() != SQLITE_ROW) return c.lastError();
    board.played = st->integer(0);
  }
  if (limit > 0) {
    auto st = c.prepare(
        "SELECT r.player, p.name, r.score, r.won, r.stars, r.bombs, r.rainbows FROM daily_runs r "
        "JOIN players p ON p.id = r.player WHERE r.game = ? AND r.day = ? AND r.look = ? AND "
        "r.hidden = 0 ORDER BY r.won DESC, r.score DESC, r.ord, r.player LIMIT ?");
    if (!st) return Error{st.error()};
    st->bind(game).bind(day).bind(look).bind(std::int64_t(limit));
    for (int rc; (rc = st->step()) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) return c.lastError();
      board.top.push_back({std::int64_t(board.top.size()) + 1, st->text(1),
                           DailyScore{int(st->integer(2)), st->integer(3) == 1,
                                      int(st->integer(4)), int(st->integer(5)),
                                      int(st->integer(6)), 0},
                           st->text(0)});
    }
  }
  if (!player.empty()) {
    auto st = c.prepare(
        "SELECT p.name, r.score, r.won, r.stars, r.bombs, r.rainbows, (SELECT count(*) FROM "
        "daily_runs o WHERE o.game = r.game AND o.day = r.day AND o.look = r.look AND o.hidden = "
        "0 AND (o.won > r.won OR (o.won = r.won AND o.score > r.score) OR (o.won = r.won AND "
        "o.score = r.score AND (o.ord < r.ord OR (o.ord = r.ord AND o.player < r.player))))) "
        "FROM daily_runs r JOIN players p ON p.id = r.player WHERE r.game = ? AND r.day = ? AND "
        "r.look = ? AND r.player = ? AND r.hidden = 0");
    if (!st) return Error{st.error()};
    st->bind(game).bind(day).bind(look).bind(player);
    const int rc = st->step();
    if (rc == SQLITE_ROW) {
      board.me = DailyEntry{st->integer(6) + 1, st->text(0),
                            DailyScore{int(st->integer(1)), st->integer(2) == 1,
                                       int(st->integer(3)), int(st->integer(4)),
                                       int(st->integer(5)), 0},
                            std::string(player)};
    } else if (rc != SQLITE_DONE) {
      return c.lastError();
    }
  }
  return board;
}

class SqliteStore final : public Store {
 public:
  SqliteStore(std::string file, OpenMode mode)
      : file_(std::move(file)),
        pool_([f = file_, mode] { return Connection::open(f, mode); }, 16) {}

  Status checkVersion() {
    auto c = pool_.take();
    if (!c) return Error{c.error()};
    auto st = (*c)->prepare("PRAGMA user_version");
    if (!st) return Error{st.error()};
    if (st->step() != SQLITE_ROW) return (*c)->lastError();
    const auto version = st->integer(0);
    const auto mine = static_cast<long long>(schemaMigrations().size());
    if (version != mine) return Error{schemaMismatch("the database " + file_, version, mine)};
    return okStatus();
  }

  Status migrate() {
    auto c = pool_.take();
    if (!c) return Error{c.error()};
    Transaction tx(**c);
    if (auto s = tx.begin(); !s) return s;
    auto st = (*c)->prepare("PRAGMA user_version");
    if (!st) return Error{st.error()};
    if (st->step() != SQLITE_ROW) return (*c)->lastError();
    const auto version = st->integer(0);
    const auto& all = schemaMigrations();
    if (version > std::int64_t(all.size())) {
      return Error{schemaMismatch("the database " + file_, version, std::int64_t(all.size()))};
    }
    for (auto v = version; v < std::int64_t(all.size()); ++v) {
      if (auto s = (*c)->exec(std::string(all[v]).c_str()); !s) return s;
    }
    // A pragma takes no parameters; the number comes from this program, not from outside.
    const auto set = "PRAGMA user_version = " + std::to_string(all.size());
    if (auto s = (*c)->exec(set.c_str()); !s) return s;
    return tx.commit();
  }

  Result<SyncOutcome> sync(const SyncRequest& r) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto& c = **lease;
    Transaction tx(c);
    if (auto s = tx.begin(); !s) return Error{s.error()};
    auto found = readPlayer(c, r.player);
    if (!found) return Error{found.error()};
    bool created = false;
    if (!*found) {
      if (r.join || !isMadeId(r.player)) return SyncOutcome{false, {}};
      auto erased = isErased(c, r.player);
      if (!erased) return Error{erased.error()};
      if (*erased) return SyncOutcome{false, {}};
      if (!r.mayCreate) return SyncOutcome{.known = true, .refusedNew = true};
      if (auto s = insertPlayer(c, r.player); !s) return Error{s.error()};
      found.value() = PlayerState{};
      created = true;
    }
    PlayerState player = std::move(**found);

    std::optional<DeviceMark> mark;
    {
      auto st = c.prepare("SELECT seq, applied FROM devices WHERE player = ? AND device = ?");
      if (!st) return Error{st.error()};
      st->bind(r.player).bind(r.device);
      const int rc = st->step();
      if (rc == SQLITE_ROW)
        mark = DeviceMark{st->integer(0), st->integer(1)};
      else if (rc != SQLITE_DONE)
        return c.lastError();
    }
    const auto markBefore = mark;
    const auto playerBefore = player;
    const auto seqCase = applySync(player, mark, r);
    if (mark != markBefore) {
      auto st = c.prepare(
          "INSERT INTO devices (player, device, seq, applied) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (player, device) DO UPDATE SET seq = excluded.seq, applied = "
          "excluded.applied");
      if (!st) return Error{st.error()};
      st->bind(r.player).bind(r.device).bind(mark->seq).bind(mark->applied);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
    }
    if (player != playerBefore) {
      auto up = c.prepare(
          "UPDATE players SET gems = ?, inv = ?, seasons = ?, daily_last = ?, daily_step = ?, "
          "daily_total = ? WHERE id = ?");
      if (!up) return Error{up.error()};
      up->bind(player.gems)
          .bind(invToJson(player.inv).dump())
          .bind(seasonsToJson(player.seasons).dump())
          .bind(player.daily.last)
          .bind(player.daily.step)
          .bind(player.daily.total)
          .bind(r.player);
      if (auto s = runDone(c, *up); !s) return Error{s.error()};
    }
    if (auto s = tx.commit(); !s) return Error{s.error()};
    return SyncOutcome{.known = true,
                       .player = player,
                       .seqCase = seqCase,
                       .gemsChange = player.gems - playerBefore.gems,
                       .created = created,
                       .seq = mark ? mark->seq : 0,
                       .stale = seqCase == SeqCase::Stale};
  }

  Result<bool> addPlayer(std::string_view id) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto erased = isErased(**lease, id);
    if (!erased) return Error{erased.error()};
    if (*erased) return false;
    auto st = (*lease)->prepare(
        "INSERT INTO players (id, created) VALUES (?, ?) ON CONFLICT (id) DO NOTHING");
    if (!st) return Error{st.error()};
    st->bind(id).bind(nowText());
    if (auto s = runDone(**lease, *st); !s) return Error{s.error()};
    return (*lease)->changes() == 1;
  }

  Result<std::optional<PlayerState>> player(std::string_view id) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    return readPlayer(**lease, id);
  }

  Result<std::optional<PlayerRecord>> exportPlayer(std::string_view id) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto& c = **lease;
    // One read transaction, so the player and the devices are seen at the same moment.
    if (auto s = c.exec("BEGIN"); !s) return Error{s.error()};
    auto out = readRecord(c, id);
    (void)c.exec("COMMIT");
    return out;
  }

  Result<bool> deletePlayer(std::string_view id) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto& c = **lease;
    Transaction tx(c);
    if (auto s = tx.begin(); !s) return Error{s.error()};
    auto found = readPlayer(c, id);
    if (!found) return Error{found.error()};
    if (!*found) return false;
    for (const char* sql : {"DELETE FROM devices WHERE player = ?",
                            "DELETE FROM daily_runs WHERE player = ?",
                            "DELETE FROM players WHERE id = ?"}) {
      auto st = c.prepare(sql);
      if (!st) return Error{st.error()};
      st->bind(id);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
    }
    auto st = c.prepare(
        "INSERT INTO erased_players (id_hash, erased) VALUES (?, ?) ON CONFLICT (id_hash) DO NOTHING");
    if (!st) return Error{st.error()};
    st->bind(erasedIdHash(id)).bind(nowText());
    if (auto s = runDone(c, *st); !s) return Error{s.error()};
    if (auto s = tx.commit(); !s) return Error{s.error()};
    return true;
  }

  Status countHello(std::string_view day, const Hello& h) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto st = (*lease)->prepare(
        "INSERT INTO hellos (day, game, platform, fresh, count) VALUES (?, ?, ?, ?, 1) "
        "ON CONFLICT (day, game, platform, fresh) DO UPDATE SET count = hellos.count + 1");
    if (!st) return Error{st.error()};
    st->bind(day).bind(h.game).bind(h.platform).bind(std::int64_t(h.isNew ? 1 : 0));
    return runDone(**lease, *st);
  }

  Result<std::vector<HelloRow>> hellos(std::string_view fromDay) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto st = (*lease)->prepare(
        "SELECT day, game, platform, fresh, count FROM hellos WHERE day >= ? "
        "ORDER BY day, game, platform, fresh");
    if (!st) return Error{st.error()};
    st->bind(fromDay);
    std::vector<HelloRow> rows;
    for (int rc; (rc = st->step()) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) return (*lease)->lastError();
      rows.push_back({st->text(0), st->text(1), st->text(2), st->integer(3) == 1, st->integer(4)});
    }
    return rows;
  }

  Status ping() override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto st = (*lease)->prepare("SELECT count(*) FROM sqlite_master");
    if (!st) return Error{st.error()};
    return st->step() == SQLITE_ROW ? okStatus() : Status((*lease)->lastError());
  }

  Result<DailySubmitOutcome> submitDailyRun(const DailyRunRecord& run,
                                            const std::optional<std::string>& name) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto& c = **lease;
    Transaction tx(c);
    if (auto s = tx.begin(); !s) return Error{s.error()};
    auto found = readPlayer(c, run.player);
    if (!found) return Error{found.error()};
    bool created = false;
    if (!*found) {
      if (!isMadeId(run.player)) return DailySubmitOutcome{false};
      // A player erased on request stays unknown, as for a sync.
      auto erased = isErased(c, run.player);
      if (!erased) return Error{erased.error()};
      if (*erased) return DailySubmitOutcome{false};
      if (!run.mayCreate) return DailySubmitOutcome{.known = true, .refusedNew = true};
      if (auto s = insertPlayer(c, run.player); !s) return Error{s.error()};
      created = true;
    }
    if (name) {
      auto st = c.prepare("UPDATE players SET name = ? WHERE id = ?");
      if (!st) return Error{st.error()};
      st->bind(*name).bind(run.player);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
    }
    DailySubmitOutcome outcome;
    outcome.created = created;
    {
      auto kept = c.prepare(
          "SELECT won, score, ord FROM daily_runs WHERE game = ? AND day = ? AND look = ? AND "
          "player = ?");
      if (!kept) return Error{kept.error()};
      kept->bind(run.game).bind(run.day).bind(run.look).bind(run.player);
      const int rc = kept->step();
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return c.lastError();
      const RankedRun candidate{run.score.won, run.score.score, run.order};
      outcome.kept = rc == SQLITE_DONE ||
                     isBetterRun(candidate, {kept->integer(0) == 1, int(kept->integer(1)),
                                             kept->integer(2)});
    }
    if (outcome.kept) {
      auto st = c.prepare(
          "INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, rainbows, "
          "shots, ord) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (game, day, look, "
          "player) DO UPDATE SET score = excluded.score, won = excluded.won, stars = "
          "excluded.stars, bombs = excluded.bombs, rainbows = excluded.rainbows, shots = "
          "excluded.shots, ord = excluded.ord");
      if (!st) return Error{st.error()};
      st->bind(run.game).bind(run.day).bind(run.look).bind(run.player)
          .bind(std::int64_t(run.score.score)).bind(std::int64_t(run.score.won ? 1 : 0))
          .bind(std::int64_t(run.score.stars)).bind(std::int64_t(run.score.bombs))
          .bind(std::int64_t(run.score.rainbows)).bind(run.shots).bind(run.order);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
    }
    auto board = readBoard(c, run.game, run.day, run.look, run.player, 0);
    if (!board) return Error{board.error()};
    if (board->me) outcome.entry = *board->me;
    outcome.played = board->played;
    if (auto s = tx.commit(); !s) return Error{s.error()};
    return outcome;
  }

  Result<DailyBoard> dailyBoard(std::string_view game, std::string_view day,
                                std::string_view look, std::string_view player,
                                std::size_t limit) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    return readBoard(**lease, game, day, look, player, limit);
  }

  Result<bool> setDisplayName(std::string_view player, std::string_view name) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto st = (*lease)->prepare("UPDATE players SET name = ? WHERE id = ?");
    if (!st) return Error{st.error()};
    st->bind(name).bind(player);
    if (auto s = runDone(**lease, *st); !s) return Error{s.error()};
    return (*lease)->changes() == 1;
  }

  Result<std::int64_t> hideDailyRuns(std::string_view day, std::string_view player) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto st = (*lease)->prepare("UPDATE daily_runs SET hidden = 1 WHERE day = ? AND player = ?");
    if (!st) return Error{st.error()};
    st->bind(day).bind(player);
    if (auto s = runDone(**lease, *st); !s) return Error{s.error()};
    return (*lease)->changes();
  }

  Result<std::vector<StoredDailyRun>> dailyRuns(std::string_view day) override {
    auto lease = pool_.take();
    if (!lease) return Error{lease.error()};
    auto st = (*lease)->prepare(
        "SELECT game, player, day, look, score, won, stars, bombs, rainbows, shots FROM "
        "daily_runs WHERE ? = '' OR day = ? ORDER BY day, game, look, player");
    if (!st) return Error{st.error()};
    st->bind(day).bind(day);
    std::vector<StoredDailyRun> runs;
    for (int rc; (rc = st->step()) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) return (*lease)->lastError();
      runs.push_back({st->text(0), st->text(1), st->text(2), st->text(3),
                      DailyScore{int(st->integer(4)), st->integer(5) == 1, int(st->integer(6)),
                                 int(st->integer(7)), int(st->integer(8)), 0},
                      st->text(9)});
    }
    return runs;
  }

 private:
  Result<bool> isErased(Connection& c, std::string_view id) {
    auto st = c.prepare("SELECT 1 FROM erased_players WHERE id_hash = ?");
    if (!st) return Error{st.error()};
    st->bind(erasedIdHash(id));
    const int rc = st->step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return c.lastError();
  }

  Result<std::optional<PlayerRecord>> readRecord(Connection& c, std::string_view id) {
    auto found = readPlayer(c, id);
    if (!found) return Error{found.error()};
    if (!*found) return std::optional<PlayerRecord>();
    PlayerRecord record;
    record.state = std::move(**found);
    {
      auto st = c.prepare("SELECT created FROM players WHERE id = ?");
      if (!st) return Error{st.error()};
      st->bind(id);
      if (st->step() == SQLITE_ROW) record.created = st->text(0);
    }
    auto st = c.prepare("SELECT device, seq, applied FROM devices WHERE player = ? ORDER BY device");
    if (!st) return Error{st.error()};
    st->bind(id);
    for (int rc; (rc = st->step()) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) return c.lastError();
      record.devices.push_back({st->text(0), DeviceMark{st->integer(1), st->integer(2)}});
    }
    if (auto s = readNameAndRuns(c, id, record); !s) return Error{s.error()};
    return std::optional(std::move(record));
  }

  // The display name and every daily run, hidden ones included, for an access request.
  Status readNameAndRuns(Connection& c, std::string_view id, PlayerRecord& record) {
    {
      auto st = c.prepare("SELECT name FROM players WHERE id = ?");
      if (!st) return Error{st.error()};
      st->bind(id);
      if (st->step() == SQLITE_ROW) record.name = st->text(0);
    }
    auto st = c.prepare(
        "SELECT game, day, look, score, won, stars, bombs, rainbows, shots, ord, hidden FROM "
        "daily_runs WHERE player = ? ORDER BY day, game, look");
    if (!st) return Error{st.error()};
    st->bind(id);
    for (int rc; (rc = st->step()) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) return c.lastError();
      record.dailyRuns.push_back(
          {st->text(0), st->text(1), st->text(2),
           DailyScore{int(st->integer(3)), st->integer(4) == 1, int(st->integer(5)),
                      int(st->integer(6)), int(st->integer(7)), 0},
           st->text(8), st->integer(9), st->integer(10) != 0});
    }
    return okStatus();
  }

  Status insertPlayer(Connection& c, std::string_view id) {
    auto st = c.prepare("INSERT INTO players (id, created) VALUES (?, ?)");
    if (!st) return Error{st.error()};
    st->bind(id).bind(nowText());
    return runDone(c, *st);
  }

  std::string file_;
  Pool<Connection> pool_;
};

}  // namespace

Result<std::unique_ptr<Store>> openSqliteStore(const std::string& file, OpenMode mode) {
  auto store = std::make_unique<SqliteStore>(file, mode);
  if (auto s = mode == OpenMode::Serve ? store->migrate() : store->checkVersion(); !s) {
    return Error{s.error()};
  }
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace zaqora
