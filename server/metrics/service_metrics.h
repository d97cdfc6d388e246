// The series the service exports: requests by route group and status class, latencies, open
// connections, refusals, syncs, gems, new players, hellos, store calls and the process itself.
// Every label takes one of a few fixed values: no ids, no paths, no addresses.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "metrics/registry.h"

namespace zaqora::metrics {

// Route groups of the public listener.
enum class Route { Sync, Hello, Seasons, Updates, Health, Pages, Other, Daily };
inline constexpr std::size_t kRoutes = 8;
std::string_view routeName(Route route);
// The group of a request path (without the query); anything unknown is Pages or Other.
Route routeOf(std::string_view path);

// Requests or connections turned away before the handler did its work.
enum class Refusal { RateLimit, ConnectionLimit };
inline constexpr std::size_t kRefusals = 2;
std::string_view refusalName(Refusal r);

// How a sync request stood against its device's last applied `seq`.
enum class SyncResult { Applied, Duplicate, Stale, Unknown, Invalid, Failed };
inline constexpr std::size_t kSyncResults = 6;

enum class StoreCall {
  Sync,
  AddPlayer,
  Player,
  CountHello,
  Hellos,
  Ping,
  ExportPlayer,
  DeletePlayer,
  SubmitDailyRun,
  DailyBoard,
  SetDisplayName,
  HideDailyRuns,
  DailyRuns,
  DailyRun,  // one run to watch: at a rank, a player's own, or by its share code
  DailyDays,
  SweepDailyRuns
};
inline constexpr std::size_t kStoreCalls = 16;
std::string_view storeCallName(StoreCall c);

class ServiceMetrics {
 public:
  ServiceMetrics(const std::string& version, int schema);

  void request(Route route, int status, double seconds);
  void refused(Refusal reason) { refusals_[std::size_t(reason)]->add(); }
  void sync(SyncResult result) { syncs_[std::size_t(result)]->add(); }
  void gems(std::int64_t change);
  void playerCreated() { playersCreated_->add(); }
  void hello(std::string_view platform);
  void storeCall(StoreCall call, double seconds, bool ok);
  // Read at every scrape.
  void watchConnections(std::function<double()> open);
  // A refusal counted elsewhere (by the socket layer), read at every scrape under
  // zaqora_refusals_total{reason}.
  void watchRefusal(const std::string& reason, std::function<double()> read);
  // Any other counter kept elsewhere, read at every scrape.
  void watchCounter(const std::string& name, const std::string& help, std::function<double()> read);

  std::string render() const { return registry_.render(); }

 private:
  Registry registry_;
  std::array<std::array<Counter*, 5>, kRoutes> requests_{};  // by route and status class 1xx..5xx
  std::array<Histogram*, kRoutes> latency_{};
  std::array<Counter*, kRefusals> refusals_{};
  std::array<Counter*, kSyncResults> syncs_{};
  Counter* gemsAdded_ = nullptr;
  Counter* gemsRemoved_ = nullptr;
  Counter* playersCreated_ = nullptr;
  std::array<Counter*, 3> hellos_{};  // windows, android, web
  std::array<Histogram*, kStoreCalls> storeLatency_{};
  std::array<Counter*, kStoreCalls> storeErrors_{};
};

}  // namespace zaqora::metrics
