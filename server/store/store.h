// Where players and hello counts live. One interface; SQLite and PostgreSQL behind it. Every
// implementation is safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hello.h"
#include "core/result.h"
#include "core/sync.h"
#include "core/wallet.h"

namespace zaqora {

struct SyncOutcome {
  bool known = true;  // false: the player id is unknown (a join, or an issued id never made)
  PlayerState player;
  std::int64_t seq = 0;  // the device's last applied seq for this player, after this request
  bool stale = false;    // the request's seq was below that: nothing of it was applied
  bool created = false;     // this request made the player
  bool refusedNew = false;  // it would have made a player, but the request may not
};

struct HelloRow {
  std::string day;
  std::string game;
  std::string platform;
  bool isNew = false;
  std::int64_t count = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  // One transaction holding the player's row: creates a player for a device-made id that is not a
  // join, applies the request under the device's `seq`, and returns the player afterwards.
  // A request that may not make a player and names one that does not exist yet answers
  // `refusedNew` and stores nothing.
  virtual Result<SyncOutcome> sync(const SyncRequest& request) = 0;
  // Adds a player with nothing; false when the id is taken.
  virtual Result<bool> addPlayer(std::string_view id) = 0;
  virtual Result<std::optional<PlayerState>> player(std::string_view id) = 0;
  virtual Status countHello(std::string_view day, const Hello& hello) = 0;
  // Counts of every day from `fromDay` on, by day, game, platform and new/returning.
  virtual Result<std::vector<HelloRow>> hellos(std::string_view fromDay) = 0;
  // Answers when the store can be reached.
  virtual Status ping() = 0;
};

// Serving applies pending schema migrations. The admin commands never do: they open read-only
// (Read) or, to add a player, read-write (Write), and fail with a clear message when the schema
// is older or newer than this program's.
enum class OpenMode { Serve, Read, Write };

// SQLite in `<dataDir>/zaqora.sqlite3`, or PostgreSQL when `database` is a postgresql:// URL or a
// libpq conninfo.
Result<std::unique_ptr<Store>> openStore(const std::string& dataDir, const std::string& database,
                                         OpenMode mode = OpenMode::Serve);

Result<std::unique_ptr<Store>> openSqliteStore(const std::string& file,
                                               OpenMode mode = OpenMode::Serve);
Result<std::unique_ptr<Store>> openPostgresStore(const std::string& conninfo,
                                                 OpenMode mode = OpenMode::Serve);

// The message for a schema this program cannot read as it is.
std::string schemaMismatch(const std::string& what, long long found, long long mine);

}  // namespace zaqora
