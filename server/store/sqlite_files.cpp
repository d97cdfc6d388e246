/*
 * Copies a SQLite store out to a file and back in, checks such copies, and guards the data folder
 * with a file lock. Backup and restore share one path: copy to a temporary name beside the
 * destination, check that copy, flush it, then rename it into place, so a failed copy or check
 * leaves the destination untouched. Restore also folds the old store's log in and moves the old
 * store aside before the rename. Neither function takes the StoreLock itself, so a caller that
 * restores must already hold it exclusively.
 */
#include "store/sqlite_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "store/schema.h"

namespace zaqora {
namespace fs = std::filesystem;
namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Result<Db> openDb(const fs::path& file, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // Takes ownership before rc is looked at: SQLite usually hands back a handle even when the open
  // fails, and that handle has to be closed too.
  Db db(raw);
  if (rc != SQLITE_OK) {
    return Error{"cannot open " + file.string() + ": " +
                 (raw ? sqlite3_errmsg(raw) : "out of memory")};
  }
  sqlite3_busy_timeout(db.get(), 10000);
  return db;
}

// The first column of every row of a query, as text.
Result<std::vector<std::string>> column(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    return Error{std::string("sqlite: ") + sqlite3_errmsg(db)};
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
  std::vector<std::string> out;
  for (int rc; (rc = sqlite3_step(st.get())) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return Error{std::string("sqlite: ") + sqlite3_errmsg(db)};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    out.emplace_back(text ? text : "");
  }
  return out;
}

Status syncFile(const fs::path& file) {
  // A read-only descriptor is enough, since fsync flushes the file's data whoever wrote it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{"cannot open " + file.string() + " to flush it"};
  const int rc = ::fsync(fd);
  ::close(fd);
  return rc == 0 ? okStatus() : Status(Error{"cannot flush " + file.string()});
}

// Flushes the folder's own entries, so that a rename just made in it outlasts a power cut. It
// returns ok whatever happens: the file already has its final name by then.
Status syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return okStatus();
  ::fsync(fd);
  ::close(fd);
  return okStatus();
}

// Copies `from` into a new file `to` with the backup API, in one step: one read transaction on
// the source, so writers on other connections carry on (WAL) and the copy is one moment.
Status copyWithBackupApi(const fs::path& from, const fs::path& to) {
  auto source = openDb(from, SQLITE_OPEN_READONLY);
  if (!source) return Error{source.error()};
  std::error_code ec;
  // Clears what an interrupted run may have left under this name, so the target starts as a new
  // file.
  fs::remove(to, ec);
  auto target = openDb(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!target) return Error{target.error()};
  sqlite3_backup* backup = sqlite3_backup_init(target->get(), "main", source->get(), "main");
  if (!backup) return Error{std::string("sqlite: ") + sqlite3_errmsg(target->get())};
  int rc;
  // -1 asks for all the remaining pages in one step. Busy and locked are passing states, so the
  // same step is tried again after 50 ms; any other code ends the loop.
  while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    sqlite3_sleep(50);
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    return Error{std::string("sqlite: the copy failed: ") + sqlite3_errstr(rc)};
  }
  // The copy is a single file: no write-ahead log beside it.
  auto mode = column(target->get(), "PRAGMA journal_mode=DELETE");
  if (!mode) return Error{mode.error()};
  return okStatus();
}

// UTC to the second, as digits with a T between day and time and a Z at the end: 16 characters,
// which sort in time order.
std::string stamp() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

