// The embedded store: one SQLite file in WAL mode. Every write goes through one writer that
// commits whatever is waiting together (group commit), each write in a savepoint of its own;
// reads use connections of their own, each in a snapshot, so they never wait for a write.
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/dates.h"
#include "core/ids.h"
#include "store/daily_counts.h"
#include "store/group_commit.h"
#include "store/pool.h"
#include "store/schema.h"
#include "store/store.h"

namespace zaqora {
namespace {

struct DbCloser {
  // close_v2 accepts a null handle. If statements are still open on the connection, it puts off
  // the real close until the last of them is finalised.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinaliser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinaliser>;

// One use of a statement that the Connection's cache owns. It resets the statement on the way in
// and on the way out, and finalises nothing. Two live Statements for the same cached SQL would
// share one cursor and one set of values, so let the first go out of scope before preparing the
// same literal again.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* s) : s_(s) {
    // A cached statement may come back with the last caller's values. Reset alone keeps them, so
    // they are cleared as well: a parameter that is not bound this time then reads as NULL and not
    // as an old value.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  // The moved-from object gets a null pointer, so its destructor does not reset the statement
  // under the new holder. index_ moves along, so binding goes on where it stopped.
  Statement(Statement&& o) noexcept : s_(std::exchange(o.s_, nullptr)), index_(o.index_) {}
  Statement& operator=(Statement&&) = delete;
  ~Statement() {
    // A statement left standing on a row keeps its read open. Resetting here ends that read as
    // soon as the scope closes, which is why many queries below sit in a block of their own.
    if (s_) sqlite3_reset(s_);
  }
  // Values go in by position: index_ starts at 0 and SQLite counts parameters from 1, so the first
  // call fills the first question mark. A chain of calls must follow the order of the marks in the
  // SQL. SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as nowText() may be
  // passed.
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
    // The text is fetched before its length, as sqlite3_column_bytes then measures that same text.
    // Using the length keeps any zero bytes inside the value. NULL comes back as an empty string,
    // so callers cannot tell the two apart.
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
    // NOMUTEX drops SQLite's own lock around the connection, so two threads must not use one
    // Connection at the same time. The pools lend it to one user at a time and the writer has its
    // own.
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the result is checked, because a failed open usually still returns a handle
    // that has to be closed.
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

  // Runs the statements of the text in order, stops at the first that fails, and drops any rows
  // they give. The message comes from SQLite's allocator, so it is copied into `text` before it is
  // freed; when there is none, the connection's last error stands in.
  Status exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errmsg(db_.get());
      sqlite3_free(message);
      return Error{"sqlite: " + text};
    }
    return okStatus();
  }

  // Compiles a text on its first use and hands out the same statement afterwards. The cache
  // compares the pointer and not the characters, so `sql` must be a string literal or something
  // else that stays at its address for the connection's life. A buffer that is reused would find
  // the statement of its earlier text. SQL built at run time goes through exec, as in migrate.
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

  // Rows touched by the latest INSERT, UPDATE or DELETE on this connection. Read it straight after
  // that statement: a SELECT leaves it alone, but another write replaces it.
  std::int64_t changes() { return sqlite3_changes64(db_.get()); }
  // SQLite turns autocommit off between BEGIN and the end of the transaction. Asking it, and not a
  // flag kept here, also covers errors on which SQLite rolls back by itself.
  bool inTransaction() { return sqlite3_get_autocommit(db_.get()) == 0; }

  // Call it right after the failing call, before anything else on the connection can replace the
  // message.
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
    // IMMEDIATE takes the write lock now. A plain BEGIN would start as a reader, and its first
    // write could then fail because another connection had written since.
    auto s = c_.exec("BEGIN IMMEDIATE");
    open_ = s.ok();
    return s;
  }
  Status commit() {
    auto s = c_.exec("COMMIT");
    // A COMMIT that fails, on a busy database for example, can leave the transaction open. open_
    // then stays true and the destructor rolls it back.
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

// Three outcomes: an Error when the database or the stored text cannot be read, an empty optional
// when there is no such player, and otherwise the state. Callers test the Result first and the
// optional second.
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
  // Text that does not parse is an error and not an empty inventory or season list. Otherwise the
  // next sync would write the empty value over what is stored.
  if (!inv) return Error{inv.error()};
  if (!seasons) return Error{seasons.error()};
  p.inv = std::move(inv.value());
  p.seasons = std::move(seasons.value());
  p.daily = Daily{st->text(3), st->integer(4), st->integer(5)};
  return std::optional(std::move(p));
}

// For statements that give no rows: SQLITE_DONE is the one good answer, and anything else is
// reported with the connection's last error.
Status runDone(Connection& c, Statement& st) {
  return st.step() == SQLITE_DONE ? okStatus() : Status(c.lastError());
}

// 1 + the shown runs of the board above (won, score), from the kept counts.
Result<std::int64_t> rankOf(Connection& c, std::string_view game, std::string_view day,
                            std::string_view look, bool won, std::int64_t score) {
  // A win stands above any loss, whatever the scores. For a lost run of 700, with 3 wins on the
  // board and 2 losses above 700, the sums are 3 and 2 and the rank is 6. For a won run the first
  // sum is 0, since no `won` is above 1. Equal runs share a rank, because the comparisons are
  // strict. sum() over no rows is NULL, hence the coalesce.
  auto st = c.prepare(
      "SELECT (SELECT coalesce(sum(runs), 0) FROM daily_counts WHERE game = ? AND day = ? AND "
      "look = ? AND won > ?) + (SELECT coalesce(sum(runs), 0) FROM daily_counts WHERE game = ? "
      "AND day = ? AND look = ? AND won = ? AND score > ?)");
  if (!st) return Error{st.error()};
  const std::int64_t w = won ? 1 : 0;
  st->bind(game).bind(day).bind(look).bind(w).bind(game).bind(day).bind(look).bind(w).bind(score);
  if (st->step() != SQLITE_ROW) return c.lastError();
  return st->integer(0) + 1;
}

