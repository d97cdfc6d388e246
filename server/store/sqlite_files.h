// The SQLite store as files: a consistent copy while the service runs, checks of a copy, putting
// a copy in place, and the lock the serving process holds on its data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace zaqora {

// Copies the live store with SQLite's online backup API (one read transaction, so the copy is
// one moment of the store), checks the copy and renames it into place. Returns its size.
Result<std::uintmax_t> backupSqliteStore(const std::filesystem::path& store,
                                         const std::filesystem::path& to);

// Opens a copy read-only, runs integrity_check and reads its schema version; refuses a file
// that is not a store of this service or is newer than this program.
Result<int> checkSqliteCopy(const std::filesystem::path& file);

// Puts a checked copy in place of the store. The store it replaces is kept beside it as
// `zaqora.sqlite3.replaced-<UTC time>`; returns that name (empty when there was none).
Result<std::filesystem::path> restoreSqliteStore(const std::filesystem::path& from,
                                                 const std::filesystem::path& store);

// An advisory lock on `<data>/zaqora.lock`: the serving process holds it shared for its whole
// life, a restore takes it exclusively, so neither can start while the other runs.
class StoreLock {
 public:
  enum class Mode { Shared, Exclusive };
  // Fails at once (without waiting) when the other side holds it.
  static Result<StoreLock> take(const std::filesystem::path& dataDir, Mode mode);
  StoreLock(StoreLock&& o) noexcept;
  StoreLock& operator=(StoreLock&&) = delete;
  ~StoreLock();

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace zaqora
