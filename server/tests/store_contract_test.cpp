// What every store promises, written once and run on each backend: SQLite always, PostgreSQL
// when the test runs inside the throwaway cluster (ZAQORA_TEST_PG names its conninfo file).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "core/ids.h"
#include "store/group_commit.h"
#include "store/schema.h"
#include "store/store.h"

namespace zaqora {
namespace {

namespace fs = std::filesystem;

// Makes a fresh, empty store for each test, and can open the same one again.
class Backend {
 public:
  // The fixture owns its backend through this base class, so the destructor must be virtual for
  // the SQLite backend to remove its directory when a test ends.
  virtual ~Backend() = default;
  // Failures come back as an error in the Result instead of an exception, so the fixture can print
  // the reason and stop the test before it touches a store.
  virtual Result<std::unique_ptr<Store>> fresh() = 0;
  // Opens the store that the last fresh() or writeOld() left, with its data kept. Tests use it to
  // prove that something is stored and not just remembered by the open object.
  virtual Result<std::unique_ptr<Store>> reopen() = 0;
  // Starts over with a store as an older program left it: the first `version` migrations, then
  // `sql`. Nothing may hold the store open.
  virtual Status writeOld(int version, const std::string& sql) = 0;
};

// Each instance owns one directory under the system's temporary path. The constructor empties it,
// the store lives in it, and the destructor removes it, so nothing passes from one test to the
// next.
class SqliteBackend : public Backend {
 public:
  SqliteBackend() {
    // The process id keeps test programs running at the same time apart, and the counter keeps the
    // tests of one process apart. Process 4242 would use zaqora-store-4242-0, then
    // zaqora-store-4242-1.
    dir_ = fs::temp_directory_path() /
           ("zaqora-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    // Process ids are used again by the system, so a directory of this name may remain from a run
    // that ended without its destructor. Its old rows would break tests that expect an empty
    // store.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~SqliteBackend() override { fs::remove_all(dir_); }
  // The constructor has already made the directory empty, so opening it gives a new store. This
  // holds for the first call on an instance; a second call would find the data of the first.
  Result<std::unique_ptr<Store>> fresh() override { return reopen(); }
  Result<std::unique_ptr<Store>> reopen() override { return openStore(dir_.string(), ""); }
  // Builds the old database by hand with plain SQLite, without openStore, which would bring the
  // schema up to date. Removing the directory also removes the write-ahead files beside the
  // database.
  Status writeOld(int version, const std::string& sql) override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    sqlite3* db = nullptr;
    const auto file = (dir_ / "zaqora.sqlite3").string();
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return Error{"cannot make " + file};
    std::string all = "PRAGMA journal_mode=WAL; BEGIN;";
    // The list counts from 0 while versions count from 1: version 3 runs entries 0, 1 and 2. The
    // caller must not ask for more versions than there are migrations.
    for (int v = 0; v < version; ++v) all += std::string(schemaMigrations()[v]) + ";";
    // user_version records how many migrations have run, and it is written in the same transaction
    // as the tables it describes. The caller's rows come last because they need those tables.
    all += "PRAGMA user_version = " + std::to_string(version) + ";" + sql + "; COMMIT;";
    char* message = nullptr;
    const int rc = sqlite3_exec(db, all.c_str(), nullptr, nullptr, &message);
    // The text belongs to SQLite, so it is copied before it is freed. The pointer stays null on
    // success, and sqlite3_free accepts null.
    std::string error = message ? message : "";
    sqlite3_free(message);
    // Closing also rolls back the transaction if a statement failed before COMMIT, and it releases
    // the file so that reopen() can use it. The result code was saved earlier for this reason.
    sqlite3_close(db);
    if (rc != SQLITE_OK) return Error{error};
    return okStatus();
  }

 private:
  // Shared by all instances in the process, because each test builds a new backend and a counter
  // per instance would give each of them the same directory.
  static inline int counter_ = 0;
  fs::path dir_;
};

// Reads just the first line of the file that the environment variable names. The callers append a
// dbname to it, so the line must be in the keyword form that can be extended in this way, not a
// URI.
std::string pgConninfo() {
  const char* file = std::getenv("ZAQORA_TEST_PG");
  if (!file) return "";
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

class PostgresBackend : public Backend {
 public:
  // Creates a new database through a connection to the postgres database, since a database cannot
  // be created from inside itself. The name is kept in name_ for later calls to reopen() and
  // writeOld().
  Result<std::unique_ptr<Store>> fresh() override {
    const auto admin = pgConninfo();
    // A database of its own per test; the name comes from this process, not from outside.
    name_ = "contract_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++);
    try {
      pqxx::connection c(admin + " dbname=postgres");
      // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction block, so these
      // statements run in a nontransaction, where each takes effect at once.
      pqxx::nontransaction w(c);
      w.exec("DROP DATABASE IF EXISTS " + c.quote_name(name_));
      w.exec("CREATE DATABASE " + c.quote_name(name_));
    } catch (const std::exception& e) {
      // pqxx reports failures by throwing. They are turned into an Error here so that both
      // backends fail in the same way for the fixture.
      return Error{e.what()};
    }
    return reopen();
  }
  // Needs name_ from an earlier fresh(), which SetUp calls before the test body runs.
  Result<std::unique_ptr<Store>> reopen() override {
    return openStore("", pgConninfo() + " dbname=" + name_);
  }
  // Mirrors the SQLite version, but replaces the database under the same name. PostgreSQL refuses
  // to drop a database that still has connections, which is why a test must reset its store first.
  Status writeOld(int version, const std::string& sql) override {
    try {
      {
        // This connection lives in its own block, so it is closed before the new database is
        // opened and filled.
        pqxx::connection c(pgConninfo() + " dbname=postgres");
        pqxx::nontransaction w(c);
        w.exec("DROP DATABASE IF EXISTS " + c.quote_name(name_));
        w.exec("CREATE DATABASE " + c.quote_name(name_));
      }
      pqxx::connection c(pgConninfo() + " dbname=" + name_);
      // Here a real transaction is wanted: if a migration or the caller's SQL throws, the work
      // object is destroyed without a commit and the new database stays without tables.
      pqxx::work w(c);
      w.exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
      for (int v = 0; v < version; ++v) {
        w.exec(std::string(schemaMigrations()[v]));
        // One row is written for each migration, numbered from 1. Version 3 leaves the rows 1, 2
        // and 3, where the SQLite backend keeps a single number.
        w.exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(v + 1) + ")");
      }
      w.exec(sql);
      w.commit();
      return okStatus();
    } catch (const std::exception& e) {
      return Error{e.what()};
    }
  }

 private:
  static inline int counter_ = 0;
  std::string name_;
};

// Fills in the fields that decide how gems are counted and leaves the rest at their defaults.
// Tests set join, inv, seasons, seasonOrder or daily afterwards when they need them.
SyncRequest request(std::string player, std::string device, std::int64_t seq, std::int64_t delta) {
  SyncRequest r;
  r.game = "zaqpop";
  r.player = std::move(player);
  r.device = std::move(device);
  r.seq = seq;
  r.delta = delta;
  return r;
}

// The prefix decides how an id may come to life in these tests. A zk_ id is created by its first
// sync, while a zp_ id is unknown until addPlayer has been called for it.
const std::string kMade = "zk_0123456789abcdefghjk";
const std::string kIssued = "zp_0123456789abcdefghjkmnpq";

class StoreContract : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so each test has its own store. A failed
  // assertion here makes GoogleTest skip the test body, which would otherwise use a null store_.
  void SetUp() override {
    if (std::getenv("ZAQORA_TEST_PG")) {
      backend_ = std::make_unique<PostgresBackend>();
    } else {
      backend_ = std::make_unique<SqliteBackend>();
    }
    auto s = backend_->fresh();
    ASSERT_TRUE(s.ok()) << s.error();
    store_ = std::move(s.value());
  }

  // For syncs that must succeed for a known player. It returns a value, so it cannot use ASSERT,
  // which returns from the function without one. It records the failure and returns an empty state
  // instead, and the caller's own checks then go on.
  PlayerState syncOk(const SyncRequest& r) {
    auto out = store_->sync(r);
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error());
    if (!out.ok()) return {};
    EXPECT_TRUE(out->known);
    return out->player;
  }

