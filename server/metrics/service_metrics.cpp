/*
 * Creates the service's own metrics and turns events into updates of them. The constructor
 * registers the fixed series and keeps pointers to them in arrays indexed by enum value, so
 * recording an event is an array lookup and an atomic add, with no search by name or label.
 * Figures kept elsewhere are attached by the watch methods as callbacks read at each render. These
 * extend the registry, which has no lock, so they must be called before rendering starts on
 * another thread.
 */
#include "metrics/service_metrics.h"

#include "metrics/process.h"

namespace zaqora::metrics {
namespace {

// Indexed by the numeric value of Route, so the order must follow the enumerators; a name in the
// wrong place would label another route's figures. The same holds for the refusal and store call
// names below.
constexpr std::string_view kRouteNames[kRoutes] = {"sync",   "hello", "seasons", "updates",
                                                    "health", "pages", "other",   "daily"};
constexpr std::string_view kRefusalNames[kRefusals] = {"rate_limit", "connection_limit"};
constexpr std::string_view kSyncNames[kSyncResults] = {"applied", "duplicate", "stale",
                                                       "unknown", "invalid",   "failed"};
constexpr std::string_view kStoreCallNames[kStoreCalls] = {
    "sync",          "add_player",  "player",           "count_hello",     "hellos",
    "ping",          "export_player", "delete_player", "submit_daily_run", "daily_board",
    "set_display_name", "hide_daily_runs", "daily_runs", "daily_run", "daily_days",
    "sweep_daily_runs"};
constexpr std::string_view kPlatforms[3] = {"windows", "android", "web"};

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a shorter text, which then simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string_view routeName(Route route) { return kRouteNames[std::size_t(route)]; }
std::string_view refusalName(Refusal r) { return kRefusalNames[std::size_t(r)]; }
std::string_view storeCallName(StoreCall c) { return kStoreCallNames[std::size_t(c)]; }

// Maps a path to one of a fixed set of groups, so odd paths cannot add label values. The order
// counts: the exact /api/ routes come before the general one, and "/" comes last. "/api/daily/x"
// is Daily, but "/api/dailyx" is Other. The path must come without its query, as "/api/sync?x"
// would also be Other.
Route routeOf(std::string_view path) {
  if (path == "/api/sync") return Route::Sync;
  if (path == "/api/hello") return Route::Hello;
  if (path == "/api/daily" || startsWith(path, "/api/daily/")) return Route::Daily;
  if (startsWith(path, "/api/")) return Route::Other;
  if (path == "/seasons.json") return Route::Seasons;
  if (startsWith(path, "/updates/")) return Route::Updates;
  if (path == "/healthz" || path == "/readyz") return Route::Health;
  if (startsWith(path, "/")) return Route::Pages;
  return Route::Other;
}

// Registering everything up front makes the series show at zero before their first event, and
// leaves no null pointer for the methods below to meet.
ServiceMetrics::ServiceMetrics(const std::string& version, int schema) {
  auto& r = registry_;
  // The information is in the labels; the value 1 only gives the series something to carry.
  r.gauge("zaqora_build_info", "The running version and the store schema it expects (always 1).",
          {{"version", version}, {"schema", std::to_string(schema)}})
      .set(1);
  for (std::size_t route = 0; route < kRoutes; ++route) {
    // Status classes are stored from 0, so slot 3 holds "4xx"; request uses the same shift.
    for (int c = 0; c < 5; ++c) {
      requests_[route][c] = &r.counter("zaqora_http_requests_total",
                                       "HTTP requests answered, by route group and status class.",
                                       {{"route", std::string(kRouteNames[route])},
                                        {"code", std::to_string(c + 1) + "xx"}});
    }
  }
  for (std::size_t route = 0; route < kRoutes; ++route) {
    latency_[route] = &r.histogram(
        "zaqora_http_request_duration_seconds",
        "Time from a request's arrival to the last byte of its answer, by route group.",
        latencyBuckets(), {{"route", std::string(kRouteNames[route])}});
  }
  for (std::size_t i = 0; i < kRefusals; ++i) {
    refusals_[i] = &r.counter("zaqora_refusals_total",
                              "Requests or connections turned away by a limit, by reason.",
                              {{"reason", std::string(kRefusalNames[i])}});
  }
  for (std::size_t i = 0; i < kSyncResults; ++i) {
    syncs_[i] = &r.counter("zaqora_syncs_total",
                           "Sync requests by result: applied (a newer seq), duplicate (a retry of "
                           "the last seq), stale, unknown player, invalid, failed store.",
                           {{"result", std::string(kSyncNames[i])}});
  }
  gemsAdded_ = &r.counter("zaqora_gems_added_total", "Gems added to balances by syncs.");
  gemsRemoved_ = &r.counter("zaqora_gems_removed_total", "Gems taken from balances by syncs.");
  playersCreated_ = &r.counter("zaqora_players_created_total",
                               "Players created by the first sync of a device-made key.");
  for (std::size_t i = 0; i < 3; ++i) {
    hellos_[i] = &r.counter("zaqora_hellos_total", "Daily hellos counted, by platform.",
                            {{"platform", std::string(kPlatforms[i])}});
  }
  for (std::size_t i = 0; i < kStoreCalls; ++i) {
    storeLatency_[i] =
        &r.histogram("zaqora_store_call_duration_seconds", "Time of store calls, by call.",
                     latencyBuckets(), {{"call", std::string(kStoreCallNames[i])}});
  }
  for (std::size_t i = 0; i < kStoreCalls; ++i) {
    storeErrors_[i] = &r.counter("zaqora_store_errors_total", "Store calls that failed, by call.",
                                 {{"call", std::string(kStoreCallNames[i])}});
  }
  // Adds the process figures to the same registry; the start time is taken at this moment.
  addProcessMetrics(r);
}

void ServiceMetrics::request(Route route, int status, double seconds) {
  // Integer division gives the class: 404 becomes 4 and is counted in slot 3. A status outside 100
  // to 599 is counted in no class, but its duration is still observed.
  const int c = status / 100;
  if (c >= 1 && c <= 5) requests_[std::size_t(route)][c - 1]->add();
  latency_[std::size_t(route)]->observe(seconds);
}

// Counters only go up, so the two directions are kept apart: a change of -40 adds 40 to the
// removed gems, and 0 touches neither.
void ServiceMetrics::gems(std::int64_t change) {
  if (change > 0) gemsAdded_->add(std::uint64_t(change));
  if (change < 0) gemsRemoved_->add(std::uint64_t(-change));
}

// A platform not in kPlatforms is ignored and makes no new series.
void ServiceMetrics::hello(std::string_view platform) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (kPlatforms[i] == platform) hellos_[i]->add();
  }
}

void ServiceMetrics::storeCall(StoreCall call, double seconds, bool ok) {
  storeLatency_[std::size_t(call)]->observe(seconds);
  if (!ok) storeErrors_[std::size_t(call)]->add();
}

// Joins the family the constructor made under this name, so the type must stay a counter. The
// reason must differ from those in kRefusalNames, or two series would carry the same labels.
void ServiceMetrics::watchRefusal(const std::string& reason, std::function<double()> read) {
  registry_.counterFn("zaqora_refusals_total",
                      "Requests or connections turned away by a limit, by reason.", std::move(read),
                      {{"reason", reason}});
}

// The name must not belong to a gauge or histogram already, as the registry throws on a change of
// type. read should return a total that never falls.
void ServiceMetrics::watchCounter(const std::string& name, const std::string& help,
                                  std::function<double()> read) {
  registry_.counterFn(name, help, std::move(read));
}

void ServiceMetrics::watchConnections(std::function<double()> open) {
  // A gauge, since the number of open connections can fall as well as rise.
  registry_.gaugeFn("zaqora_http_open_connections", "Connections open on the public listener.",
                    std::move(open));
}

}  // namespace zaqora::metrics
