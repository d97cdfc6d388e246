// The shared store: PostgreSQL through libpqxx, so several service instances can use one
// database. Every sync locks the player's row with SELECT ... FOR UPDATE inside its transaction.
#include <chrono>
#include <memory>
#include <pqxx/pqxx>
#include <string>

#include "core/dates.h"
#include "core/ids.h"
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
  if (conninfo.find("connect_timeout") != std::string::npos) return conninfo;
  const bool url = conninfo.rfind("postgresql://", 0) == 0 || conninfo.rfind("postgres://", 0) == 0;
  if (!url) return conninfo + " connect_timeout=5";
  return conninfo + (conninfo.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=5";
}

// Errors that mean the link to the server is gone (the server restarted or went away), so the
// connection must not be reused.
bool linkLost(const pqxx::sql_error& e) {
  const std::string state = e.sqlstate();
  return state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0;
}

struct Connection {
  Connection(const std::string& conninfo, OpenMode mode) : c(conninfo) {
    {
      pqxx::nontransaction w(c);
      w.exec(kSessionLimits);
      if (mode == OpenMode::Read) w.exec("SET default_transaction_read_only = on");
    }
    c.prepare("lock_player",
              "SELECT gems, inv, seasons, daily_last, daily_step, daily_total FROM players "
              "WHERE id = $1 FOR UPDATE");
    c.prepare("read_player",
              "SELECT gems, inv, seasons, daily_last, daily_step, daily_total FROM players "
              "WHERE id = $1");
    c.prepare("add_player",
              "INSERT INTO players (id, created) VALUES ($1, $2) ON CONFLICT (id) DO NOTHING");
    c.prepare("read_device", "SELECT seq, applied FROM devices WHERE player = $1 AND device = $2");
    c.prepare("write_device",
              "INSERT INTO devices (player, device, seq, applied) VALUES ($1, $2, $3, $4) "
              "ON CONFLICT (player, device) DO UPDATE SET seq = excluded.seq, "
              "applied = excluded.applied");
    c.prepare("write_player",
              "UPDATE players SET gems = $1, inv = $2, seasons = $3, daily_last = $4, "
              "daily_step = $5, daily_total = $6 WHERE id = $7");
    c.prepare("count_hello",
              "INSERT INTO hellos (day, game, platform, fresh, count) VALUES ($1, $2, $3, $4, 1) "
              "ON CONFLICT (day, game, platform, fresh) DO UPDATE SET count = hellos.count + 1");
    c.prepare("hellos",
              "SELECT day, game, platform, fresh, count FROM hellos WHERE day >= $1 "
              "ORDER BY day, game, platform, fresh");
  }
  pqxx::connection c;
};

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

class PostgresStore final : public Store {
 public:
  PostgresStore(std::string conninfo, OpenMode mode)
      : conninfo_(withConnectTimeout(conninfo)), mode_(mode), pool_([this] { return connect(); }, 16) {}

  Status checkVersion() {
    try {
      pqxx::connection c(conninfo_);
      pqxx::read_transaction w(c);
      const auto table = w.exec("SELECT to_regclass('schema_version') IS NOT NULL");
      long long version = 0;
      if (table[0][0].as<bool>()) {
        const auto rows = w.exec("SELECT max(version) FROM schema_version");
        version = rows[0][0].is_null() ? 0 : rows[0][0].as<long long>();
      }
      const auto mine = static_cast<long long>(schemaMigrations().size());
      if (version != mine) return Error{schemaMismatch("the database", version, mine)};
      return okStatus();
    } catch (const std::exception& e) {
      return Error{std::string("postgresql: ") + e.what()};
    }
  }

  Status migrate() {
    try {
      pqxx::connection c(conninfo_);
      pqxx::work w(c);
      w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
      w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      const auto rows = w.exec("SELECT max(version) FROM schema_version");
      const auto version = rows[0][0].is_null() ? 0 : rows[0][0].as<long long>();
      const auto& all = schemaMigrations();
      if (version > static_cast<long long>(all.size())) {
        return Error{schemaMismatch("the database", version, static_cast<long long>(all.size()))};
      }
      for (auto v = version; v < static_cast<long long>(all.size()); ++v) {
        w.exec(std::string(all[v]));
        w.exec_params("INSERT INTO schema_version (version) VALUES ($1)", v + 1);
      }
      w.commit();
      return okStatus();
    } catch (const std::exception& e) {
      return Error{std::string("postgresql: ") + e.what()};
    }
  }

