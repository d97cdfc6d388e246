// The daily board's two paths: POST /api/daily takes a run, replays it and stores what the replay
// scored; GET /api/daily answers the top of a day's board. POST /api/daily/name sets a player's
// display name. Answers never carry a player or device id; the names they show are the NameBook's.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/sync.h"
#include "http/edge_events.h"
#include "http/message.h"
#include "http/name_book.h"
#include "http/rate_limit.h"
#include "http/seasons_source.h"
#include "metrics/service_metrics.h"
#include "store/store.h"

namespace zaqora::http {

// What a run that would make a new player answers to: the new-player limit per address that
// syncs share, and the counts kept of it. Any of them may be missing.
struct NewPlayerGate {
  RateLimiter* perAddress = nullptr;
  EdgeEvents* events = nullptr;
  metrics::ServiceMetrics* metrics = nullptr;
};

class DailyApi {
 public:
  DailyApi(Store& store, const GameSet& games, std::filesystem::path dataDir, LogFn log,
           NewPlayerGate gate = {})
      : store_(store),
        games_(games),
        names_(dataDir, log),
        log_(std::move(log)),
        gate_(gate) {}

  static bool handles(std::string_view path) {
    return path == "/api/daily" || path == "/api/daily/name";
  }
  // The methods each path takes, for the 405 answer.
  static const char* allowed(std::string_view path) {
    return path == "/api/daily" ? "GET, POST, OPTIONS" : "POST, OPTIONS";
  }
  // `now` gives today's UTC date and the order in which runs arrived.
  Response handle(const Request& request, std::chrono::system_clock::time_point now);

 private:
  Response submit(const Request& request, std::chrono::system_clock::time_point now);
  Response board(const Request& request);
  Response rename(const Request& request);

  Store& store_;
  const GameSet& games_;
  NameBook names_;
  LogFn log_;
  NewPlayerGate gate_;
};

}  // namespace zaqora::http