  // Members are destroyed in reverse order, so store_ closes before backend_ removes the directory
  // under it. Swapping these two lines would delete the files while the store is still open.
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Store> store_;
};

// Proves that the first sync both creates the player and stores what came with it. The state read
// back is compared with the whole answer, then with the sent values, so an answer and a store that
// were wrong in the same way would still be noticed.
TEST_F(StoreContract, ADeviceMadeIdIsCreatedByItsFirstSyncAndKeepsWhatItSent) {
  auto r = request(kMade, "device000001", 1, 40);
  r.inv = {"winter-board", "aurora-board"};
  r.seasons["winter-2026"] = Progress{12, {0, 1}, {}};
  r.seasonOrder = {"winter-2026"};
  r.daily = Daily{"2026-12-14", 2, 5};
  const auto answer = syncOk(r);
  EXPECT_EQ(answer.gems, 40);

  auto stored = store_->player(kMade);
  ASSERT_TRUE(stored.ok()) << stored.error();
  ASSERT_TRUE(stored->has_value());
  EXPECT_EQ(**stored, answer);
  EXPECT_EQ((*stored)->inv, (std::vector<std::string>{"winter-board", "aurora-board"}));
  EXPECT_EQ((*stored)->seasons.at("winter-2026"), (Progress{12, {0, 1}, {}}));
  EXPECT_EQ((*stored)->daily, (Daily{"2026-12-14", 2, 5}));
}

// Two different reasons for a refusal are tried: a join may not create even a device-made id, and
// an issued id may not be created by a plain sync. A refusal is a successful call with known set
// to false, not an error.
TEST_F(StoreContract, JoinsAndIssuedIdsOfUnknownPlayersAreRefusedAndStoreNothing) {
  auto join = request(kMade, "device000001", 1, 40);
  join.join = true;
  for (const auto& r : {join, request(kIssued, "device000001", 1, 40)}) {
    auto out = store_->sync(r);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_FALSE(out->known) << r.player;
    auto stored = store_->player(r.player);
    ASSERT_TRUE(stored.ok());
    EXPECT_FALSE(stored->has_value()) << r.player;
  }
}

TEST_F(StoreContract, AnIssuedPlayerCanBeJoinedAndIsIssuedOnce) {
  auto added = store_->addPlayer(kIssued);
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_TRUE(*added);
  auto again = store_->addPlayer(kIssued);
  ASSERT_TRUE(again.ok());
  // The second call succeeds but answers false, as the id was already there. The later syncs show
  // that the player can still be used: 25 from one device and 5 from another make 30.
  EXPECT_FALSE(*again);

  auto join = request(kIssued, "device000001", 1, 25);
  join.join = true;
  EXPECT_EQ(syncOk(join).gems, 25);
  EXPECT_EQ(syncOk(request(kIssued, "device000002", 1, 5)).gems, 30);
}

// A device's mark is the highest seq counted for it and the delta counted under that seq. A repeat
// of the same seq adds just the difference, so losing a mark on reopening would count the old
// delta again.
TEST_F(StoreContract, SeqMarksPerDeviceSurviveReopening) {
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 30)).gems, 30);
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, 10)).gems, 40);  // its own mark
  {
    // The new store is opened before the assignment destroys the old one, so the marks cannot come
    // from memory and must be read from storage.
    auto reopened = backend_->reopen();
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    store_ = std::move(reopened.value());
  }
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 30)).gems, 40);  // retry: nothing new
  // The mark holds 30 for seq 1, so a retry with 45 adds 15: 40 becomes 55.
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 45)).gems, 55);  // retry with 15 more
  EXPECT_EQ(syncOk(request(kMade, "device000002", 0 + 1, 10)).gems, 55);
  // Seq 2 is newer than the mark, so the whole delta counts: 55 - 100 stops at 0. After this the
  // device stands at seq 2, which makes the next request with seq 1 stale, and its 500 is ignored.
  EXPECT_EQ(syncOk(request(kMade, "device000001", 2, -100)).gems, 0);  // never below 0
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 500)).gems, 0);   // stale
}

TEST_F(StoreContract, ConcurrentSyncsOfOnePlayerAreAllCounted) {
  // The player is created before the threads start, with a device none of them uses and a delta of
  // 0, so that it does not disturb the total.
  ASSERT_EQ(syncOk(request(kMade, "device000000", 1, 0)).gems, 0);
  constexpr int kThreads = 6, kEach = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread is its own device with its own marks. Shared marks would make one thread's seq
      // stale after another had gone further, and its gems would rightly be left out.
      const std::string device = "device00000" + std::to_string(t + 1);
      for (int seq = 1; seq <= kEach; ++seq) {
        // Every request twice: the duplicate must add nothing.
        for (int copy = 0; copy < 2; ++copy) {
          auto out = store_->sync(request(kMade, device, seq, 3));
          if (!out.ok() || !out->known) ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto stored = store_->player(kMade);
  ASSERT_TRUE(stored.ok() && stored->has_value());
  // 6 threads with 25 seqs of 3 gems make 450. A lost update would give less, and a duplicate
  // counted as new would give more.
  EXPECT_EQ((*stored)->gems, kThreads * kEach * 3);
}

// A retry whose delta matches what was counted still carries newer looks, points and the daily
// gift; they are stored, not only answered.
TEST_F(StoreContract, ARetryWithTheSameDeltaStoresItsMerges) {
  auto first = request(kMade, "device000001", 1, 10);
  first.seasons["winter-2026"] = Progress{100, {}, {}};
  first.seasonOrder = {"winter-2026"};
  syncOk(first);
  auto retry = first;
  retry.seasons["winter-2026"].pts = 150;
  retry.inv = {"aurora-board"};
  retry.daily = Daily{"2026-12-14", 1, 1};
  const auto answer = syncOk(retry);
  // The delta was counted by the first try, so the balance stays at 10 while the points, the item
  // and the daily gift still change. An early return for an unchanged delta would lose them.
  EXPECT_EQ(answer.gems, 10);
  auto stored = store_->player(kMade);
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ(**stored, answer);
  EXPECT_EQ((*stored)->seasons.at("winter-2026").pts, 150);
  EXPECT_EQ((*stored)->inv, std::vector<std::string>{"aurora-board"});
  EXPECT_EQ((*stored)->daily, (Daily{"2026-12-14", 1, 1}));
}

// A device that left a player and joined it again starts at seq 1 below its old mark: the answer
// says so and where the device stands, and the next seq above that is counted.
TEST_F(StoreContract, AStaleRequestIsToldWhereItsDeviceStands) {
  // Five syncs of 1 gem bring the balance to 5 and the device's mark to seq 5. The rejoin with seq
  // 1 is below that, so its 7 gems are not counted.
  for (int seq = 1; seq <= 5; ++seq) syncOk(request(kMade, "device000001", seq, 1));
  auto rejoin = request(kMade, "device000001", 1, 7);
  rejoin.join = true;
  auto out = store_->sync(rejoin);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(out->stale);
  EXPECT_EQ(out->seq, 5);
  EXPECT_EQ(out->player.gems, 5);
  // One above the seq that the stale answer reported. It counts in full, so 5 + 7 = 12.
  rejoin.seq = 6;
  out = store_->sync(rejoin);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_FALSE(out->stale);
  EXPECT_EQ(out->seq, 6);
  EXPECT_EQ(out->player.gems, 12);
}

// A spend that stopped at zero, retried with a smaller spend, must not give back more than the
// first try took.
TEST_F(StoreContract, ARetryAfterTheBalanceStoppedAtZeroMintsNothing) {
  syncOk(request(kMade, "device000001", 1, 10));
  // The balance is 10, so a spend of 50 takes just 10. What counts for a later retry is the 10
  // that was taken, not the 50 that was asked for.
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -50)).gems, 0);
  // Comparing the deltas alone would give 30 back, as -20 is 30 more than -50. Instead the retry
  // is worked out as if the first try had not happened: 10 - 20 stops at 0 again.
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -20)).gems, 0);
  // Worked out from the same 10: 10 - 5 leaves 5. The following retry with -50 brings it back to
  // 0, so a retry can move the balance in either direction.
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -5)).gems, 5);
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -50)).gems, 0);
  {
    auto reopened = backend_->reopen();
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    store_ = std::move(reopened.value());
  }
  // A retry with 0 takes nothing, so the full 10 returns and no more. It comes after reopening, so
  // the amount really taken must have been stored with the mark.
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, 0)).gems, 10);
}