// The shown runs of a game's day and look in board order: its first `limit` (none when 0), and
// the player's own with its rank when `player` has one shown. Nothing here reads more than the
// rows it answers with and the board's distinct (won, score) keys above the player.
Result<DailyBoard> readBoard(Connection& c, std::string_view game, std::string_view day,
                             std::string_view look, std::string_view player, std::size_t limit) {
  DailyBoard board;
  {
    auto st = c.prepare("SELECT runs FROM daily_boards WHERE game = ? AND day = ? AND look = ?");
    if (!st) return Error{st.error()};
    st->bind(game).bind(day).bind(look);
    // No row is a normal answer: applyCounts removes a board's row once its count falls to 0.
    // `played` then keeps its starting value.
    const int rc = st->step();
    if (rc == SQLITE_ROW)
      board.played = st->integer(0);
    else if (rc != SQLITE_DONE)
      return c.lastError();
  }
  if (limit > 0) {
    // The order is the one rankOf counts by, wins first and then the higher score. `ord` and then
    // the player id settle ties, so equal runs are listed the same way each time. kFirstRunOfKey
    // sorts ties the same way, and the two have to stay in step.
    auto st = c.prepare(
        "SELECT r.player, p.name, r.score, r.won, r.stars, r.bombs, r.rainbows FROM daily_runs r "
        "JOIN players p ON p.id = r.player WHERE r.game = ? AND r.day = ? AND r.look = ? AND "
        "r.hidden = 0 ORDER BY r.won DESC, r.score DESC, r.ord, r.player LIMIT ?");
    if (!st) return Error{st.error()};
    st->bind(game).bind(day).bind(look).bind(std::int64_t(limit));
    for (int rc; (rc = st->step()) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) return c.lastError();
      board.top.push_back({0, st->text(1),
                           DailyScore{int(st->integer(2)), st->integer(3) == 1,
                                      int(st->integer(4)), int(st->integer(5)),
                                      int(st->integer(6)), 0},
                           st->text(0)});
    }
    // The entries were added with rank 0. Their ranks come from their places in the list, which
    // starts at the top of the board.
    rankInOrder(board.top);
  }
  if (!player.empty()) {
    auto st = c.prepare(
        "SELECT p.name, r.score, r.won, r.stars, r.bombs, r.rainbows FROM daily_runs r JOIN "
        "players p ON p.id = r.player WHERE r.game = ? AND r.day = ? AND r.look = ? AND "
        "r.player = ? AND r.hidden = 0");
    if (!st) return Error{st.error()};
    st->bind(game).bind(day).bind(look).bind(player);
    const int rc = st->step();
    // A hidden run is not selected, so its player gets no `me`, just like someone who has not
    // played.
    if (rc == SQLITE_ROW) {
      DailyEntry me{0, st->text(0),
                    DailyScore{int(st->integer(1)), st->integer(2) == 1, int(st->integer(3)),
                               int(st->integer(4)), int(st->integer(5)), 0},
                    std::string(player)};
      // Taken from the counts and not from `top`, since the player may stand far below the first
      // `limit` entries, or `limit` may be 0.
      auto rank = rankOf(c, game, day, look, me.score.won, me.score.score);
      if (!rank) return Error{rank.error()};
      me.rank = *rank;
      board.me = std::move(me);
    } else if (rc != SQLITE_DONE) {
      return c.lastError();
    }
  }
  return board;
}

// One shown run and its player's name, as `runView` reads them: the first listed of one (won,
// score) of a board, a player's own, and the one a share code names.
constexpr const char* kFirstRunOfKey =
    "SELECT r.player, p.name, r.score, r.won, r.stars, r.bombs, r.rainbows, r.shots, r.code, "
    "r.day, r.look, r.game FROM daily_runs r JOIN players p ON p.id = r.player WHERE r.game = ? "
    "AND r.day = ? AND r.look = ? AND r.hidden = 0 AND r.won = ? AND r.score = ? ORDER BY "
    "r.ord, r.player LIMIT 1";
// runView reads these columns by number, 0 for the player to 11 for the game. The three queries
// must therefore keep the same columns in the same order.
constexpr const char* kRunOfPlayer =
    "SELECT r.player, p.name, r.score, r.won, r.stars, r.bombs, r.rainbows, r.shots, r.code, "
    "r.day, r.look, r.game FROM daily_runs r JOIN players p ON p.id = r.player WHERE r.game = ? "
    "AND r.day = ? AND r.look = ? AND r.player = ? AND r.hidden = 0";
constexpr const char* kRunByCode =
    "SELECT r.player, p.name, r.score, r.won, r.stars, r.bombs, r.rainbows, r.shots, r.code, "
    "r.day, r.look, r.game FROM daily_runs r JOIN players p ON p.id = r.player WHERE r.game = ? "
    "AND r.code = ? AND r.hidden = 0";