Result<int> checkSqliteCopy(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Error{"no file at " + file.string()};
  auto db = openDb(file, SQLITE_OPEN_READONLY);
  if (!db) return Error{db.error()};
  auto check = column(db->get(), "PRAGMA integrity_check");
  if (!check) return Error{file.string() + " is not a readable SQLite database (" + check.error() + ")"};
  // A sound file gives the single row "ok"; otherwise the rows describe problems, and the first
  // one is enough for the message.
  if (check->empty() || check->front() != "ok") {
    return Error{file.string() + " fails its integrity check: " +
                 (check->empty() ? std::string("no answer") : check->front())};
  }
  auto version = column(db->get(), "PRAGMA user_version");
  if (!version || version->empty()) return Error{"cannot read the schema version of " + file.string()};
  const int v = std::stoi(version->front());
  auto tables = column(db->get(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'players'");
  if (!tables) return Error{tables.error()};
  // An empty database passes the integrity check, but has user_version 0 and no players table, so
  // it is turned away here.
  if (v < 1 || tables->empty()) return Error{file.string() + " is not a zaqora-service store"};
  if (v > schemaVersion()) {
    return Error{file.string() + " has schema version " + std::to_string(v) +
                 ", newer than this program's " + std::to_string(schemaVersion())};
  }
  return v;
}

Result<std::uintmax_t> backupSqliteStore(const fs::path& store, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(store, ec)) return Error{"no store at " + store.string()};
  // Compares the files themselves, so a link to the store or another spelling of its path is
  // caught too. A `to` that does not exist yet gives false.
  if (fs::equivalent(store, to, ec)) return Error{"the copy cannot be the store itself"};
  fs::path part = to;
  part += ".part";
  if (auto s = copyWithBackupApi(store, part); !s) {
    fs::remove(part, ec);
    return Error{s.error()};
  }
  if (auto v = checkSqliteCopy(part); !v) {
    fs::remove(part, ec);
    return Error{"the copy fails its check: " + v.error()};
  }
  // The contents must be on disk before the rename, or a power cut could leave the final name on a
  // file with missing data.
  if (auto s = syncFile(part); !s) return Error{s.error()};
  fs::rename(part, to, ec);
  if (ec) {
    fs::remove(part, ec);
    return Error{"cannot put the copy at " + to.string() + ": " + ec.message()};
  }
  (void)syncFolder(fs::absolute(to).parent_path());
  return fs::file_size(to);
}

Result<fs::path> restoreSqliteStore(const fs::path& from, const fs::path& store) {
  if (auto v = checkSqliteCopy(from); !v) return Error{v.error()};
  std::error_code ec;
  fs::path incoming = store;
  incoming += ".restoring";
  if (auto s = copyWithBackupApi(from, incoming); !s) {
    fs::remove(incoming, ec);
    return Error{s.error()};
  }
  if (auto v = checkSqliteCopy(incoming); !v) {
    fs::remove(incoming, ec);
    return Error{"the copy fails its check: " + v.error()};
  }
  if (auto s = syncFile(incoming); !s) return Error{s.error()};

  fs::path kept;
  fs::path wal = store, shm = store;
  wal += "-wal";
  shm += "-shm";
  if (fs::exists(store, ec)) {
    // Fold the write-ahead log into the old store, so the kept file is whole on its own.
    {
      // The inner block closes this connection before the log file is looked at below.
      auto old = openDb(store, SQLITE_OPEN_READWRITE);
      if (!old) return Error{old.error()};
      auto done = column(old->get(), "PRAGMA wal_checkpoint(TRUNCATE)");
      if (!done) return Error{"cannot fold the old store's log: " + done.error()};
    }
    // A checkpoint held back by another connection still answers with a row, not an error. Bytes
    // left in the log are the sign of it, and moving the store now would part it from them.
    if (fs::exists(wal, ec) && fs::file_size(wal, ec) > 0) {
      fs::remove(incoming, ec);
      return Error{"the old store's log " + wal.string() + " is still in use"};
    }
    kept = store;
    kept += ".replaced-" + stamp();
    fs::rename(store, kept, ec);
    if (ec) return Error{"cannot move the old store aside: " + ec.message()};
  }
  // SQLite finds a log by its name, so an old one left here would be taken for the restored
  // store's own.
  fs::remove(wal, ec);
  fs::remove(shm, ec);
  fs::rename(incoming, store, ec);
  if (ec) return Error{"cannot put the restored store in place: " + ec.message()};
  (void)syncFolder(fs::absolute(store).parent_path());
  return kept;
}

Result<StoreLock> StoreLock::take(const fs::path& dataDir, Mode mode) {
  const auto file = dataDir / "zaqora.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot open " + file.string()};
  // The lock belongs to the open file: closing the descriptor, or the end of the process, frees
  // it. The lock file stays behind and means nothing by itself.
  if (::flock(fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    ::close(fd);
    return Error{mode == Mode::Shared
                     ? "a restore is under way on " + dataDir.string() + " (it holds " +
                           file.string() + ")"
                     : "a service is running on " + dataDir.string() + " (it holds " +
                           file.string() + "); stop it first"};
  }
  return StoreLock(fd);
}

// The source is left with -1, so its destructor closes nothing and the lock is not freed early.
StoreLock::StoreLock(StoreLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zaqora