// Five hellos are sent, one of them on another day. The four of 2026-12-15 fall into three groups,
// as the two that match in every field share a row with count 2.
TEST_F(StoreContract, HellosAreCountedPerDayGamePlatformAndNewness) {
  ASSERT_TRUE(store_->countHello("2026-12-14", {"zaqpop", "web", true}).ok());
  ASSERT_TRUE(store_->countHello("2026-12-15", {"zaqpop", "web", true}).ok());
  ASSERT_TRUE(store_->countHello("2026-12-15", {"zaqpop", "web", true}).ok());
  ASSERT_TRUE(store_->countHello("2026-12-15", {"zaqpop", "web", false}).ok());
  ASSERT_TRUE(store_->countHello("2026-12-15", {"zaqpop", "windows", false}).ok());
  auto rows = store_->hellos("2026-12-15");
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  const auto& r = *rows;
  // The rows are checked by position, so their order is part of the promise: by platform, and
  // within a platform returning devices before new ones.
  EXPECT_EQ(r[0].platform, "web");
  EXPECT_FALSE(r[0].isNew);
  EXPECT_EQ(r[0].count, 1);
  EXPECT_EQ(r[1].platform, "web");
  EXPECT_TRUE(r[1].isNew);
  EXPECT_EQ(r[1].count, 2);
  EXPECT_EQ(r[2].platform, "windows");
  EXPECT_TRUE(store_->ping().ok());
}

TEST_F(StoreContract, ASyncSaysHowItsSeqStoodAndWhatItChanged) {
  struct Case {
    const char* what;
    std::int64_t seq, delta;
    SeqCase seqCase;
    std::int64_t change;
    bool created;
  };
  // Balance after each: 30, 40 (the retry carries 10 more), 40, 0 (clamped at zero).
  const Case cases[] = {{"first", 1, 30, SeqCase::Newer, 30, true},
                        {"retry with more", 1, 40, SeqCase::Retry, 10, false},
                        {"the same retry again", 1, 40, SeqCase::Retry, 0, false},
                        {"spend past zero", 2, -100, SeqCase::Newer, -40, false}};
  // The cases build on each other and must run in this order. A change is what really happened to
  // the balance: the retry adds 40 - 30 = 10, and the spend of 100 reports -40, since 40 was all
  // there was.
  for (const auto& c : cases) {
    auto out = store_->sync(request(kMade, "device000001", c.seq, c.delta));
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->seqCase, c.seqCase) << c.what;
    EXPECT_EQ(out->gemsChange, c.change) << c.what;
    EXPECT_EQ(out->created, c.created) << c.what;
  }
  // The device stands at seq 2 after the last case, so seq 1 is stale and changes nothing.
  auto stale = store_->sync(request(kMade, "device000001", 1, 5));
  ASSERT_TRUE(stale.ok()) << stale.error();
  EXPECT_EQ(stale->seqCase, SeqCase::Stale);
  EXPECT_EQ(stale->gemsChange, 0);
}

// Covers a player's data from export to deletion. The deletion must leave a lasting trace of the
// id, because a zk_ id that was simply forgotten would be created again by its next sync.
TEST_F(StoreContract, AnExportHoldsEverythingAndADeletedIdIsRefusedFromThenOn) {
  auto r = request(kMade, "device000001", 3, 40);
  r.inv = {"aurora-board"};
  r.seasons["winter-2026"] = Progress{12, {0}, {}};
  r.seasonOrder = {"winter-2026"};
  r.daily = Daily{"2026-12-14", 2, 5};
  const auto answer = syncOk(r);
  syncOk(request(kMade, "device000002", 1, 2));
  // Another player with the same device name as the first. Deleting by device name alone would
  // damage this one, which the end of the test would show.
  syncOk(request("zk_abcdefghjk0123456789", "device000001", 1, 7));

  auto record = store_->exportPlayer(kMade);
  ASSERT_TRUE(record.ok()) << record.error();
  ASSERT_TRUE(record->has_value());
  EXPECT_EQ((*record)->state.gems, answer.gems + 2);
  EXPECT_EQ((*record)->state.inv, answer.inv);
  EXPECT_EQ((*record)->state.daily, answer.daily);
  ASSERT_EQ((*record)->devices.size(), 2u);
  EXPECT_EQ((*record)->devices[0].device, "device000001");
  // A mark is the last seq and the delta counted under it. The first device began at seq 3, which
  // is accepted, so seqs need not start at 1.
  EXPECT_EQ((*record)->devices[0].mark, (DeviceMark{3, 40}));
  EXPECT_EQ((*record)->devices[1].mark, (DeviceMark{1, 2}));
  EXPECT_FALSE((*record)->created.empty());

  auto deleted = store_->deletePlayer(kMade);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(*deleted);
  auto again = store_->deletePlayer(kMade);
  ASSERT_TRUE(again.ok()) << again.error();
  // Deleting an id that is already gone is not an error. It answers false, which tells the caller
  // that nothing was removed this time.
  EXPECT_FALSE(*again);
  auto gone = store_->exportPlayer(kMade);
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_FALSE(gone->has_value());
  // Neither a sync of the device-made id nor issuing the id makes the player again.
  auto out = store_->sync(request(kMade, "device000001", 4, 5));
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_FALSE(out->known);
  auto added = store_->addPlayer(kMade);
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_FALSE(*added);
  // Others keep what they had.
  auto other = store_->player("zk_abcdefghjk0123456789");
  ASSERT_TRUE(other.ok()) << other.error();
  ASSERT_TRUE(other->has_value());
  EXPECT_EQ((*other)->gems, 7);
}

}  // namespace
}  // namespace zaqora