// Applies a transaction's count changes; the caller holds the write transaction.
Status applyCounts(Connection& c, const std::vector<CountChange>& changes) {
  // Turns the single changes into one list of deltas per (won, score) key and one per whole board.
  // Both tables are updated in the same transaction as the runs, which keeps them equal to what
  // counting the shown runs would give.
  const auto plan = planCounts(changes);
  for (const auto& k : plan.keys) {
    auto up = c.prepare(
        "INSERT INTO daily_counts (game, day, look, won, score, runs) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (game, day, look, won, score) DO UPDATE SET runs = daily_counts.runs + "
        "excluded.runs");
    if (!up) return Error{up.error()};
    up->bind(k.game).bind(k.day).bind(k.look).bind(std::int64_t(k.won ? 1 : 0)).bind(k.score)
        .bind(k.delta);
    if (auto s = runDone(c, *up); !s) return s;
    // A count that falls to 0 loses its row: with runs at 1, a delta of -1 leaves 0 and the row
    // goes. Counting the runs themselves gives no row for an empty key, so a kept zero would make
    // the two lists of dailyCounts differ.
    if (k.delta < 0) {
      auto gone = c.prepare(
          "DELETE FROM daily_counts WHERE game = ? AND day = ? AND look = ? AND won = ? AND "
          "score = ? AND runs <= 0");
      if (!gone) return Error{gone.error()};
      gone->bind(k.game).bind(k.day).bind(k.look).bind(std::int64_t(k.won ? 1 : 0)).bind(k.score);
      if (auto s = runDone(c, *gone); !s) return s;
    }
  }
  for (const auto& b : plan.boards) {
    auto up = c.prepare(
        "INSERT INTO daily_boards (game, day, look, runs) VALUES (?, ?, ?, ?) ON CONFLICT (game, "
        "day, look) DO UPDATE SET runs = daily_boards.runs + excluded.runs");
    if (!up) return Error{up.error()};
    up->bind(b.game).bind(b.day).bind(b.look).bind(b.delta);
    if (auto s = runDone(c, *up); !s) return s;
    // The same for the whole board. dailyDays lists the days it finds in daily_boards, so a row at
    // 0 would show a day that has no shown run.
    if (b.delta < 0) {
      auto gone = c.prepare(
          "DELETE FROM daily_boards WHERE game = ? AND day = ? AND look = ? AND runs <= 0");
      if (!gone) return Error{gone.error()};
      gone->bind(b.game).bind(b.day).bind(b.look);
      if (auto s = runDone(c, *gone); !s) return s;
    }
  }
  return okStatus();
}

// The shown runs of a player on a day (or on every day when `day` is empty), as count changes of
// `delta` each; `hidden` picks the hidden runs instead.
Result<std::vector<CountChange>> runsOf(Connection& c, std::string_view day,
                                        std::string_view player, bool hidden,
                                        std::int64_t delta) {
  auto st = c.prepare(
      "SELECT game, day, look, won, score FROM daily_runs WHERE player = ? AND (? = '' OR day = "
      "?) AND hidden = ?");
  if (!st) return Error{st.error()};
  // `day` is bound twice: once for the test that lets an empty day match every row, and once for
  // the comparison.
  st->bind(player).bind(day).bind(day).bind(std::int64_t(hidden ? 1 : 0));
  // The rows are gathered first and changed later by the caller, so this SELECT is finished before
  // any count or run is written.
  std::vector<CountChange> out;
  for (int rc; (rc = st->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return c.lastError();
    out.push_back({st->text(0), st->text(1), st->text(2), st->integer(3) == 1, st->integer(4),
                   delta});
  }
  return out;
}

// A read transaction: one snapshot for several statements. In WAL mode it never waits for a
// writer and no writer waits for it.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& c) : c_(c) {}
  Status begin() {
    // A plain BEGIN takes no lock and reads nothing yet. The snapshot is fixed by the first SELECT
    // that follows, and later ones see the same moment.
    auto s = c_.exec("BEGIN");
    open_ = s.ok();
    return s;
  }
  ~ReadTransaction() {
    // Nothing was written, so COMMIT just lets the snapshot go. An open one would hold back the
    // log's checkpoint.
    if (open_) (void)c_.exec("COMMIT");
  }

 private:
  Connection& c_;
  bool open_ = false;
};

// Opening works on pool_, reads borrow from readers_, and changes are handed to writer_, mostly
// through write(). Within a write, an Error means the work failed, while a refusal, such as an
// unknown player, is an ordinary value returned before anything has been changed. The work runs
// inside a transaction that the writer owns, so it must not begin or commit one itself.
class SqliteStore final : public Store {
 public:
  SqliteStore(std::string file, OpenMode mode)
      : file_(std::move(file)),
        pool_([f = file_, mode] { return Connection::open(f, mode); }, 16),
        readers_([f = file_, mode] { return Connection::open(f, mode); }, 16),
        writer_([f = file_, mode] { return Connection::open(f, mode); }) {}

  Status checkVersion() {
    auto c = pool_.take();
    if (!c) return Error{c.error()};
    auto st = (*c)->prepare("PRAGMA user_version");
    if (!st) return Error{st.error()};
    if (st->step() != SQLITE_ROW) return (*c)->lastError();
    const auto version = st->integer(0);
    const auto mine = static_cast<long long>(schemaMigrations().size());
    // The version must match exactly. This path changes nothing, so it can neither bring an older
    // database up to date nor work with a newer one.
    if (version != mine) return Error{schemaMismatch("the database " + file_, version, mine)};
    return okStatus();
  }