  Result<SyncOutcome> sync(const SyncRequest& r) override {
    return withConnection<SyncOutcome>([&](Connection& conn) -> Result<SyncOutcome> {
      pqxx::work w(conn.c);
      auto found = playerFrom(w.exec_prepared("lock_player", r.player));
      if (!found) return Error{found.error()};
      bool created = false;
      if (!*found) {
        if (r.join || !isMadeId(r.player)) return SyncOutcome{false, {}};
        if (!r.mayCreate) return SyncOutcome{.known = true, .refusedNew = true};
        // Another instance may add the same new player at the same moment; both then lock it.
        created = w.exec_prepared("add_player", r.player, today()).affected_rows() == 1;
        found = playerFrom(w.exec_prepared("lock_player", r.player));
        if (!found) return Error{found.error()};
        if (!*found) return Error{"a new player could not be read back"};
      }
      PlayerState player = std::move(**found);
      std::optional<DeviceMark> mark;
      const auto dev = w.exec_prepared("read_device", r.player, r.device);
      if (!dev.empty())
        mark = DeviceMark{dev[0][0].as<std::int64_t>(), dev[0][1].as<std::int64_t>()};
      const auto markBefore = mark;
      const auto playerBefore = player;
      const auto seqCase = applySync(player, mark, r);
      if (mark != markBefore) {
        w.exec_prepared("write_device", r.player, r.device, mark->seq, mark->applied);
      }
      if (player != playerBefore) {
        w.exec_prepared("write_player", player.gems, invToJson(player.inv).dump(),
                        seasonsToJson(player.seasons).dump(), player.daily.last, player.daily.step,
                        player.daily.total, r.player);
      }
      w.commit();
      return SyncOutcome{true, std::move(player), mark ? mark->seq : 0,
                         seqCase == SeqCase::Stale, created};
    });
  }

  Result<bool> addPlayer(std::string_view id) override {
    return withConnection<bool>([&](Connection& conn) -> Result<bool> {
      pqxx::work w(conn.c);
      const auto done = w.exec_prepared("add_player", std::string(id), today());
      w.commit();
      return done.affected_rows() == 1;
    });
  }

  Result<std::optional<PlayerState>> player(std::string_view id) override {
    return withConnection<std::optional<PlayerState>>(
        [&](Connection& conn) -> Result<std::optional<PlayerState>> {
          pqxx::read_transaction w(conn.c);
          return playerFrom(w.exec_prepared("read_player", std::string(id)));
        });
  }

  Status countHello(std::string_view day, const Hello& h) override {
    return withConnection<Unit>([&](Connection& conn) -> Result<Unit> {
      pqxx::work w(conn.c);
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

  Status ping() override {
    return withConnection<Unit>([&](Connection& conn) -> Result<Unit> {
      pqxx::nontransaction w(conn.c);
      w.exec("SELECT 1");
      return Unit{};
    });
  }

 private:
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
    for (int attempt = 0;; ++attempt) {
      auto lease = pool_.take();
      if (!lease) return Error{lease.error()};
      std::string failure;
      try {
        return work(**lease);
      } catch (const pqxx::in_doubt_error& e) {
        lease->discard();
        return Error{std::string("postgresql: commit outcome unknown: ") + e.what()};
      } catch (const pqxx::broken_connection& e) {
        failure = e.what();
      } catch (const pqxx::sql_error& e) {
        if (!linkLost(e) && (*lease)->c.is_open()) {
          return Error{std::string("postgresql: ") + e.what()};
        }
        failure = e.what();
      } catch (const std::exception& e) {
        if ((*lease)->c.is_open()) return Error{std::string("postgresql: ") + e.what()};
        failure = e.what();
      }
      lease->discard();
      pool_.dropIdle();
      if (attempt > 0) return Error{"postgresql: " + failure};
    }
  }

  std::string conninfo_;
  OpenMode mode_;
  Pool<Connection> pool_;
};

}  // namespace

Result<std::unique_ptr<Store>> openPostgresStore(const std::string& conninfo, OpenMode mode) {
  auto store = std::make_unique<PostgresStore>(conninfo, mode);
  if (auto s = mode == OpenMode::Serve ? store->migrate() : store->checkVersion(); !s) {
    return Error{s.error()};
  }
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace zaqora
