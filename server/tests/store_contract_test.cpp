// What every store promises, written once and run on each backend: SQLite always, PostgreSQL
// when the test runs inside the throwaway cluster (ZAQORA_TEST_PG names its conninfo file).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "store/store.h"

namespace zaqora {
namespace {

namespace fs = std::filesystem;

// Makes a fresh, empty store for each test, and can open the same one again.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<std::unique_ptr<Store>> fresh() = 0;
  virtual Result<std::unique_ptr<Store>> reopen() = 0;
};

class SqliteBackend : public Backend {
 public:
  SqliteBackend() {
    dir_ = fs::temp_directory_path() /
           ("zaqora-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~SqliteBackend() override { fs::remove_all(dir_); }
  Result<std::unique_ptr<Store>> fresh() override { return reopen(); }
  Result<std::unique_ptr<Store>> reopen() override { return openStore(dir_.string(), ""); }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
};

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
  Result<std::unique_ptr<Store>> fresh() override {
    const auto admin = pgConninfo();
    // A database of its own per test; the name comes from this process, not from outside.
    name_ = "contract_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++);
    try {
      pqxx::connection c(admin + " dbname=postgres");
      pqxx::nontransaction w(c);
      w.exec("DROP DATABASE IF EXISTS " + c.quote_name(name_));
      w.exec("CREATE DATABASE " + c.quote_name(name_));
    } catch (const std::exception& e) {
      return Error{e.what()};
    }
    return reopen();
  }
  Result<std::unique_ptr<Store>> reopen() override {
    return openStore("", pgConninfo() + " dbname=" + name_);
  }

 private:
  static inline int counter_ = 0;
  std::string name_;
};

SyncRequest request(std::string player, std::string device, std::int64_t seq, std::int64_t delta) {
  SyncRequest r;
  r.game = "zaqpop";
  r.player = std::move(player);
  r.device = std::move(device);
  r.seq = seq;
  r.delta = delta;
  return r;
}

const std::string kMade = "zk_0123456789abcdefghjk";
const std::string kIssued = "zp_0123456789abcdefghjkmnpq";

class StoreContract : public ::testing::Test {
 protected:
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

  PlayerState syncOk(const SyncRequest& r) {
    auto out = store_->sync(r);
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error());
    if (!out.ok()) return {};
    EXPECT_TRUE(out->known);
    return out->player;
  }

  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Store> store_;
};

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
  EXPECT_FALSE(*again);

  auto join = request(kIssued, "device000001", 1, 25);
  join.join = true;
  EXPECT_EQ(syncOk(join).gems, 25);
  EXPECT_EQ(syncOk(request(kIssued, "device000002", 1, 5)).gems, 30);
}

TEST_F(StoreContract, SeqMarksPerDeviceSurviveReopening) {
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 30)).gems, 30);
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, 10)).gems, 40);  // its own mark
  {
    auto reopened = backend_->reopen();
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    store_ = std::move(reopened.value());
  }
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 30)).gems, 40);  // retry: nothing new
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 45)).gems, 55);  // retry with 15 more
  EXPECT_EQ(syncOk(request(kMade, "device000002", 0 + 1, 10)).gems, 55);
  EXPECT_EQ(syncOk(request(kMade, "device000001", 2, -100)).gems, 0);  // never below 0
  EXPECT_EQ(syncOk(request(kMade, "device000001", 1, 500)).gems, 0);   // stale
}

TEST_F(StoreContract, ConcurrentSyncsOfOnePlayerAreAllCounted) {
  ASSERT_EQ(syncOk(request(kMade, "device000000", 1, 0)).gems, 0);
  constexpr int kThreads = 6, kEach = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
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
  for (int seq = 1; seq <= 5; ++seq) syncOk(request(kMade, "device000001", seq, 1));
  auto rejoin = request(kMade, "device000001", 1, 7);
  rejoin.join = true;
  auto out = store_->sync(rejoin);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(out->stale);
  EXPECT_EQ(out->seq, 5);
  EXPECT_EQ(out->player.gems, 5);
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
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -50)).gems, 0);
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -20)).gems, 0);
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -5)).gems, 5);
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, -50)).gems, 0);
  {
    auto reopened = backend_->reopen();
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    store_ = std::move(reopened.value());
  }
  EXPECT_EQ(syncOk(request(kMade, "device000002", 1, 0)).gems, 10);
}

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
  for (const auto& c : cases) {
    auto out = store_->sync(request(kMade, "device000001", c.seq, c.delta));
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->seqCase, c.seqCase) << c.what;
    EXPECT_EQ(out->gemsChange, c.change) << c.what;
    EXPECT_EQ(out->created, c.created) << c.what;
  }
  auto stale = store_->sync(request(kMade, "device000001", 1, 5));
  ASSERT_TRUE(stale.ok()) << stale.error();
  EXPECT_EQ(stale->seqCase, SeqCase::Stale);
  EXPECT_EQ(stale->gemsChange, 0);
}