namespace zaqora {
namespace {

// Makes a run on one fixed game and day, so a test names just what it compares. The order argument
// stands for the time of arrival and settles which of two equal runs is listed first.
DailyRunRecord dailyRun(std::string player, bool won, int score, std::int64_t order,
                        std::string look = "bubble") {
  return DailyRunRecord{"zaqpop", std::move(player), "2026-12-16", std::move(look),
                        DailyScore{score, won, won ? 2 : 0, 1, 0, 12},
                        R"([{"dx":0,"dy":-1}])", order};
}

// Reduces a board to names and scores so that a test can compare it with a short list. For a
// player without a name it uses the last four symbols of the id, so zk_bbbbbbbbbbbbbbbbbbbb
// becomes Player bbbb.
std::vector<std::pair<std::string, int>> shown(const DailyBoard& board) {
  std::vector<std::pair<std::string, int>> out;
  // A player without a chosen name is stored with none; the answer makes one from the id.
  for (const auto& e : board.top)
    out.emplace_back(e.name.empty() ? "Player " + e.player.substr(e.player.size() - 4) : e.name,
                     e.score.score);
  return out;
}

// Ada's lost run with 9000 points is first while she is alone. Two wins with 3000 then pass it,
// and her own later win with 1200 replaces it although it has fewer points.
TEST_F(StoreContract, TheDailyBoardKeepsEachPlayersBestRunAndOrdersWonThenScoreThenFirst) {
  const std::string ada = "zk_aaaaaaaaaaaaaaaaaaaa", bo = "zk_bbbbbbbbbbbbbbbbbbbb",
                    cy = "zk_cccccccccccccccccccc";
  auto first = store_->submitDailyRun(dailyRun(ada, false, 9000, 1), std::string("Ada"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->known);
  EXPECT_TRUE(first->kept);
  EXPECT_EQ(first->entry.rank, 1);
  EXPECT_EQ(first->played, 1);
  // A device-made id became a player with the name it sent.
  ASSERT_TRUE(store_->player(ada)->has_value());

  ASSERT_TRUE(store_->submitDailyRun(dailyRun(bo, true, 3000, 2), std::nullopt).ok());
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(cy, true, 3000, 3), std::nullopt).ok());
  // Ada wins later with fewer points: a win beats any loss, so it replaces her lost run.
  auto better = store_->submitDailyRun(dailyRun(ada, true, 1200, 4), std::nullopt);
  ASSERT_TRUE(better.ok());
  EXPECT_TRUE(better->kept);
  // Two winning runs with 3000 stand above her 1200, so her rank is 2 + 1 = 3.
  EXPECT_EQ(better->entry.rank, 3);
  // A worse run afterwards is not kept, and her rank stays.
  auto worse = store_->submitDailyRun(dailyRun(ada, true, 1100, 5), std::nullopt);
  ASSERT_TRUE(worse.ok());
  EXPECT_FALSE(worse->kept);
  EXPECT_EQ(worse->entry.rank, 3);
  // The answer to a run that was not kept shows the kept one, 1200, and not the 1100 just sent.
  EXPECT_EQ(worse->entry.score.score, 1200);
  // Another look's board is its own.
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(cy, true, 50, 6, "orb"), std::nullopt).ok());

  auto board = store_->dailyBoard("zaqpop", "2026-12-16", "bubble", cy, 20);
  ASSERT_TRUE(board.ok()) << board.error();
  EXPECT_EQ(board->played, 3);
  EXPECT_EQ(shown(*board), (std::vector<std::pair<std::string, int>>{
                               {"Player bbbb", 3000}, {"Player cccc", 3000}, {"Ada", 1200}}));
  ASSERT_TRUE(board->me.has_value());
  // Cy's run equals Bo's: listed after it, as it came later, but sharing its rank.
  EXPECT_EQ(board->me->rank, 1);
  EXPECT_EQ(board->top[0].rank, 1);
  EXPECT_EQ(board->top[1].rank, 1);
  EXPECT_EQ(board->top[2].rank, 3);
  EXPECT_EQ(store_->dailyBoard("zaqpop", "2026-12-16", "orb", "", 20)->played, 1);
  // The limit cuts the listed runs and not the board itself; here one run is listed.
  EXPECT_EQ(store_->dailyBoard("zaqpop", "2026-12-16", "bubble", bo, 1)->top.size(), 1u);
}

TEST_F(StoreContract, HiddenRunsStayStoredButLeaveTheBoardAndUnknownIssuedIdsStoreNothing) {
  const std::string ada = "zk_aaaaaaaaaaaaaaaaaaaa", bo = "zk_bbbbbbbbbbbbbbbbbbbb";
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(ada, true, 5000, 1), std::nullopt).ok());
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(bo, true, 4000, 2), std::nullopt).ok());
  auto hidden = store_->hideDailyRuns("2026-12-16", ada);
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  // The result is the number of runs whose state changed, not the number of players.
  EXPECT_EQ(*hidden, 1);
  auto board = store_->dailyBoard("zaqpop", "2026-12-16", "bubble", ada, 20);
  EXPECT_EQ(board->played, 1);
  EXPECT_EQ(shown(*board), (std::vector<std::pair<std::string, int>>{{"Player bbbb", 4000}}));
  EXPECT_FALSE(board->me.has_value());
  auto runs = store_->dailyRuns("2026-12-16");
  ASSERT_TRUE(runs.ok());
  // Hiding does not delete: the list of stored runs still has both, while the board above shows
  // one and gives the hidden player no place of their own.
  EXPECT_EQ(runs->size(), 2u);
  EXPECT_EQ(store_->dailyRuns("2026-12-15")->size(), 0u);

  // This id was not issued with addPlayer, so the run is refused without an error. The next checks
  // make sure that neither a player nor a run was written on the way.
  auto unknown = store_->submitDailyRun(dailyRun(kIssued, true, 1, 3), std::string("Eve"));
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(unknown->known);
  EXPECT_FALSE(store_->player(kIssued)->has_value());
  EXPECT_EQ(store_->dailyRuns("")->size(), 2u);

  EXPECT_TRUE(*store_->setDisplayName(bo, "Bo Peep"));
  // Naming an unknown player answers false and must not create one.
  EXPECT_FALSE(*store_->setDisplayName(kIssued, "Nobody"));
  EXPECT_EQ(store_->dailyBoard("zaqpop", "2026-12-16", "bubble", "", 20)->top[0].name, "Bo Peep");
}

TEST_F(StoreContract, DeletingAPlayerTakesTheirDailyRunsAndTheIdCannotReturnThroughTheBoard) {
  const std::string ada = "zk_aaaaaaaaaaaaaaaaaaaa", bo = "zk_bbbbbbbbbbbbbbbbbbbb";
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(ada, true, 900, 1), std::string("Ada")).ok());
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(bo, true, 500, 2), std::nullopt).ok());
  auto deleted = store_->deletePlayer(ada);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(*deleted);
  auto board = store_->dailyBoard("zaqpop", "2026-12-16", "bubble", "", 20);
  ASSERT_TRUE(board.ok()) << board.error();
  EXPECT_EQ(board->played, 1);
  EXPECT_EQ(shown(*board), (std::vector<std::pair<std::string, int>>{{"Player bbbb", 500}}));
  auto runs = store_->dailyRuns("2026-12-16");
  ASSERT_TRUE(runs.ok()) << runs.error();
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].player, bo);
  // The id is device-made, so a submission would normally create the player. The earlier deletion
  // has to win here too, just as it does for a sync.
  auto again = store_->submitDailyRun(dailyRun(ada, true, 950, 3), std::string("Ada"));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(again->known);
  EXPECT_FALSE(store_->player(ada)->has_value());
}


// Equal runs share a rank (1, 2, 2, 4) and are listed in the order they came.
TEST_F(StoreContract, EqualRunsShareARankAndAreListedInTheOrderTheyCame) {
  const std::string ada = "zk_aaaaaaaaaaaaaaaaaaaa", bo = "zk_bbbbbbbbbbbbbbbbbbbb",
                    cy = "zk_cccccccccccccccccccc", di = "zk_dddddddddddddddddddd";
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(cy, true, 700, 1), std::nullopt).ok());
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(di, true, 500, 2), std::nullopt).ok());
  auto second = store_->submitDailyRun(dailyRun(ada, true, 500, 3), std::nullopt);
  ASSERT_TRUE(second.ok()) << second.error();
  // One run is strictly better than this one, so the rank is 2, shared with the equal run before
  // it. The next run has three above it and gets rank 4, so rank 3 stays empty.
  EXPECT_EQ(second->entry.rank, 2);
  EXPECT_EQ(second->played, 3);
  auto last = store_->submitDailyRun(dailyRun(bo, true, 400, 4), std::nullopt);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->entry.rank, 4);
  auto board = store_->dailyBoard("zaqpop", "2026-12-16", "bubble", ada, 20);
  ASSERT_TRUE(board.ok()) << board.error();
  std::vector<std::pair<std::string, std::int64_t>> ranks;
  for (const auto& e : board->top) ranks.emplace_back(e.player, e.rank);
  EXPECT_EQ(ranks, (std::vector<std::pair<std::string, std::int64_t>>{
                       {cy, 1}, {di, 2}, {ada, 2}, {bo, 4}}));
  EXPECT_EQ(board->me->rank, 2);
}

// A small model of the board: every kept run, ranked by brute force.
struct ModelRun {
  bool won = false;
  int score = 0;
  std::int64_t order = 0;
  bool hidden = false;
};
using ModelKey = std::tuple<std::string, std::string, std::string>;  // day, look, player

// A second, slow way to get the same answers: it scans every run on each question and keeps no
// counts. The random test sends each change to both the store and this model and compares the
// results.
struct BoardModel {
  std::map<ModelKey, ModelRun> runs;

