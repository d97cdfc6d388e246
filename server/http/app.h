// The service's handler: one plain function from a request to a response, over the store, the
// seasons file and the folders it serves. No sockets here; the server feeds it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/sync.h"
#include "http/cors.h"
#include "http/daily_api.h"
#include "http/edge_events.h"
#include "http/message.h"
#include "http/rate_limit.h"
#include "http/seasons_source.h"
#include "http/static_files.h"
#include "metrics/service_metrics.h"
#include "store/store.h"

namespace zaqora::http {

struct Site {
  std::string game;
  std::filesystem::path root;  // canonical
};

struct AppConfig {
  std::filesystem::path dataDir;
  std::vector<Site> sites;  // the first is where GET / leads
  GameSet games;            // games whose syncs and hellos are accepted
  std::vector<std::string> origins;
  double apiRate = 20;  // requests per second per address on /api/*, 0 = no limit
  double apiBurst = 60;
  // How long the site's files held in memory are trusted before the disk is looked at again.
  std::chrono::milliseconds siteRecheck{1000};
  metrics::ServiceMetrics* metrics = nullptr;  // counts refusals, syncs and hellos when set
  // New players (first syncs of device-made ids) per address per hour, 0 = no limit. Generous:
  // a household or a school shares one address.
  double newPlayersPerHour = 30;
  EdgeEvents* events = nullptr;
  // How many days before today (UTC) a day's daily runs are kept and served.
  int dailyKeepDays = DailyApi::kDefaultKeepDays;
};

class App {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  App(
      AppConfig config, Store& store, LogFn log,
      Clock clock = [] { return std::chrono::system_clock::now(); });

  Response handle(const Request& request);
  // Whether answering the request reaches the store (the socket layer runs those elsewhere).
  bool usesStore(const Request& request) const;
  // /readyz: answered under a short deadline of its own.
  bool isReadiness(const Request& request) const;

 private:
  Response api(const Request& request);
  Response sync(const Request& request);
  Response hello(const Request& request);
  Response seasons(const Request& request);
  Response updates(const Request& request, std::string_view rest);
  Response site(const Request& request, const Site& site, std::string_view rest);
  Response fileAnswer(const Request& request, const ServedFile& file, std::string cacheControl);

  AppConfig config_;
  Store& store_;
  LogFn log_;
  Clock clock_;
  Cors cors_;
  RateLimiter limiter_;
  RateLimiter newPlayers_;
  SeasonsSource seasons_;
  StaticFiles siteFiles_;
  StaticFiles releaseFiles_;  // looked at on every request: a publish is seen at once
  DailyApi daily_;
};

}  // namespace zaqora::http