  Status migrate() {
    auto c = pool_.take();
    if (!c) return Error{c.error()};
    Transaction tx(**c);
    // The write lock is taken before the version is read. A second process opening the same file
    // waits here, then finds the new version and has no step left to run. An error return below
    // rolls back everything done so far.
    if (auto s = tx.begin(); !s) return s;
    std::int64_t version = 0;
    {
      // Reset before the migrations run: a dropped index must have no statement reading.
      auto st = (*c)->prepare("PRAGMA user_version");
      if (!st) return Error{st.error()};
      if (st->step() != SQLITE_ROW) return (*c)->lastError();
      version = st->integer(0);
    }
    const auto& all = schemaMigrations();
    // A database from a newer program is refused and left as it is, since there are no steps back.
    if (version > std::int64_t(all.size())) {
      return Error{schemaMismatch("the database " + file_, version, std::int64_t(all.size()))};
    }
    // The step at index v takes the schema from version v to v + 1. At version 3 of 5, all[3] and
    // all[4] run; a new file starts at 0 and runs them all; at 5 of 5 the loop does nothing.
    for (auto v = version; v < std::int64_t(all.size()); ++v) {
      if (auto s = (*c)->exec(std::string(all[v]).c_str()); !s) return s;
    }
    // Set just when an existing database crosses the version that brings in the counts. A new
    // file, at version 0, has nothing worth a note.
    std::optional<std::int64_t> counted;
    if (version > 0 && version < kDailyCountsVersion &&
        std::int64_t(all.size()) >= kDailyCountsVersion) {
      auto st = (*c)->prepare("SELECT coalesce(sum(runs), 0) FROM daily_boards");
      if (!st) return Error{st.error()};
      if (st->step() != SQLITE_ROW) return (*c)->lastError();
      counted = st->integer(0);
    }
    std::optional<std::int64_t> coded;
    // This part of the upgrade needs random codes, so it is done in code after the SQL steps. It
    // also runs for a new file, where it finds no runs, but a note is kept just for an existing
    // one.
    if (version < kRunCodesVersion && std::int64_t(all.size()) >= kRunCodesVersion) {
      auto filled = giveRunsCodes(**c);
      if (!filled) return Error{filled.error()};
      if (version > 0) coded = *filled;
    }
    // A pragma takes no parameters; the number comes from this program, not from outside.
    const auto set = "PRAGMA user_version = " + std::to_string(all.size());
    // The version is stored in the database itself and belongs to the transaction, so the new
    // number and the new schema are kept or lost together.
    if (auto s = (*c)->exec(set.c_str()); !s) return s;
    if (auto s = tx.commit(); !s) return s;
    // Added after the commit, so that a note does not tell of work that was rolled back.
    if (counted) openingNotes_.push_back(countedNote(*counted));
    if (coded) openingNotes_.push_back(codedNote(*coded));
    return okStatus();
  }