  // Returns whether the run was kept. The first run of a player on a day and look is kept whatever
  // its result; later ones must beat the kept run.
  bool submit(const DailyRunRecord& r) {
    auto found = runs.find({r.day, r.look, r.player});
    if (found == runs.end()) {
      runs[{r.day, r.look, r.player}] = {r.score.won, r.score.score, r.order, false};
      return true;
    }
    auto& kept = found->second;
    if (!isBetterRun({r.score.won, r.score.score, r.order}, {kept.won, kept.score, kept.order}))
      return false;
    // The hidden state belongs to the player's place on the board and not to a single run, so a
    // better run does not bring a hidden player back.
    kept = {r.score.won, r.score.score, r.order, kept.hidden};
    return true;
  }
  std::int64_t setHidden(const std::string& day, const std::string& player, bool hidden) {
    std::int64_t n = 0;
    for (auto& [key, run] : runs) {
      // A run already in the wanted state is not counted, so hiding twice gives 0 the second time.
      if (std::get<0>(key) == day && std::get<2>(key) == player && run.hidden != hidden) {
        run.hidden = hidden;
        ++n;
      }
    }
    return n;
  }
  // The shown runs of a board in board order, as (player, run).
  std::vector<std::pair<std::string, ModelRun>> shown(const std::string& day,
                                                      const std::string& look) const {
    std::vector<std::pair<std::string, ModelRun>> out;
    for (const auto& [key, run] : runs) {
      if (std::get<0>(key) == day && std::get<1>(key) == look && !run.hidden)
        out.emplace_back(std::get<2>(key), run);
    }
    // Wins come first, then higher scores, then earlier arrival. Arrival settles the listing
    // alone; it plays no part in the rank.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      if (a.second.won != b.second.won) return a.second.won;
      if (a.second.score != b.second.score) return a.second.score > b.second.score;
      return a.second.order < b.second.order;
    });
    return out;
  }
  static std::int64_t rankIn(const std::vector<std::pair<std::string, ModelRun>>& board,
                             const ModelRun& run) {
    // The rank is one more than the number of strictly better runs. For wins with 700, 500, 500
    // and 400 this gives 1, 2, 2 and 4, because equal runs do not count against each other.
    std::int64_t above = 0;
    for (const auto& [p, r] : board)
      if ((r.won && !run.won) || (r.won == run.won && r.score > run.score)) ++above;
    return above + 1;
  }
};

std::string madeId(int n) {
  // The last four symbols differ between players, so default names tell them apart.
  std::string id = "zk_";
  // Sixteen neighbouring symbols from a starting place that depends on n, wrapping after 32. For n
  // = 40 the start is 280 % 32 = 24.
  for (int i = 0; i < 16; ++i) id.push_back(kKeyAlphabet[(n * 7 + i) % 32]);
  // Writes n in base 32 with the lowest digit first, which makes the ids differ for every n below
  // 32^4. For n = 40 the digits are 8, 1, 0 and 0.
  for (int k = 0, m = n; k < 4; ++k, m /= 32) id.push_back(kKeyAlphabet[m % 32]);
  return id;
}

// Ranks, board sizes and the top 20 equal a brute-force ranking over random boards: ties,
// hidden and shown-again runs, players bettering their runs, other days and looks beside.
TEST_F(StoreContract, RanksAndBoardsEqualABruteForceRankingOfRandomBoards) {
  // The seed is fixed so that a failure can be repeated by running the same program again; the
  // step number in a message then leads back to the same state.
  std::mt19937 random(20261216);
  const std::vector<std::string> days{"2026-12-16", "2026-12-17"};
  const std::vector<std::string> looks{"bubble", "orb"};
  std::vector<std::string> players;
  for (int i = 0; i < 40; ++i) players.push_back(madeId(i));
  BoardModel model;
  const auto pick = [&](const auto& list) { return list[random() % list.size()]; };

  // Compares one board with the model in full. A failed ASSERT leaves just this lambda and not the
  // test, so the main loop looks for failures itself.
  const auto checkBoard = [&](const std::string& day, const std::string& look,
                              const std::string& asker) {
    const auto expected = model.shown(day, look);
    auto board = store_->dailyBoard("zaqpop", day, look, asker, kBoardSize);
    ASSERT_TRUE(board.ok()) << board.error();
    EXPECT_EQ(board->played, std::int64_t(expected.size()));
    ASSERT_EQ(board->top.size(), std::min(expected.size(), kBoardSize));
    for (std::size_t i = 0; i < board->top.size(); ++i) {
      const auto& [player, run] = expected[i];
      EXPECT_EQ(board->top[i].player, player) << i;
      EXPECT_EQ(board->top[i].score.score, run.score) << i;
      EXPECT_EQ(board->top[i].score.won, run.won) << i;
      EXPECT_EQ(board->top[i].rank, BoardModel::rankIn(expected, run)) << i;
    }
    // Every rank to watch is the first listed of its equals; a rank a tie skips has no run.
    for (std::int64_t rank = 1; rank <= std::int64_t(expected.size()) + 1; ++rank) {
      std::string first = "none";
      for (const auto& [player, run] : expected) {
        if (BoardModel::rankIn(expected, run) == rank) {
          first = player;
          break;
        }
      }
      auto found = store_->dailyRunAtRank("zaqpop", day, look, rank);
      ASSERT_TRUE(found.ok()) << found.error();
      EXPECT_EQ(*found ? (*found)->entry.player : "none", first) << day << " " << look << " " << rank;
    }
    // The asker is chosen at random and may be hidden or without a run on this board. The store
    // must then leave out their own entry, exactly when the model does not find them.
    const auto mine = std::find_if(expected.begin(), expected.end(),
                                   [&](const auto& e) { return e.first == asker; });
    ASSERT_EQ(board->me.has_value(), mine != expected.end());
    if (board->me) {
      EXPECT_EQ(board->me->rank, BoardModel::rankIn(expected, mine->second));
      EXPECT_EQ(board->me->score.score, mine->second.score);
    }
  };

  std::int64_t order = 0;
  for (int step = 0; step < 400; ++step) {
    const auto player = pick(players);
    const auto day = pick(days);
    // Two of twenty values hide or show a player's runs, so about one step in ten does so. The
    // rest submit runs.
    const int what = int(random() % 20);
    if (what == 0 || what == 1) {
      const bool hide = what == 0;
      auto changed = hide ? store_->hideDailyRuns(day, player) : store_->showDailyRuns(day, player);
      ASSERT_TRUE(changed.ok()) << changed.error();
      // setHidden both changes the model and returns the expected count, so it must run exactly
      // once for each step. The same is true of submit in the other branch.
      EXPECT_EQ(*changed, model.setHidden(day, player, hide)) << step;
    } else {
      const auto look = pick(looks);
      // Few distinct scores, so ties are common.
      auto run = dailyRun(player, random() % 3 != 0, int(random() % 8) * 100, ++order, look);
      run.day = day;
      auto out = store_->submitDailyRun(run, std::nullopt);
      ASSERT_TRUE(out.ok()) << out.error();
      EXPECT_EQ(out->kept, model.submit(run)) << step;
      const auto board = model.shown(day, look);
      EXPECT_EQ(out->played, std::int64_t(board.size())) << step;
      const auto& mine = model.runs[{day, look, player}];
      // A hidden player still gets an answer to a submission, but with rank 0, as their run has no
      // place on the board. The entry is sure to exist in the model, since the submission above
      // stored one.
      EXPECT_EQ(out->entry.rank, mine.hidden ? 0 : BoardModel::rankIn(board, mine)) << step;
    }
    // Comparing whole boards asks for every rank, so it is done after each 25th step, 16 times in
    // 400, and not after every change.
    if (step % 25 == 24) {
      for (const auto& d : days)
        for (const auto& l : looks) checkBoard(d, l, pick(players));
    }
    // Stops at the first step that goes wrong. Once the store and the model differ, later messages
    // would just repeat the same difference.
    if (::testing::Test::HasFailure()) return;
  }
  auto counts = store_->dailyCounts("");
  ASSERT_TRUE(counts.ok()) << counts.error();
  // Compares the stored counts with the same counts worked out from the runs. A change that forgot
  // to update one of them would show here even if no board had read it yet.
  EXPECT_EQ(counts->kept, counts->fromRuns);
  // Two empty lists are equal as well, so this makes sure that the comparison above had something
  // to compare.
  EXPECT_FALSE(counts->kept.empty());

  // Erasing a player takes their runs out of the counts too.
  ASSERT_TRUE(*store_->deletePlayer(players[0]));
  // erase returns the next valid iterator, so the loop steps forward itself only when it keeps an
  // entry.
  for (auto it = model.runs.begin(); it != model.runs.end();)
    it = std::get<2>(it->first) == players[0] ? model.runs.erase(it) : std::next(it);
  for (const auto& d : days)
    for (const auto& l : looks) checkBoard(d, l, players[1]);
  counts = store_->dailyCounts("");
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->kept, counts->fromRuns);
}

