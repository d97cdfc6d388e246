/*
 * Chooses and opens the store, and drives the sweep of old daily runs. A non-empty database string
 * selects PostgreSQL; otherwise the SQLite file in the data folder is opened. Only serving creates
 * the folder, and other modes need an existing file, except that a write to a missing one is
 * treated as serving.
 */
#include <filesystem>

#include "store/store.h"

namespace zaqora {

Result<std::unique_ptr<Store>> openStore(const std::string& dataDir, const std::string& database,
                                         OpenMode mode) {
  if (!database.empty()) return openPostgresStore(database, mode);
  const auto file = dataDir + "/zaqora.sqlite3";
  // Adding a player to a folder that has no database yet makes a fresh one: there is no older
  // schema to misread.
  if (mode == OpenMode::Write && !std::filesystem::exists(file)) mode = OpenMode::Serve;
  if (mode != OpenMode::Serve) {
    if (!std::filesystem::exists(file)) {
      return Error{"no database at " + file + " (serve makes it; --data names the folder)"};
    }
    return openSqliteStore(file, mode);
  }
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) return Error{"cannot make the data folder " + dataDir + ": " + ec.message()};
  return openSqliteStore(file, mode);
}

// Call it only when the versions differ, since equal ones would be reported as newer.
std::string schemaMismatch(const std::string& what, long long found, long long mine) {
  if (found < mine) {
    return what + " has schema version " + std::to_string(found) + ", older than this program's " +
           std::to_string(mine) + "; run `zaqora-service serve` of this version once to bring it up to date";
  }
  return what + " has schema version " + std::to_string(found) + ", newer than this program's " +
         std::to_string(mine) + "; use the zaqora-service that wrote it";
}

}  // namespace zaqora

namespace zaqora {

Result<std::int64_t> sweepOldDailyRuns(Store& store, std::string_view beforeDay,
                                       std::int64_t batch) {
  std::int64_t deleted = 0;
  for (;;) {
    auto done = store.sweepDailyRuns(beforeDay, batch);
    if (!done) return Error{done.error()};
    deleted += *done;
    // A short batch means nothing older is left: 250 old runs with a batch of 100 go as 100, 100,
    // 50. `batch` must be above 0.
    if (*done < batch) return deleted;
  }
}

}  // namespace zaqora