TEST_F(StoreContract, AnExportHoldsEverythingAndADeletedIdIsRefusedFromThenOn) {
  auto r = request(kMade, "device000001", 3, 40);
  r.inv = {"aurora-board"};
  r.seasons["winter-2026"] = Progress{12, {0}, {}};
  r.seasonOrder = {"winter-2026"};
  r.daily = Daily{"2026-12-14", 2, 5};
  const auto answer = syncOk(r);
  syncOk(request(kMade, "device000002", 1, 2));
  syncOk(request("zk_abcdefghjk0123456789", "device000001", 1, 7));

  auto record = store_->exportPlayer(kMade);
  ASSERT_TRUE(record.ok()) << record.error();
  ASSERT_TRUE(record->has_value());
  EXPECT_EQ((*record)->state.gems, answer.gems + 2);
  EXPECT_EQ((*record)->state.inv, answer.inv);
  EXPECT_EQ((*record)->state.daily, answer.daily);
  ASSERT_EQ((*record)->devices.size(), 2u);
  EXPECT_EQ((*record)->devices[0].device, "device000001");
  EXPECT_EQ((*record)->devices[0].mark, (DeviceMark{3, 40}));
  EXPECT_EQ((*record)->devices[1].mark, (DeviceMark{1, 2}));
  EXPECT_FALSE((*record)->created.empty());

  auto deleted = store_->deletePlayer(kMade);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(*deleted);
  auto again = store_->deletePlayer(kMade);
  ASSERT_TRUE(again.ok()) << again.error();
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

DailyRunRecord dailyRun(std::string player, bool won, int score, std::int64_t order,
                        std::string look = "bubble") {
  return DailyRunRecord{"zaqpop", std::move(player), "2026-12-16", std::move(look),
                        DailyScore{score, won, won ? 2 : 0, 1, 0, 12},
                        R"([{"dx":0,"dy":-1}])", order};
}

std::vector<std::pair<std::string, int>> shown(const DailyBoard& board) {
  std::vector<std::pair<std::string, int>> out;
  // A player without a chosen name is stored with none; the answer makes one from the id.
  for (const auto& e : board.top)
    out.emplace_back(e.name.empty() ? "Player " + e.player.substr(e.player.size() - 4) : e.name,
                     e.score.score);
  return out;
}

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
  EXPECT_EQ(better->entry.rank, 3);
  // A worse run afterwards is not kept, and her rank stays.
  auto worse = store_->submitDailyRun(dailyRun(ada, true, 1100, 5), std::nullopt);
  ASSERT_TRUE(worse.ok());
  EXPECT_FALSE(worse->kept);
  EXPECT_EQ(worse->entry.rank, 3);
  EXPECT_EQ(worse->entry.score.score, 1200);
  // Another look's board is its own.
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(cy, true, 50, 6, "orb"), std::nullopt).ok());

  auto board = store_->dailyBoard("zaqpop", "2026-12-16", "bubble", cy, 20);
  ASSERT_TRUE(board.ok()) << board.error();
  EXPECT_EQ(board->played, 3);
  EXPECT_EQ(shown(*board), (std::vector<std::pair<std::string, int>>{
                               {"Player bbbb", 3000}, {"Player cccc", 3000}, {"Ada", 1200}}));
  ASSERT_TRUE(board->me.has_value());
  EXPECT_EQ(board->me->rank, 2);
  EXPECT_EQ(board->top[0].rank, 1);
  EXPECT_EQ(store_->dailyBoard("zaqpop", "2026-12-16", "orb", "", 20)->played, 1);
  EXPECT_EQ(store_->dailyBoard("zaqpop", "2026-12-16", "bubble", bo, 1)->top.size(), 1u);
}

TEST_F(StoreContract, HiddenRunsStayStoredButLeaveTheBoardAndUnknownIssuedIdsStoreNothing) {
  const std::string ada = "zk_aaaaaaaaaaaaaaaaaaaa", bo = "zk_bbbbbbbbbbbbbbbbbbbb";
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(ada, true, 5000, 1), std::nullopt).ok());
  ASSERT_TRUE(store_->submitDailyRun(dailyRun(bo, true, 4000, 2), std::nullopt).ok());
  auto hidden = store_->hideDailyRuns("2026-12-16", ada);
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  EXPECT_EQ(*hidden, 1);
  auto board = store_->dailyBoard("zaqpop", "2026-12-16", "bubble", ada, 20);
  EXPECT_EQ(board->played, 1);
  EXPECT_EQ(shown(*board), (std::vector<std::pair<std::string, int>>{{"Player bbbb", 4000}}));
  EXPECT_FALSE(board->me.has_value());
  auto runs = store_->dailyRuns("2026-12-16");
  ASSERT_TRUE(runs.ok());
  EXPECT_EQ(runs->size(), 2u);
  EXPECT_EQ(store_->dailyRuns("2026-12-15")->size(), 0u);

  auto unknown = store_->submitDailyRun(dailyRun(kIssued, true, 1, 3), std::string("Eve"));
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(unknown->known);
  EXPECT_FALSE(store_->player(kIssued)->has_value());
  EXPECT_EQ(store_->dailyRuns("")->size(), 2u);

  EXPECT_TRUE(*store_->setDisplayName(bo, "Bo Peep"));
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
  auto again = store_->submitDailyRun(dailyRun(ada, true, 950, 3), std::string("Ada"));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(again->known);
  EXPECT_FALSE(store_->player(ada)->has_value());
}

}  // namespace
}  // namespace zaqora