// Many writers at once, on the same players and the same (won, score): every count still equals
// the runs stored, and every balance is exact.
TEST_F(StoreContract, ConcurrentRunsAndSyncsKeepEveryCountExact) {
  std::vector<std::string> players;
  for (int i = 0; i < 6; ++i) players.push_back(madeId(100 + i));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  std::atomic<std::int64_t> order{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        // The sum t + i moves each thread through the players in turn while the threads start at
        // different places, so several of them work on one player at once.
        const auto& player = players[(t + i) % players.size()];
        auto run = dailyRun(player, (i + t) % 2 == 0, (i % 4) * 100, ++order,
                            i % 3 == 0 ? "orb" : "bubble");
        if (!store_->submitDailyRun(run, std::nullopt).ok()) ++failures;
        // The same sync twice: the second is a retry and counts nothing more.
        const auto r = request(player, "dev" + std::to_string(t) + "aaaaaaaaa", i + 1, 1);
        if (!store_->sync(r).ok() || !store_->sync(r).ok()) ++failures;
        if (i % 10 == 5 && !store_->hideDailyRuns("2026-12-16", player).ok()) ++failures;
        if (i % 10 == 8 && !store_->showDailyRuns("2026-12-16", player).ok()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto counts = store_->dailyCounts("2026-12-16");
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts->kept, counts->fromRuns);
  std::int64_t gems = 0;
  for (const auto& p : players) gems += (*store_->player(p))->gems;
  // Eight threads send 30 syncs of 1 gem each, which makes 240 over all players. The repeated
  // copies must not raise it.
  EXPECT_EQ(gems, 8 * 30);
}

// A store written before the counts were kept gets them at start-up, built from its runs.
TEST_F(StoreContract, AStoreFromBeforeTheCountsGetsThemBuiltFromItsRuns) {
  // Nothing may hold the store open while writeOld replaces it, so the one made by SetUp is closed
  // first.
  store_.reset();
  const std::string ada = madeId(1), bo = madeId(2), cy = madeId(3), di = madeId(4);
  std::string sql;
  for (const auto& p : {ada, bo, cy, di})
    sql += "INSERT INTO players (id, created) VALUES ('" + p + "', '2026-12-16');";
  // Adds a row directly in SQL, since submitting it through the store would also keep the newer
  // counts that this test wants to see built.
  const auto run = [&](const std::string& p, const char* look, int won, int score, int ord,
                       int hidden) {
    sql += "INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, rainbows, "
           "shots, ord, hidden) VALUES ('zaqpop', '2026-12-16', '" + std::string(look) + "', '" +
           p + "', " + std::to_string(score) + ", " + std::to_string(won) + ", 1, 0, 0, '[]', " +
           std::to_string(ord) + ", " + std::to_string(hidden) + ");";
  };
  run(ada, "bubble", 1, 900, 1, 0);
  run(bo, "bubble", 1, 900, 2, 0);
  run(cy, "bubble", 1, 1200, 3, 1);  // hidden: neither counted nor ranked
  run(di, "bubble", 0, 5000, 4, 0);
  run(ada, "orb", 0, 10, 5, 0);
  // Stops after three migrations, before the one that adds the count tables.
  ASSERT_TRUE(backend_->writeOld(3, sql).ok());

  auto opened = backend_->reopen();
  ASSERT_TRUE(opened.ok()) << opened.error();
  store_ = std::move(opened.value());
  // Cy's hidden run explains the two numbers: four of the five runs are shown and counted, but
  // each of the five gets a share code.
  EXPECT_EQ(store_->openingNotes(),
            (std::vector<std::string>{"daily boards: built the kept counts from 4 shown runs",
                                      "daily boards: gave 5 kept runs a share code"}));
  auto counts = store_->dailyCounts("");
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts->kept, counts->fromRuns);
  auto board = store_->dailyBoard("zaqpop", "2026-12-16", "bubble", di, 20);
  ASSERT_TRUE(board.ok()) << board.error();
  EXPECT_EQ(board->played, 3);
  // Di has the most points but lost, so the two wins with 900 stand above and the rank is 3.
  EXPECT_EQ(board->me->rank, 3);
  auto showCy = store_->showDailyRuns("2026-12-16", cy);
  ASSERT_TRUE(showCy.ok());
  EXPECT_EQ(*showCy, 1);
  // Bo sends the same result again, only later. An equal run is not better, so the first one
  // stays. Cy's 1200 is shown again by now, so Bo moves to rank 2 of 4.
  auto after = store_->submitDailyRun(dailyRun(bo, true, 900, 9), std::nullopt);
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->kept);
  EXPECT_EQ(after->entry.rank, 2);
  EXPECT_EQ(after->played, 4);

  // Opened again, nothing is built twice.
  store_.reset();
  opened = backend_->reopen();
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE((*opened)->openingNotes().empty());
}


// The ranks of a board of equal runs, with the run each one watches: 1, 2, 2, 4.
TEST_F(StoreContract, ARunIsFoundAtItsExactRankAsTheFirstListedOfItsEqualsAndNeverWhenHidden) {
  const std::string ada = madeId(1), bo = madeId(2), cy = madeId(3), di = madeId(4);
  for (const auto& [player, score, order] :
       {std::tuple{ada, 900, 1}, {bo, 500, 2}, {cy, 500, 3}, {di, 400, 4}})
    ASSERT_TRUE(store_->submitDailyRun(dailyRun(player, true, score, order), std::nullopt).ok());
  // Answers with the player found at a rank, or none. It also checks that the entry carries the
  // rank asked for, so a neighbour given for a skipped rank would fail.
  const auto atRank = [&](std::int64_t rank) -> std::string {
    auto found = store_->dailyRunAtRank("zaqpop", "2026-12-16", "bubble", rank);
    EXPECT_TRUE(found.ok()) << found.error();
    if (!found.ok() || !*found) return "none";
    EXPECT_EQ((*found)->entry.rank, rank);
    EXPECT_EQ((*found)->day, "2026-12-16");
    EXPECT_EQ((*found)->shots, R"([{"dx":0,"dy":-1}])");
    return (*found)->entry.player;
  };
  // Before hiding, rank 3 is skipped by the tie at 2, while 0 and 5 lie outside the board. Once
  // Ada is hidden, Bo and Cy share rank 1, so rank 2 is the skipped one and Di moves to 3.
  const struct {
    std::int64_t rank;
    std::string player;
  } before[] = {{0, "none"}, {1, ada}, {2, bo}, {3, "none"}, {4, di}, {5, "none"}},
    afterHiding[] = {{1, bo}, {2, "none"}, {3, di}, {4, "none"}};
  for (const auto& c : before) EXPECT_EQ(atRank(c.rank), c.player) << c.rank;
  EXPECT_FALSE(*store_->dailyRunAtRank("zaqpop", "2026-12-16", "orb", 1));
  EXPECT_FALSE(*store_->dailyRunAtRank("zaqpop", "2026-12-15", "bubble", 1));
  ASSERT_TRUE(store_->hideDailyRuns("2026-12-16", ada).ok());
  for (const auto& c : afterHiding) EXPECT_EQ(atRank(c.rank), c.player) << "hidden: " << c.rank;
}

