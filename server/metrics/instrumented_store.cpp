/*
 * Wraps a Store in another Store that forwards its calls unchanged and reports duration and
 * outcome to ServiceMetrics. A timed override passes a StoreCall value and a lambda to timed,
 * which runs the lambda, measures it and returns what the inner store returned. The StoreCall
 * value picks the series, so overrides that pass the same value are added together. The two calls
 * at the end forward directly and leave no trace in the figures.
 */
#include "metrics/instrumented_store.h"

#include <chrono>

namespace zaqora::metrics {
namespace {

class InstrumentedStore final : public Store {
  // Runs f on the caller's thread and hands its result back whatever the outcome. The result type
  // must offer ok(), as the Result and Status values returned here do. If f throws, nothing is
  // recorded, because the report comes after the call.
  template <class F>
  auto timed(StoreCall call, F&& f) {
    // The steady clock never goes back, so a change of the system time during a call cannot give a
    // negative duration.
    const auto started = std::chrono::steady_clock::now();
    auto result = f();
    // Counted in seconds as a double, the unit of the histogram bounds: a call of 250 ms gives
    // 0.25.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    // A failed call is reported with its duration too, so it appears in the latency histogram as
    // well as in the error counter.
    metrics_.storeCall(call, took.count(), result.ok());
    return result;
  }

 public:
  InstrumentedStore(std::unique_ptr<Store> inner, ServiceMetrics& metrics)
      : inner_(std::move(inner)), metrics_(metrics) {}

  Result<SyncOutcome> sync(const SyncRequest& r) override {
    // Capturing by reference is enough here and in the overrides below, since timed runs the
    // lambda before it returns and the arguments outlive that.
    return timed(StoreCall::Sync, [&] { return inner_->sync(r); });
  }
  Result<bool> addPlayer(std::string_view id) override {
    return timed(StoreCall::AddPlayer, [&] { return inner_->addPlayer(id); });
  }
  Result<std::optional<PlayerState>> player(std::string_view id) override {
    return timed(StoreCall::Player, [&] { return inner_->player(id); });
  }
  Result<std::optional<PlayerRecord>> exportPlayer(std::string_view id) override {
    return timed(StoreCall::ExportPlayer, [&] { return inner_->exportPlayer(id); });
  }
  Result<bool> deletePlayer(std::string_view id) override {
    return timed(StoreCall::DeletePlayer, [&] { return inner_->deletePlayer(id); });
  }
  Status countHello(std::string_view day, const Hello& hello) override {
    return timed(StoreCall::CountHello, [&] { return inner_->countHello(day, hello); });
  }
  Result<std::vector<HelloRow>> hellos(std::string_view fromDay) override {
    return timed(StoreCall::Hellos, [&] { return inner_->hellos(fromDay); });
  }
  Status ping() override {
    return timed(StoreCall::Ping, [&] { return inner_->ping(); });
  }
  Result<DailySubmitOutcome> submitDailyRun(const DailyRunRecord& run,
                                            const std::optional<std::string>& name) override {
    return timed(StoreCall::SubmitDailyRun, [&] { return inner_->submitDailyRun(run, name); });
  }
  Result<DailyBoard> dailyBoard(std::string_view game, std::string_view day, std::string_view look,
                                std::string_view player, std::size_t limit) override {
    return timed(StoreCall::DailyBoard,
                 [&] { return inner_->dailyBoard(game, day, look, player, limit); });
  }
  Result<bool> setDisplayName(std::string_view player, std::string_view name) override {
    return timed(StoreCall::SetDisplayName, [&] { return inner_->setDisplayName(player, name); });
  }
  Result<std::int64_t> hideDailyRuns(std::string_view day, std::string_view player) override {
    return timed(StoreCall::HideDailyRuns, [&] { return inner_->hideDailyRuns(day, player); });
  }
  Result<std::vector<StoredDailyRun>> dailyRuns(std::string_view day) override {
    return timed(StoreCall::DailyRuns, [&] { return inner_->dailyRuns(day); });
  }
  Result<std::optional<DailyRunView>> dailyRunAtRank(std::string_view game, std::string_view day,
                                                     std::string_view look,
                                                     std::int64_t rank) override {
    // Looking up a run by rank, by owner or by code shares StoreCall::DailyRun, so the daily_run
    // series cannot tell the three apart.
    return timed(StoreCall::DailyRun,
                 [&] { return inner_->dailyRunAtRank(game, day, look, rank); });
  }
  Result<std::optional<DailyRunView>> ownDailyRun(std::string_view game, std::string_view day,
                                                  std::string_view look,
                                                  std::string_view player) override {
    return timed(StoreCall::DailyRun, [&] { return inner_->ownDailyRun(game, day, look, player); });
  }
  Result<std::optional<DailyRunView>> dailyRunByCode(std::string_view game,
                                                     std::string_view code) override {
    return timed(StoreCall::DailyRun, [&] { return inner_->dailyRunByCode(game, code); });
  }
  Result<std::vector<DailyDay>> dailyDays(std::string_view game, std::string_view look,
                                          std::string_view fromDay) override {
    return timed(StoreCall::DailyDays, [&] { return inner_->dailyDays(game, look, fromDay); });
  }
  Result<std::int64_t> sweepDailyRuns(std::string_view beforeDay, std::int64_t limit) override {
    return timed(StoreCall::SweepDailyRuns,
                 [&] { return inner_->sweepDailyRuns(beforeDay, limit); });
  }
  // Moderation and checks, not timed: they are the admin's, not the players'.
  Result<std::int64_t> showDailyRuns(std::string_view day, std::string_view player) override {
    // Timing this would take a StoreCall value of its own and a name at the same position in
    // kStoreCallNames, as the metrics arrays are indexed by that value.
    return inner_->showDailyRuns(day, player);
  }
  Result<DailyCounts> dailyCounts(std::string_view day) override {
    return inner_->dailyCounts(day);
  }

 private:
  std::unique_ptr<Store> inner_;
  ServiceMetrics& metrics_;
};

}  // namespace

// Takes ownership of inner but keeps only a reference to metrics, which must therefore outlive the
// returned store.
std::unique_ptr<Store> instrumented(std::unique_ptr<Store> inner, ServiceMetrics& metrics) {
  return std::make_unique<InstrumentedStore>(std::move(inner), metrics);
}

}  // namespace zaqora::metrics
