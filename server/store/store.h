// Where players and hello counts live. One interface; SQLite and PostgreSQL behind it. Every
// implementation is safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/daily.h"
#include "core/hello.h"
#include "core/result.h"
#include "core/sync.h"
#include "core/wallet.h"

namespace zaqora {

struct SyncOutcome {
  bool known = true;  // false: the player id is unknown (a join, or an issued id never made)
  PlayerState player;
  SeqCase seqCase = SeqCase::Newer;  // how the request's seq stood against its device's mark
  std::int64_t gemsChange = 0;       // what this request changed in the balance
  bool created = false;              // this request made the player
  std::int64_t seq = 0;  // the device's last applied seq for this player, after this request
  bool stale = false;    // the request's seq was below that: nothing of it was applied
  bool refusedNew = false;  // it would have made a player, but the request may not
};

// Everything kept for one player, for an access request.
struct DeviceRecord {
  std::string device;
  DeviceMark mark;
};
struct ExportedDailyRun {
  std::string game;
  std::string day;
  std::string look;
  DailyScore score;
  std::string shots;  // as received
  std::int64_t order = 0;
  bool hidden = false;
  std::string code;  // its share code
};
struct PlayerRecord {
  PlayerState state;
  std::string created;  // the UTC day the player was made
  std::vector<DeviceRecord> devices;
  std::string name;  // the display name chosen, empty when none
  std::vector<ExportedDailyRun> dailyRuns;
};

struct HelloRow {
  std::string day;
  std::string game;
  std::string platform;
  bool isNew = false;
  std::int64_t count = 0;
};

// One run of the daily level as the service replayed it.
struct DailyRunRecord {
  std::string game;
  std::string player;
  std::string day;
  std::string look;
  DailyScore score;
  std::string shots;   // the run as received, kept so it can be replayed again
  std::int64_t order;  // when it arrived (microseconds): of two equal runs, the earlier is listed first
  bool mayCreate = true;  // false: a device-made id not seen before may not become a player now
};

struct DailyEntry {
  // 1 + the shown runs of the board that rank above: equal runs share a rank (1, 2, 2, 4).
  std::int64_t rank = 0;
  std::string name;  // as stored: empty when the player chose none (the answer decides what shows)
  DailyScore score;
  std::string player;  // for the publisher's tools; never sent in an answer
};

struct DailyBoard {
  std::int64_t played = 0;  // shown runs of that day and look
  std::vector<DailyEntry> top;
  std::optional<DailyEntry> me;
};

struct DailySubmitOutcome {
  bool known = true;  // false: an issued id the service never made
  bool kept = false;  // the run became the player's best of that day and look
  DailyEntry entry;   // the player's kept run and its rank
  std::int64_t played = 0;
  std::string code;         // the share code of the player's kept run of that day and look
  bool created = false;     // this run made the player
  bool refusedNew = false;  // it would have made a player, but the run may not (nothing stored)
};

// A count of shown runs: of one (won, score) of a board, or of the whole board (`won` and `score`
// then 0 and `whole` set).
struct DailyCount {
  std::string game;
  std::string day;
  std::string look;
  bool whole = false;
  bool won = false;
  std::int64_t score = 0;
  std::int64_t runs = 0;
  auto operator<=>(const DailyCount&) const = default;
};
// The counts as kept, and as the runs stored give them, each in the same order.
struct DailyCounts {
  std::vector<DailyCount> kept;
  std::vector<DailyCount> fromRuns;
};

// One shown run with what it takes to watch it.
struct DailyRunView {
  std::string day;
  std::string look;
  DailyEntry entry;   // its rank on the board, the stored name, the score; the player never sent
  std::string shots;  // as stored: the service's canonical form of the shots
  std::string code;   // the run's share code
};

// One kept day of a look's board: how many shown runs it has, and the first of them.
struct DailyDay {
  std::string day;
  std::int64_t played = 0;
  std::optional<DailyEntry> best;
};

// A stored run for a fresh replay (`daily verify`).
struct StoredDailyRun {
  std::string game;
  std::string player;
  std::string day;
  std::string look;
  DailyScore score;
  std::string shots;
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
  // Everything stored for the player, or none when unknown.
  virtual Result<std::optional<PlayerRecord>> exportPlayer(std::string_view id) = 0;
  // Removes everything stored for the player and remembers a hash of the id, so that the id is
  // refused from then on as an unknown one; false when there was no such player.
  virtual Result<bool> deletePlayer(std::string_view id) = 0;
  virtual Status countHello(std::string_view day, const Hello& hello) = 0;
  // Counts of every day from `fromDay` on, by day, game, platform and new/returning.
  virtual Result<std::vector<HelloRow>> hellos(std::string_view fromDay) = 0;
  // Answers when the store can be reached.
  virtual Status ping() = 0;

