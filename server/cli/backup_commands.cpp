// zaqora-service backup / restore: a checked copy of the SQLite store while the service runs,
// and putting such a copy back while it does not.
#include <iostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "store/schema.h"
#include "store/sqlite_files.h"

namespace zaqora::cli {
namespace fs = std::filesystem;
namespace {

// Copies the SQLite store to a file and puts such a copy back, leaving the copying, checking and
// replacing to backupSqliteStore and restoreSqliteStore. Both commands work on zaqora.sqlite3 in
// the data folder and answer --database with a pointer to the PostgreSQL tools. Of the two, only
// restore takes a StoreLock here, and it does so before it touches the store.
constexpr std::string_view kPostgres =
    "the store is in PostgreSQL: back it up with pg_dump (pg_dump -Fc -f zaqora.dump DBNAME) and "
    "restore it with pg_restore (pg_restore --clean -d DBNAME zaqora.dump)";

}  // namespace

int runBackup(std::span<const std::string_view> args) {
  static const FlagSpec flags[] = {{"to"}, {"data"}, {"database"}, {"help", false}};
  auto parsed = parseArgs(args, flags);
  if (!parsed) return fail(parsed.error(), 2);
  if (parsed->has("help")) {
    std::cout << "usage: zaqora-service backup --to FILE [--data DIR]\n\n"
                 "Copies the SQLite store (DIR/zaqora.sqlite3) to FILE while the service runs,\n"
                 "as one consistent moment, checks the copy (integrity_check) and prints where it\n"
                 "is and how big. An existing FILE is replaced only once the copy is good.\n"
                 "With --database (PostgreSQL) use pg_dump instead.\n\n"
                 "  --to FILE        where the copy goes\n"
                 "  --data DIR       data folder holding zaqora.sqlite3 (default data)\n";
    return 0;
  }
  // The flag is in the list of known flags so that it gets this hint and not an "unknown option"
  // error.
  if (parsed->has("database")) return fail(kPostgres);
  if (!parsed->positional.empty()) return fail("backup takes no plain arguments", 2);
  const auto to = parsed->value("to");
  // A missing --to and an empty "--to=" both read as "" and are refused here.
  if (to.empty()) return fail("backup needs --to FILE", 2);
  const fs::path store = fs::path(parsed->value("data", "data")) / "zaqora.sqlite3";
  auto size = backupSqliteStore(store, to);
  if (!size) return fail(size.error());
  // The absolute path shows where a relative --to ended up, which depends on the folder the
  // command was run in.
  std::cout << "backup: " << fs::absolute(to).string() << " (" << *size
            << " bytes, schema " << schemaVersion() << ", integrity ok)\n";
  return 0;
}

int runRestore(std::span<const std::string_view> args) {
  static const FlagSpec flags[] = {{"from"}, {"data"}, {"database"}, {"help", false}};
  auto parsed = parseArgs(args, flags);
  if (!parsed) return fail(parsed.error(), 2);
  if (parsed->has("help")) {
    std::cout << "usage: zaqora-service restore --from FILE [--data DIR]\n\n"
                 "Puts a copy made by 'backup' in place of DIR/zaqora.sqlite3. Refused while a\n"
                 "service runs on DIR. The copy must pass integrity_check and have a schema this\n"
                 "program knows (an older one is brought up to date when the service starts).\n"
                 "The replaced store is kept beside it as zaqora.sqlite3.replaced-<UTC time>.\n"
                 "With --database (PostgreSQL) use pg_restore instead.\n\n"
                 "  --from FILE      the copy to restore\n"
                 "  --data DIR       data folder holding zaqora.sqlite3 (default data)\n";
    return 0;
  }
  if (parsed->has("database")) return fail(kPostgres);
  if (!parsed->positional.empty()) return fail("restore takes no plain arguments", 2);
  const auto from = parsed->value("from");
  if (from.empty()) return fail("restore needs --from FILE", 2);
  const fs::path data = parsed->value("data", "data");
  std::error_code ec;
  // Lets a restore go into a folder that does not exist yet, and must run before the lock is taken
  // on that folder. The ec overload reports through ec instead of throwing; an existing folder is
  // no error.
  fs::create_directories(data, ec);
  // Held in this local until the function returns, so the whole replacement happens under the
  // exclusive lock. Moving it into a narrower scope would let a service start in the middle.
  auto lock = StoreLock::take(data, StoreLock::Mode::Exclusive);
  if (!lock) return fail("restore refused: " + lock.error());
  auto kept = restoreSqliteStore(from, data / "zaqora.sqlite3");
  if (!kept) return fail("restore refused: " + kept.error());
  std::cout << "restored " << from << " into " << (data / "zaqora.sqlite3").string() << "\n";
  // An empty path means no earlier store was kept, so there is nothing to point to.
  if (!kept->empty()) std::cout << "the replaced store is kept at " << kept->string() << "\n";
  return 0;
}

}  // namespace zaqora::cli