  // Reads the player and the device's mark, lets applySync change both in memory, and writes back
  // what differs. It all happens in one write, so no other sync can come between the read and the
  // update.
  Result<SyncOutcome> sync(const SyncRequest& r) override {
    return write<SyncOutcome>([&](Connection& c) -> Result<SyncOutcome> {
    auto found = readPlayer(c, r.player);
    if (!found) return Error{found.error()};
    bool created = false;
    if (!*found) {
      // An unknown player is created just when the request is not a join and the id passes
      // isMadeId. The other checks follow in order: an erased id is answered as unknown even when
      // creating is not allowed, and refusedNew is kept for ids that could otherwise have been
      // created.
      if (r.join || !isMadeId(r.player)) return SyncOutcome{false, {}};
      auto erased = isErased(c, r.player);
      if (!erased) return Error{erased.error()};
      if (*erased) return SyncOutcome{false, {}};
      if (!r.mayCreate) return SyncOutcome{.known = true, .refusedNew = true};
      if (auto s = insertPlayer(c, r.player); !s) return Error{s.error()};
      // The row has just been inserted with its id and day alone, so the work goes on from a
      // default state. The update below runs if the sync changes anything in it.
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
    // Copies from before the change. They decide which rows need writing, and the one of the
    // player gives the change in gems.
    const auto markBefore = mark;
    const auto playerBefore = player;
    // Changes `player` and `mark` in place. For a device seen for the first time, `mark` goes in
    // empty.
    const auto seqCase = applySync(player, mark, r);
    // An unchanged mark costs no write. The upsert serves both a device's first sync and the later
    // ones.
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
    // gemsChange is the net effect of this sync: from 120 to 95 gems it is -25. For a player
    // created here it counts from the default state.
    return SyncOutcome{.known = true,
                       .player = player,
                       .seqCase = seqCase,
                       .gemsChange = player.gems - playerBefore.gems,
                       .created = created,
                       .seq = mark ? mark->seq : 0,
                       .stale = seqCase == SeqCase::Stale};
    });
  }

  Result<bool> addPlayer(std::string_view id) override {
    return write<bool>([&](Connection& c) -> Result<bool> {
      auto erased = isErased(c, id);
      if (!erased) return Error{erased.error()};
      // An erased id is not brought back. The answer is the same false as for an id that already
      // exists.
      if (*erased) return false;
      auto st = c.prepare(
          "INSERT INTO players (id, created) VALUES (?, ?) ON CONFLICT (id) DO NOTHING");
      if (!st) return Error{st.error()};
      st->bind(id).bind(nowText());
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
      // ON CONFLICT DO NOTHING ends well without inserting, so the number of changed rows tells a
      // new player (1) from a known one (0).
      return c.changes() == 1;
    });
  }

  Result<std::optional<PlayerState>> player(std::string_view id) override {
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    return readPlayer(**lease, id);
  }

  Result<std::optional<PlayerRecord>> exportPlayer(std::string_view id) override {
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    auto& c = **lease;
    // One read transaction, so the player and the devices are seen at the same moment.
    if (auto s = c.exec("BEGIN"); !s) return Error{s.error()};
    auto out = readRecord(c, id);
    (void)c.exec("COMMIT");
    return out;
  }

  Result<bool> deletePlayer(std::string_view id) override {
    return write<bool>([&](Connection& c) -> Result<bool> {
    auto found = readPlayer(c, id);
    if (!found) return Error{found.error()};
    if (!*found) return false;
    // The shown runs are read and taken off the counts while their rows still exist; after the
    // deletes below there would be nothing left to count. Hidden runs were not in the counts, so
    // they are left out.
    auto shown = runsOf(c, "", id, false, -1);
    if (!shown) return Error{shown.error()};
    if (auto s = applyCounts(c, *shown); !s) return Error{s.error()};
    // The rows that name the player go before the player's own row.
    for (const char* sql : {"DELETE FROM devices WHERE player = ?",
                            "DELETE FROM daily_runs WHERE player = ?",
                            "DELETE FROM players WHERE id = ?"}) {
      auto st = c.prepare(sql);
      if (!st) return Error{st.error()};
      st->bind(id);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
    }
    // Remembers the erasure by a hash, so the id itself is not kept. isErased looks for the same
    // hash when a sync, a run or addPlayer brings the id again.
    auto st = c.prepare(
        "INSERT INTO erased_players (id_hash, erased) VALUES (?, ?) ON CONFLICT (id_hash) DO NOTHING");
    if (!st) return Error{st.error()};
    st->bind(erasedIdHash(id)).bind(nowText());
    if (auto s = runDone(c, *st); !s) return Error{s.error()};
    return true;
    });
  }

  Status countHello(std::string_view day, const Hello& h) override {
    return writer_.run([&](Connection& c) -> Status {
      // The first hello of a (day, game, platform, fresh) group inserts a 1 and later ones add 1
      // in place. The adding is done by SQLite, so no earlier read is needed.
      auto st = c.prepare(
          "INSERT INTO hellos (day, game, platform, fresh, count) VALUES (?, ?, ?, ?, 1) "
          "ON CONFLICT (day, game, platform, fresh) DO UPDATE SET count = hellos.count + 1");
      if (!st) return Error{st.error()};
      st->bind(day).bind(h.game).bind(h.platform).bind(std::int64_t(h.isNew ? 1 : 0));
      return runDone(c, *st);
    });
  }

  Result<std::vector<HelloRow>> hellos(std::string_view fromDay) override {
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    // Days are compared as text, so this relies on day keys whose text order is their time order.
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
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    // Reading sqlite_master makes SQLite go to the file. A bare SELECT 1 would succeed without
    // touching it.
    auto st = (*lease)->prepare("SELECT count(*) FROM sqlite_master");
    if (!st) return Error{st.error()};
    return st->step() == SQLITE_ROW ? okStatus() : Status((*lease)->lastError());
  }

  // Stores the run in one write and then reads the player's standing in a separate snapshot, so
  // runs committed in between can count in the rank and in `played`. A run that does not beat the
  // kept one leaves daily_runs alone, yet a given name is still stored, and the entry in the
  // answer is the kept run.
  Result<DailySubmitOutcome> submitDailyRun(const DailyRunRecord& run,
                                            const std::optional<std::string>& name) override {
    auto written = write<DailySubmitOutcome>([&](Connection& c) -> Result<DailySubmitOutcome> {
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
    // No value means the name stays as it is. The update finds its row even for a new player, who
    // was inserted just above in the same transaction.
    if (name) {
      auto st = c.prepare("UPDATE players SET name = ? WHERE id = ?");
      if (!st) return Error{st.error()};
      st->bind(*name).bind(run.player);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
    }
    DailySubmitOutcome outcome;
    outcome.created = created;
    std::vector<CountChange> changes;
    {
      auto kept = c.prepare(
          "SELECT won, score, ord, hidden FROM daily_runs WHERE game = ? AND day = ? AND look = ? "
          "AND player = ?");
      if (!kept) return Error{kept.error()};
      kept->bind(run.game).bind(run.day).bind(run.look).bind(run.player);
      const int rc = kept->step();
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return c.lastError();
      const RankedRun candidate{run.score.won, run.score.score, run.order};
      if (rc == SQLITE_DONE) {
        // The player's first run on this board: one more run at its (won, score) key.
        outcome.kept = true;
        changes.push_back({run.game, run.day, run.look, run.score.won, run.score.score, 1});
      } else {
        const RankedRun before{kept->integer(0) == 1, int(kept->integer(1)), kept->integer(2)};
        // The new run replaces the old one just when it is the better of the two, so there is at
        // most one row for each player and board.
        outcome.kept = isBetterRun(candidate, before);
        // A hidden run stays hidden when bettered, and counts for nothing either way.
        if (outcome.kept && kept->integer(3) == 0) {
          // Bettering a score of 300 with 450 takes 1 from the key of 300 and adds 1 to that of
          // 450. For the whole board the two add up to 0, as the number of players has not
          // changed.
          changes.push_back({run.game, run.day, run.look, before.won, before.score, -1});
          changes.push_back({run.game, run.day, run.look, run.score.won, run.score.score, 1});
        }
      }
    }
    if (outcome.kept) {
      // A run bettered keeps the code it was shared by; only a first run takes the fresh one.
      auto code = freeCode(c, run.game);
      if (!code) return Error{code.error()};
      auto st = c.prepare(
          "INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, rainbows, "
          "shots, ord, code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (game, day, "
          "look, player) DO UPDATE SET score = excluded.score, won = excluded.won, stars = "
          "excluded.stars, bombs = excluded.bombs, rainbows = excluded.rainbows, shots = "
          "excluded.shots, ord = excluded.ord, code = coalesce(daily_runs.code, excluded.code)");
      if (!st) return Error{st.error()};
      st->bind(run.game).bind(run.day).bind(run.look).bind(run.player)
          .bind(std::int64_t(run.score.score)).bind(std::int64_t(run.score.won ? 1 : 0))
          .bind(std::int64_t(run.score.stars)).bind(std::int64_t(run.score.bombs))
          .bind(std::int64_t(run.score.rainbows)).bind(run.shots).bind(run.order).bind(*code);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
      if (auto s = applyCounts(c, changes); !s) return Error{s.error()};
    }
    {
      // Read back and not taken from the fresh code, because the row may have kept an older one,
      // or may not have been written at all. The same transaction sees its own insert.
      auto st = c.prepare(
          "SELECT code FROM daily_runs WHERE game = ? AND day = ? AND look = ? AND player = ?");
      if (!st) return Error{st.error()};
      st->bind(run.game).bind(run.day).bind(run.look).bind(run.player);
      if (st->step() != SQLITE_ROW) return c.lastError();
      outcome.code = st->text(0);
    }
    return outcome;
    });
    if (!written) return written;
    auto outcome = std::move(written.value());
    // Nothing was stored for an unknown or refused player, so there is no standing to look up.
    if (!outcome.known || outcome.refusedNew) return outcome;
    // The rank is read after the commit, in a snapshot of its own, so no writer waits for it.
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    auto& c = **lease;
    ReadTransaction read(c);
    if (auto s = read.begin(); !s) return Error{s.error()};
    // With a limit of 0 the list is skipped, and just the number of runs and the player's own
    // entry are read.
    auto board = readBoard(c, run.game, run.day, run.look, run.player, 0);
    if (!board) return Error{board.error()};
    // A hidden run has no place on the board, so `entry` then stays as it was.
    if (board->me) outcome.entry = *board->me;
    outcome.played = board->played;
    return outcome;
  }

  Result<DailyBoard> dailyBoard(std::string_view game, std::string_view day,
                                std::string_view look, std::string_view player,
                                std::size_t limit) override {
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    ReadTransaction read(**lease);
    if (auto s = read.begin(); !s) return Error{s.error()};
    return readBoard(**lease, game, day, look, player, limit);
  }

  Result<bool> setDisplayName(std::string_view player, std::string_view name) override {
    return write<bool>([&](Connection& c) -> Result<bool> {
      auto st = c.prepare("UPDATE players SET name = ? WHERE id = ?");
      if (!st) return Error{st.error()};
      st->bind(name).bind(player);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
      // SQLite counts the rows matched, even when the new name equals the old one. The answer is
      // thus whether the player exists.
      return c.changes() == 1;
    });
  }

  Result<std::int64_t> hideDailyRuns(std::string_view day, std::string_view player) override {
    return setHidden(day, player, true);
  }

  Result<std::int64_t> showDailyRuns(std::string_view day, std::string_view player) override {
    return setHidden(day, player, false);
  }

  Result<DailyCounts> dailyCounts(std::string_view day) override {
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    auto& c = **lease;
    ReadTransaction read(c);
    if (auto s = read.begin(); !s) return Error{s.error()};
    DailyCounts out;
    // Pairs of lists for comparison: the counts as kept, and the same counts worked out afresh
    // from the shown runs, first per (won, score) and then per whole board. One snapshot covers
    // all four reads, so a write cannot make them differ halfway. Both sides of a pair have the
    // same order, and the whole-board queries select 0 for won and score so that the columns line
    // up.
    const struct {
      const char* sql;
      bool whole;
      std::vector<DailyCount>* into;
    } reads[] = {
        {"SELECT game, day, look, won, score, runs FROM daily_counts WHERE ? = '' OR day = ? "
         "ORDER BY game, day, look, won, score",
         false, &out.kept},
        {"SELECT game, day, look, won, score, count(*) FROM daily_runs WHERE (? = '' OR day = ?) "
         "AND hidden = 0 GROUP BY game, day, look, won, score ORDER BY game, day, look, won, score",
         false, &out.fromRuns},
        {"SELECT game, day, look, 0, 0, runs FROM daily_boards WHERE ? = '' OR day = ? "
         "ORDER BY game, day, look",
         true, &out.kept},
        {"SELECT game, day, look, 0, 0, count(*) FROM daily_runs WHERE (? = '' OR day = ?) AND "
         "hidden = 0 GROUP BY game, day, look ORDER BY game, day, look",
         true, &out.fromRuns},
    };
    for (const auto& r : reads) {
      auto st = c.prepare(r.sql);
      if (!st) return Error{st.error()};
      st->bind(day).bind(day);
      for (int rc; (rc = st->step()) != SQLITE_DONE;) {
        if (rc != SQLITE_ROW) return c.lastError();
        r.into->push_back({st->text(0), st->text(1), st->text(2), r.whole, st->integer(3) == 1,
                           st->integer(4), st->integer(5)});
      }
    }
    return out;
  }

  Result<std::vector<StoredDailyRun>> dailyRuns(std::string_view day) override {
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    // One statement sees one moment by itself, so no transaction is opened. There is no test on
    // `hidden`, so hidden runs are listed too.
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

  Result<std::optional<DailyRunView>> dailyRunAtRank(std::string_view game, std::string_view day,
                                                     std::string_view look,
                                                     std::int64_t rank) override {
    return read<std::optional<DailyRunView>>(
        [&](Connection& c) -> Result<std::optional<DailyRunView>> {
          // The (won, score) whose runs start at place `rank`, from the kept counts: a rank is
          // held only where the runs above number exactly rank - 1; otherwise a tie took it.
          std::optional<std::pair<std::int64_t, std::int64_t>> key;
          {
            auto st = c.prepare(
                "SELECT won, score, runs FROM daily_counts WHERE game = ? AND day = ? AND look = ? "
                "ORDER BY won DESC, score DESC");
            if (!st) return Error{st.error()};
            st->bind(game).bind(day).bind(look);
            std::int64_t above = 0;
            // Walks the keys from the best down, with `above` as the runs passed so far. Take 2
            // runs at 500 and 1 at 400. Rank 1 matches 500, with 0 above. Rank 2 stops after 500,
            // with 2 runs passed and no match, as the tie holds rank 1 twice. Rank 3 matches 400,
            // with 2 above. A rank below 1 skips the loop and finds nothing.
            for (int rc; rank >= 1 && (rc = st->step()) != SQLITE_DONE;) {
              if (rc != SQLITE_ROW) return c.lastError();
              if (above == rank - 1) key.emplace(st->integer(0), st->integer(1));
              above += st->integer(2);
              if (above >= rank) break;
            }
          }
          if (!key) return std::optional<DailyRunView>();
          // Of the equal runs, the one listed first, read straight off the board's index.
          auto st = c.prepare(kFirstRunOfKey);
          if (!st) return Error{st.error()};
          st->bind(game).bind(day).bind(look).bind(key->first).bind(key->second);
          return runView(c, *st);
        });
  }

  Result<std::optional<DailyRunView>> ownDailyRun(std::string_view game, std::string_view day,
                                                  std::string_view look,
                                                  std::string_view player) override {
    return read<std::optional<DailyRunView>>(
        [&](Connection& c) -> Result<std::optional<DailyRunView>> {
          // An empty answer covers both a player without a run on this board and one whose run is
          // hidden.
          auto st = c.prepare(kRunOfPlayer);
          if (!st) return Error{st.error()};
          st->bind(game).bind(day).bind(look).bind(player);
          return runView(c, *st);
        });
  }

  Result<std::optional<DailyRunView>> dailyRunByCode(std::string_view game,
                                                     std::string_view code) override {
    return read<std::optional<DailyRunView>>(
        [&](Connection& c) -> Result<std::optional<DailyRunView>> {
          auto st = c.prepare(kRunByCode);
          if (!st) return Error{st.error()};
          // A code is unique within a game and not across games, so the game is part of the
          // lookup.
          st->bind(game).bind(code);
          return runView(c, *st);
        });
  }

  Result<std::vector<DailyDay>> dailyDays(std::string_view game, std::string_view look,
                                          std::string_view fromDay) override {
    return read<std::vector<DailyDay>>([&](Connection& c) -> Result<std::vector<DailyDay>> {
      std::vector<DailyDay> days;
      {
        // daily_boards has one row for each board with shown runs, so the days come from there
        // without going through the runs.
        auto st = c.prepare(
            "SELECT day, runs FROM daily_boards WHERE game = ? AND look = ? AND day >= ? ORDER BY "
            "day DESC");
        if (!st) return Error{st.error()};
        st->bind(game).bind(look).bind(fromDay);
        for (int rc; (rc = st->step()) != SQLITE_DONE;) {
          if (rc != SQLITE_ROW) return c.lastError();
          days.push_back({st->text(0), st->integer(1), std::nullopt});
        }
      }
      for (auto& d : days) {
        // An empty player and a limit of 1 ask for the first entry alone. The list of days is
        // finished by now, and the shared snapshot makes each best run belong to the same moment
        // as its day's count.
        auto board = readBoard(c, game, d.day, look, "", 1);
        if (!board) return Error{board.error()};
        if (!board->top.empty()) d.best = board->top.front();
      }
      return days;
    });
  }

  Result<std::int64_t> sweepDailyRuns(std::string_view beforeDay, std::int64_t limit) override {
    return write<std::int64_t>([&](Connection& c) -> Result<std::int64_t> {
      std::vector<std::int64_t> rows;
      std::vector<CountChange> changes;
      {
        // Takes the oldest days first and at most `limit` rows, which keeps one write short. The
        // day `beforeDay` itself is kept, as the comparison is strict.
        auto st = c.prepare(
            "SELECT rowid, game, day, look, won, score, hidden FROM daily_runs WHERE day < ? "
            "ORDER BY day LIMIT ?");
        if (!st) return Error{st.error()};
        st->bind(beforeDay).bind(limit);
        for (int rc; (rc = st->step()) != SQLITE_DONE;) {
          if (rc != SQLITE_ROW) return c.lastError();
          rows.push_back(st->integer(0));
          // A hidden run was never counted.
          if (st->integer(6) == 0)
            changes.push_back(
                {st->text(1), st->text(2), st->text(3), st->integer(4) == 1, st->integer(5), -1});
        }
      }
      // The rows are deleted by the ids gathered above, after the SELECT has ended, so nothing is
      // removed from under an open read. The ids and the count changes come from the same rows,
      // which keeps the counts in step.
      for (const auto row : rows) {
        auto st = c.prepare("DELETE FROM daily_runs WHERE rowid = ?");
        if (!st) return Error{st.error()};
        st->bind(row);
        if (auto s = runDone(c, *st); !s) return Error{s.error()};
      }
      if (auto s = applyCounts(c, changes); !s) return Error{s.error()};
      // The number of runs deleted, hidden ones included. A result equal to `limit` means there
      // may be more to sweep.
      return std::int64_t(rows.size());
    });
  }

 private:
  // The one run the statement selects, with its rank from the kept counts.
  Result<std::optional<DailyRunView>> runView(Connection& c, Statement& st) {
    // Expects a statement already bound, made from one of the three queries with the shared column
    // list. No row is an empty answer and not an error.
    const int rc = st.step();
    if (rc == SQLITE_DONE) return std::optional<DailyRunView>();
    if (rc != SQLITE_ROW) return c.lastError();
    DailyRunView v;
    v.entry = {0, st.text(1),
               DailyScore{int(st.integer(2)), st.integer(3) == 1, int(st.integer(4)),
                          int(st.integer(5)), int(st.integer(6)), 0},
               st.text(0)};
    v.shots = st.text(7);
    v.code = st.text(8);
    v.day = st.text(9);
    v.look = st.text(10);
    // Taken from the row, so the rank is counted on the run's own board. A lookup by code knows
    // neither day nor look beforehand.
    const auto game = st.text(11);
    auto rank = rankOf(c, game, v.day, v.look, v.entry.score.won, v.entry.score.score);
    if (!rank) return Error{rank.error()};
    v.entry.rank = *rank;
    return std::optional(std::move(v));
  }

  // Runs `work` on a reader in one snapshot.
  template <class T, class F>
  Result<T> read(F&& work) {
    auto lease = readers_.take();
    if (!lease) return Error{lease.error()};
    // Declared after the lease, so it is destroyed first: the snapshot ends before the connection
    // goes back to the pool. The result of `work` must own its data, since the connection is gone
    // once this returns.
    ReadTransaction snapshot(**lease);
    if (auto s = snapshot.begin(); !s) return Error{s.error()};
    return work(**lease);
  }

  // A share code no run of the game has yet; the caller holds the write transaction.
  Result<std::string> freeCode(Connection& c, std::string_view game) {
    // Draws codes until one is not in use in this game. The write transaction keeps another writer
    // from taking the code between this check and the caller's insert or update. Hidden runs hold
    // their codes too, as the query does not leave them out.
    for (;;) {
      auto code = newRunCode(random_);
      auto st = c.prepare("SELECT 1 FROM daily_runs WHERE game = ? AND code = ?");
      if (!st) return Error{st.error()};
      st->bind(game).bind(code);
      const int rc = st->step();
      if (rc == SQLITE_DONE) return code;
      if (rc != SQLITE_ROW) return c.lastError();
    }
  }

  // Every run without a share code gets one of its own; the number given.
  Result<std::int64_t> giveRunsCodes(Connection& c) {
    // The list is complete before the first update, because the updates change the very column the
    // SELECT filters on.
    std::vector<std::pair<std::int64_t, std::string>> rows;
    {
      auto st = c.prepare("SELECT rowid, game FROM daily_runs WHERE code IS NULL");
      if (!st) return Error{st.error()};
      for (int rc; (rc = st->step()) != SQLITE_DONE;) {
        if (rc != SQLITE_ROW) return c.lastError();
        rows.emplace_back(st->integer(0), st->text(1));
      }
    }
    // Each code is stored before the next is drawn, so freeCode sees the ones given a moment ago
    // and does not give them twice.
    for (const auto& [row, game] : rows) {
      auto code = freeCode(c, game);
      if (!code) return Error{code.error()};
      auto st = c.prepare("UPDATE daily_runs SET code = ? WHERE rowid = ?");
      if (!st) return Error{st.error()};
      st->bind(*code).bind(row);
      if (auto s = runDone(c, *st); !s) return Error{s.error()};
    }
    return std::int64_t(rows.size());
  }

  // Shared by hiding and showing. Hiding picks the shown runs and counts them as -1; showing picks
  // the hidden ones and counts them as +1.
  Result<std::int64_t> setHidden(std::string_view day, std::string_view player, bool hidden) {
    return write<std::int64_t>([&](Connection& c) -> Result<std::int64_t> {
    // The runs that change side leave (or join) their boards' counts.
    auto moving = runsOf(c, day, player, !hidden, hidden ? -1 : 1);
    if (!moving) return Error{moving.error()};
    // The runs to move are picked by their old `hidden` value, so they must be read before the
    // UPDATE flips it. The UPDATE also tests the old value, so runs already on the wanted side are
    // not in the number returned.
    if (auto s = applyCounts(c, *moving); !s) return Error{s.error()};
    auto st = c.prepare("UPDATE daily_runs SET hidden = ? WHERE day = ? AND player = ? AND hidden = ?");
    if (!st) return Error{st.error()};
    st->bind(std::int64_t(hidden ? 1 : 0)).bind(day).bind(player).bind(std::int64_t(hidden ? 0 : 1));
    if (auto s = runDone(c, *st); !s) return Error{s.error()};
    return c.changes();
    });
  }

  // Runs `work` as one write of the next group commit; its answer once that has committed.
  template <class T, class F>
  Result<T> write(F&& work) {
    // `out` carries the answer out of the writer, whose own result is just a Status. It is filled
    // right before the work reports ok, so a good Status means it holds a value.
    std::optional<T> out;
    auto done = writer_.run([&](Connection& c) -> Status {
      Result<T> r = work(c);
      if (!r) return Error{r.error()};
      out = std::move(r.value());
      return okStatus();
    });
    // Covers both the work's own error and a failed commit. In either case nothing was kept, so an
    // answer already in `out` is dropped.
    if (!done) return Error{done.error()};
    return std::move(*out);
  }

  Result<bool> isErased(Connection& c, std::string_view id) {
    auto st = c.prepare("SELECT 1 FROM erased_players WHERE id_hash = ?");
    if (!st) return Error{st.error()};
    // The table holds hashes and not ids, so the id is hashed in the same way as in deletePlayer.
    st->bind(erasedIdHash(id));
    const int rc = st->step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return c.lastError();
  }

  // Puts a record together from several SELECTs and opens no transaction of its own. The caller
  // must hold one, as exportPlayer does, or a write in between could mix two moments.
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
        "SELECT game, day, look, score, won, stars, bombs, rainbows, shots, ord, hidden, code "
        "FROM daily_runs WHERE player = ? ORDER BY day, game, look");
    if (!st) return Error{st.error()};
    st->bind(id);
    for (int rc; (rc = st->step()) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) return c.lastError();
      record.dailyRuns.push_back(
          {st->text(0), st->text(1), st->text(2),
           DailyScore{int(st->integer(3)), st->integer(4) == 1, int(st->integer(5)),
                      int(st->integer(6)), int(st->integer(7)), 0},
           st->text(8), st->integer(9), st->integer(10) != 0, st->text(11)});
    }
    return okStatus();
  }

  // Without an ON CONFLICT clause a second insert of the same id is an error. Callers have already
  // seen, in the same write, that the player is missing and not erased.
  Status insertPlayer(Connection& c, std::string_view id) {
    auto st = c.prepare("INSERT INTO players (id, created) VALUES (?, ?)");
    if (!st) return Error{st.error()};
    st->bind(id).bind(nowText());
    return runDone(c, *st);
  }

  // Must stay ahead of the pools and the writer: members are set up in the order they are
  // declared, and the constructor copies file_ into their opening functions.
  std::string file_;
  // Declared before writer_, and so destroyed after it, because writes draw share codes from it
  // through freeCode.
  RandomFill random_ = systemRandom();
  Pool<Connection> pool_;     // opening: the migration and the schema check
  Pool<Connection> readers_;  // reads, each in its own snapshot: never behind a writer
  GroupCommit<Connection> writer_;  // every write
};

}  // namespace

Result<std::unique_ptr<Store>> openSqliteStore(const std::string& file, OpenMode mode) {
  auto store = std::make_unique<SqliteStore>(file, mode);
  // Serve alone may create or upgrade the schema. The other modes ask for a database that already
  // has this program's version. A store that fails either step is destroyed here and is not handed
  // out.
  if (auto s = mode == OpenMode::Serve ? store->migrate() : store->checkVersion(); !s) {
    return Error{s.error()};
  }
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace zaqora