  // The daily board. A run is kept when it is the player's first or better than the one kept for
  // that game, day and look; a device-made id seen for the first time becomes a player. `name`,
  // when given, becomes the player's display name.
  virtual Result<DailySubmitOutcome> submitDailyRun(const DailyRunRecord& run,
                                                    const std::optional<std::string>& name) = 0;
  // The top `limit` shown runs of a game's day and look, and the asking player's own when given.
  virtual Result<DailyBoard> dailyBoard(std::string_view game, std::string_view day,
                                        std::string_view look, std::string_view player,
                                        std::size_t limit) = 0;
  // false when the player is unknown.
  virtual Result<bool> setDisplayName(std::string_view player, std::string_view name) = 0;
  // Keeps a player's runs of a day stored but off the board; the number of runs hidden.
  virtual Result<std::int64_t> hideDailyRuns(std::string_view day, std::string_view player) = 0;
  // Puts a player's hidden runs of a day back on the board; the number of runs shown again.
  virtual Result<std::int64_t> showDailyRuns(std::string_view day, std::string_view player) = 0;
  // The board counts of every day, or of one when `day` is not empty, kept and recounted.
  virtual Result<DailyCounts> dailyCounts(std::string_view day) = 0;
  // Every stored run, or those of one day when `day` is not empty.
  virtual Result<std::vector<StoredDailyRun>> dailyRuns(std::string_view day) = 0;

  // The shown run whose rank is exactly `rank`, the first listed of its equals; none when the
  // board has no such rank (a tie skips it, or it lies past the end).
  virtual Result<std::optional<DailyRunView>> dailyRunAtRank(std::string_view game,
                                                             std::string_view day,
                                                             std::string_view look,
                                                             std::int64_t rank) = 0;
  // The player's kept run of that day and look while it is shown.
  virtual Result<std::optional<DailyRunView>> ownDailyRun(std::string_view game,
                                                          std::string_view day,
                                                          std::string_view look,
                                                          std::string_view player) = 0;
  // The shown run a share code names in a game.
  virtual Result<std::optional<DailyRunView>> dailyRunByCode(std::string_view game,
                                                             std::string_view code) = 0;
  // The boards of a game's look from `fromDay` on, newest first; days nobody played are left out.
  virtual Result<std::vector<DailyDay>> dailyDays(std::string_view game, std::string_view look,
                                                  std::string_view fromDay) = 0;
  // Deletes up to `limit` runs of days before `beforeDay`, with their part of the kept counts,
  // in one transaction; the number deleted (below `limit` once nothing older is left).
  virtual Result<std::int64_t> sweepDailyRuns(std::string_view beforeDay, std::int64_t limit) = 0;

  // What opening the store did that its operator should hear of (a migration's counts).
  const std::vector<std::string>& openingNotes() const { return openingNotes_; }

 protected:
  std::vector<std::string> openingNotes_;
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

// Deletes the runs of every day before `beforeDay` in batches of `batch`, each its own
// transaction, so that other writes go on between them; how many were deleted.
Result<std::int64_t> sweepOldDailyRuns(Store& store, std::string_view beforeDay,
                                       std::int64_t batch = 500);

}  // namespace zaqora