// A player's own run, and the share code that names it: the code is the one the submission gave,
// stays when the run is bettered, and finds nothing once hidden, unknown or of another game.
TEST_F(StoreContract, AnOwnRunAndItsShareCodeFindTheKeptRunAndTheCodeOutlivesBettering) {
  const std::string ada = madeId(1), bo = madeId(2);
  auto first = store_->submitDailyRun(dailyRun(ada, false, 300, 1), std::string("Ada"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(isRunCode(first->code)) << first->code;
  auto other = store_->submitDailyRun(dailyRun(bo, true, 200, 2), std::nullopt);
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_NE(other->code, first->code);
  // The same player on another look has a run, and a code, of its own.
  auto orb = store_->submitDailyRun(dailyRun(ada, true, 10, 3, "orb"), std::nullopt);
  ASSERT_TRUE(orb.ok()) << orb.error();
  EXPECT_NE(orb->code, first->code);

  // A win with 250 replaces the loss with 300. A shared code must go on finding the player's run
  // after that, so the code stays while the run behind it changes.
  auto bettered = store_->submitDailyRun(dailyRun(ada, true, 250, 4), std::nullopt);
  ASSERT_TRUE(bettered.ok()) << bettered.error();
  EXPECT_TRUE(bettered->kept);
  EXPECT_EQ(bettered->code, first->code);
  auto worse = store_->submitDailyRun(dailyRun(ada, true, 100, 5), std::nullopt);
  ASSERT_TRUE(worse.ok());
  // This run is not kept, yet the answer still carries the code of the kept one.
  EXPECT_EQ(worse->code, first->code);

  auto own = store_->ownDailyRun("zaqpop", "2026-12-16", "bubble", ada);
  ASSERT_TRUE(own.ok()) << own.error();
  ASSERT_TRUE(own->has_value());
  EXPECT_EQ((*own)->entry.score.score, 250);
  EXPECT_EQ((*own)->entry.rank, 1);
  // The name came with the first submission. The later ones sent none, and that must not clear it.
  EXPECT_EQ((*own)->entry.name, "Ada");
  EXPECT_EQ((*own)->code, first->code);
  auto byCode = store_->dailyRunByCode("zaqpop", first->code);
  ASSERT_TRUE(byCode.ok()) << byCode.error();
  ASSERT_TRUE(byCode->has_value());
  EXPECT_EQ((*byCode)->entry.player, ada);
  EXPECT_EQ((*byCode)->day, "2026-12-16");
  EXPECT_EQ((*byCode)->look, "bubble");
  EXPECT_EQ((*byCode)->entry.score.score, 250);
  EXPECT_EQ((*byCode)->entry.rank, 1);
  EXPECT_EQ((*store_->dailyRunByCode("zaqpop", orb->code))->look, "orb");

  EXPECT_FALSE(*store_->dailyRunByCode("zaqpop", "zzzzzzzzzz"));
  EXPECT_FALSE(*store_->dailyRunByCode("other", first->code));
  EXPECT_FALSE(*store_->ownDailyRun("zaqpop", "2026-12-16", "bubble", madeId(9)));
  EXPECT_FALSE(*store_->ownDailyRun("zaqpop", "2026-12-15", "bubble", ada));
  ASSERT_TRUE(store_->hideDailyRuns("2026-12-16", ada).ok());
  EXPECT_FALSE(*store_->ownDailyRun("zaqpop", "2026-12-16", "bubble", ada));
  EXPECT_FALSE(*store_->dailyRunByCode("zaqpop", first->code));
  // Bo was second behind 250 and becomes first once Ada is hidden, so the rank of an own run
  // follows what the board shows.
  EXPECT_EQ((*store_->ownDailyRun("zaqpop", "2026-12-16", "bubble", bo))->entry.rank, 1);
}

// The kept days of a look, newest first: how many played each and the first of its board.
TEST_F(StoreContract, TheDaysOfALookSayHowManyPlayedAndWhoseRunIsFirst) {
  const auto on = [&](const std::string& player, const char* day, const char* look, bool won,
                      int score, std::int64_t order) {
    auto run = dailyRun(player, won, score, order, look);
    run.day = day;
    ASSERT_TRUE(store_->submitDailyRun(run, std::nullopt).ok());
  };
  // The most points of the day, but a loss, so it must not be the day's best. The two wins with
  // 100 are equal, and the one that came first takes that place.
  on(madeId(1), "2026-12-16", "bubble", false, 9000, 1);
  on(madeId(2), "2026-12-16", "bubble", true, 100, 2);
  on(madeId(3), "2026-12-16", "bubble", true, 100, 3);
  on(madeId(1), "2026-12-14", "bubble", true, 700, 4);
  on(madeId(2), "2026-12-14", "bubble", true, 800, 5);
  on(madeId(1), "2026-12-10", "bubble", true, 50, 6);  // before the first day asked for
  on(madeId(4), "2026-12-15", "orb", true, 999, 7);    // another look
  // Hiding the 800 leaves one shown run on that day. Both the number played and the best run must
  // follow, giving 1 and 700.
  ASSERT_TRUE(store_->hideDailyRuns("2026-12-14", madeId(2)).ok());

  auto days = store_->dailyDays("zaqpop", "bubble", "2026-12-11");
  ASSERT_TRUE(days.ok()) << days.error();
  std::vector<std::tuple<std::string, std::int64_t, std::string, int>> got;
  for (const auto& d : *days) {
    ASSERT_TRUE(d.best.has_value()) << d.day;
    got.emplace_back(d.day, d.played, d.best->player, d.best->score.score);
  }
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::int64_t, std::string, int>>{
                     {"2026-12-16", 3, madeId(2), 100}, {"2026-12-14", 1, madeId(1), 700}}));
  EXPECT_TRUE(store_->dailyDays("zaqpop", "pop", "2026-12-01")->empty());
}

// Runs of days before the keep go with their part of the counts, in batches; newer ones stay.
TEST_F(StoreContract, TheSweepDeletesOldRunsInBatchesAndLeavesEveryCountExact) {
  std::int64_t order = 0;
  for (const char* day : {"2026-12-01", "2026-12-02", "2026-12-03"}) {
    for (int p = 0; p < 3; ++p) {
      for (const char* look : {"bubble", "orb"}) {
        // Players 0 and 2 get equal winning runs with 0 points, and player 1 a loss with 100.
        // Equal runs share one count, so the sweep has to lower such counts by the right number
        // and not just by one.
        auto run = dailyRun(madeId(p), p != 1, 100 * (p % 2), ++order, look);
        run.day = day;
        ASSERT_TRUE(store_->submitDailyRun(run, std::nullopt).ok());
      }
    }
  }
  ASSERT_TRUE(store_->hideDailyRuns("2026-12-01", madeId(2)).ok());  // hidden ones go too
  // The code is fetched while the run still exists, so that the end of the test can show that it
  // finds nothing after the sweep.
  const auto code = store_->ownDailyRun("zaqpop", "2026-12-01", "bubble", madeId(0));
  ASSERT_TRUE(code.ok() && code->has_value());

  // The given day itself is kept. Two older days with 3 players and 2 looks make 12 runs, which
  // batches of 5 remove as 5, 5 and 2. The result is the sum over all batches.
  auto swept = sweepOldDailyRuns(*store_, "2026-12-03", 5);
  ASSERT_TRUE(swept.ok()) << swept.error();
  EXPECT_EQ(*swept, 12);
  // Calls the store for a single batch, which finds nothing more to delete.
  auto again = store_->sweepDailyRuns("2026-12-03", 5);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, 0);

  auto runs = store_->dailyRuns("");
  ASSERT_TRUE(runs.ok()) << runs.error();
  EXPECT_EQ(runs->size(), 6u);
  for (const auto& r : *runs) EXPECT_EQ(r.day, "2026-12-03");
  auto counts = store_->dailyCounts("");
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts->kept, counts->fromRuns);
  for (const auto& k : counts->kept) EXPECT_EQ(k.day, "2026-12-03");
  EXPECT_EQ(store_->dailyBoard("zaqpop", "2026-12-03", "bubble", "", 20)->played, 3);
  EXPECT_EQ(store_->dailyBoard("zaqpop", "2026-12-02", "bubble", "", 20)->played, 0);
  EXPECT_FALSE(*store_->dailyRunByCode("zaqpop", (*code)->code));
  // A player whose old runs went keeps playing.
  auto next = dailyRun(madeId(0), true, 500, ++order);
  next.day = "2026-12-04";
  ASSERT_TRUE(store_->submitDailyRun(next, std::nullopt).ok());
}

// A store from before share codes: the migration gives every run one, each its own.
TEST_F(StoreContract, AStoreFromBeforeShareCodesGivesEveryKeptRunACodeOfItsOwn) {
  store_.reset();
  std::string sql;
  for (int p = 0; p < 4; ++p) {
    sql += "INSERT INTO players (id, created) VALUES ('" + madeId(p) + "', '2026-12-16');";
    for (const char* look : {"bubble", "orb"})
      sql += "INSERT INTO daily_runs (game, day, look, player, score, won, stars, bombs, "
             "rainbows, shots, ord, hidden) VALUES ('zaqpop', '2026-12-16', '" + std::string(look) +
             "', '" + madeId(p) + "', " + std::to_string(100 * p) + ", 1, 1, 0, 0, '[]', " +
             std::to_string(p) + ", 0);";
  }
  // The counts already belong to this version of the schema, so they are filled in to match the
  // runs. Without them the old store would not be in order before its upgrade.
  sql += "INSERT INTO daily_counts (game, day, look, won, score, runs) SELECT game, day, look, "
         "won, score, count(*) FROM daily_runs GROUP BY game, day, look, won, score;"
         "INSERT INTO daily_boards (game, day, look, runs) SELECT game, day, look, count(*) FROM "
         "daily_runs GROUP BY game, day, look;";
  ASSERT_TRUE(backend_->writeOld(4, sql).ok());
  auto opened = backend_->reopen();
  ASSERT_TRUE(opened.ok()) << opened.error();
  store_ = std::move(opened.value());
  // A single note is expected: the counts were already there, so nothing but the codes for 4
  // players on 2 looks is added.
  EXPECT_EQ(store_->openingNotes(),
            std::vector<std::string>{"daily boards: gave 8 kept runs a share code"});
  // A set drops repeated values, so its size of 8 at the end proves that no two runs share a code.
  std::set<std::string> codes;
  for (int p = 0; p < 4; ++p) {
    for (const char* look : {"bubble", "orb"}) {
      auto own = store_->ownDailyRun("zaqpop", "2026-12-16", look, madeId(p));
      ASSERT_TRUE(own.ok()) << own.error();
      ASSERT_TRUE(own->has_value());
      EXPECT_TRUE(isRunCode((*own)->code)) << (*own)->code;
      codes.insert((*own)->code);
      auto byCode = store_->dailyRunByCode("zaqpop", (*own)->code);
      ASSERT_TRUE(byCode.ok() && byCode->has_value());
      EXPECT_EQ((*byCode)->entry.player, madeId(p));
      // The score is 100 * p and all are wins, so player 3 with 300 is first and player 0 with 0
      // is fourth.
      EXPECT_EQ((*byCode)->entry.rank, 4 - p);
    }
  }
  EXPECT_EQ(codes.size(), 8u);
  // The migrated runs keep their codes when bettered.
  auto own = store_->ownDailyRun("zaqpop", "2026-12-16", "bubble", madeId(0));
  auto bettered = store_->submitDailyRun(dailyRun(madeId(0), true, 1000, 9), std::nullopt);
  ASSERT_TRUE(bettered.ok()) << bettered.error();
  EXPECT_EQ(bettered->code, (*own)->code);
  auto counts = store_->dailyCounts("");
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->kept, counts->fromRuns);
}

// A bare SQLite connection for the group commit's own test.
struct RawSqlite {
  sqlite3* db = nullptr;
  explicit RawSqlite(const std::string& file) {
    sqlite3_open(file.c_str(), &db);
    // Waits up to three seconds for a lock held by another connection instead of failing at once
    // as busy.
    sqlite3_busy_timeout(db, 3000);
  }
  ~RawSqlite() { sqlite3_close(db); }
  Status exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    std::string text = message ? message : "";
    sqlite3_free(message);
    return rc == SQLITE_OK ? okStatus() : Status(Error{text});
  }
  // SQLite turns autocommit off between BEGIN and the end of the transaction, so 0 means that one
  // is open. It also notices when SQLite has rolled back by itself after an error.
  bool inTransaction() { return sqlite3_get_autocommit(db) == 0; }
};

// Writes queued together share one commit; one that fails, by its own error or a constraint,
// rolls back alone and is answered with its error.
TEST(GroupCommitOnSqlite, AFailingWriteRollsBackAloneWhileTheRestOfItsBatchCommits) {
  const auto dir = fs::temp_directory_path() / ("zaqora-group-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto file = (dir / "g.sqlite3").string();
  {
    // This connection closes at the end of its block. Write-ahead logging is stored in the file,
    // so the connections opened later use it too.
    RawSqlite setup(file);
    ASSERT_TRUE(setup.exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x INTEGER PRIMARY KEY)").ok());
  }
  // The writer gets a way to open its connection instead of a connection, so every write given to
  // run() works on what this function returns.
  GroupCommit<RawSqlite> writer(
      [&]() -> Result<std::unique_ptr<RawSqlite>> { return std::make_unique<RawSqlite>(file); });
  // The first write holds the writer until the others are queued, so they form one batch.
  std::promise<void> release;
  auto held = release.get_future().share();
  std::atomic<bool> started{false};
  Status first = Error{"not run"};
  std::thread holder([&] {
    // run() returns after the write has been answered, so it needs a thread of its own here: this
    // write waits on a promise that the main thread fulfils later.
    first = writer.run([&](RawSqlite& c) {
      started = true;
      held.wait();
      return c.exec("INSERT INTO t VALUES (1)");
    });
  });
  while (!started) std::this_thread::yield();
  // Read while the first write is still held, so its commit is not yet included. That is why the
  // final count is two higher and not one.
  const auto commitsBefore = writer.commits();
  const std::vector<std::function<Status(RawSqlite&)>> works{
      [](RawSqlite& c) { return c.exec("INSERT INTO t VALUES (2)"); },
      [](RawSqlite& c) -> Status {
        // The insert itself succeeds and the error comes after it. Row 3 must therefore be undone,
        // although SQLite saw nothing wrong.
        if (auto s = c.exec("INSERT INTO t VALUES (3)"); !s) return s;
        return Error{"refused after writing"};
      },
      [](RawSqlite& c) -> Status {
        // Row 5 goes in, then row 2 meets the one that the first write of the batch has already
        // inserted. The failure must take row 5 with it and leave that earlier row 2 alone.
        if (auto s = c.exec("INSERT INTO t VALUES (5)"); !s) return s;
        return c.exec("INSERT INTO t VALUES (2)");  // a constraint fails half-way
      },
      [](RawSqlite& c) { return c.exec("INSERT INTO t VALUES (4)"); },
  };
  // Sized before the threads start, so each one writes to its own element and the vector does not
  // move in memory under them.
  std::vector<Status> results(works.size(), Error{"not run"});
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < works.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = writer.run(works[i]); });
    // One at a time, so the batch keeps this order.
    while (writer.waiting() < i + 1) std::this_thread::yield();
  }
  // By now the four writes are queued, so letting the first one finish hands them to the writer
  // together.
  release.set_value();
  holder.join();
  for (auto& t : threads) t.join();
  EXPECT_TRUE(first.ok());
  EXPECT_TRUE(results[0].ok());
  ASSERT_FALSE(results[1].ok());
  EXPECT_EQ(results[1].error(), "refused after writing");
  ASSERT_FALSE(results[2].ok());
  // The caller must get SQLite's own text for its failed constraint, and not a general message
  // about the batch.
  EXPECT_NE(results[2].error().find("UNIQUE"), std::string::npos) << results[2].error();
  EXPECT_TRUE(results[3].ok());
  // The holder's batch, then one more for the four queued behind it.
  EXPECT_EQ(writer.commits(), commitsBefore + 2);
  // A separate connection sees committed data alone, so this reads what really reached the
  // database.
  RawSqlite check(file);
  std::vector<int> rows;
  sqlite3_exec(
      check.db, "SELECT x FROM t ORDER BY x",
      [](void* out, int, char** values, char**) {
        // SQLite passes the pointer to rows back as the first argument, because a lambda that
        // captures nothing is needed for a C callback. Returning 0 asks for the next row.
        static_cast<std::vector<int>*>(out)->push_back(std::atoi(values[0]));
        return 0;
      },
      &rows, nullptr);
  // Rows 3 and 5 were undone with their failed writes. Row 4, queued after both failures, was
  // still committed.
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 4}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zaqora
