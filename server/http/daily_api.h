// The daily board's paths: POST /api/daily takes a run, replays it and stores what the replay
// scored; GET /api/daily answers the top of a day's board. POST /api/daily/name sets a player's
// display name. GET /api/daily/run answers one run to watch (at a rank, the asker's own, or the
// one a share code names) and GET /api/daily/days the kept days of a look. Answers never carry a
// player or device id; the names they show are the NameBook's.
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
  // Runs are kept, and served, while their day is no more than `keepDays` before today (UTC).
  DailyApi(Store& store, const GameSet& games, std::filesystem::path dataDir, LogFn log,
           NewPlayerGate gate = {}, int keepDays = kDefaultKeepDays)
      : store_(store),
        games_(games),
        names_(dataDir, log),
        log_(std::move(log)),
        gate_(gate),
        keepDays_(keepDays) {}

  static constexpr int kDefaultKeepDays = 30;
  static constexpr int kMinKeepDays = 2;
  static constexpr int kMaxKeepDays = 3660;

  static bool handles(std::string_view path) {
    return path == "/api/daily" || path == "/api/daily/name" || path == "/api/daily/run" ||
           path == "/api/daily/days";
  }
  // The methods each path takes, for the 405 answer.
  static const char* allowed(std::string_view path) {
    if (path == "/api/daily") return "GET, POST, OPTIONS";
    if (path == "/api/daily/name") return "POST, OPTIONS";
    return "GET, OPTIONS";
  }
  // The oldest day still kept on `today` (a UTC day key) when runs are kept `keepDays` days.
  static std::string oldestKeptDay(std::chrono::system_clock::time_point now, int keepDays);
  // `now` gives today's UTC date and the order in which runs arrived.
  Response handle(const Request& request, std::chrono::system_clock::time_point now);

 private:
  Response submit(const Request& request, std::chrono::system_clock::time_point now);
  Response board(const Request& request);
  Response rename(const Request& request);
  Response run(const Request& request, std::chrono::system_clock::time_point now);
  Response days(const Request& request, std::chrono::system_clock::time_point now);

  Store& store_;
  const GameSet& games_;
  NameBook names_;
  LogFn log_;
  NewPlayerGate gate_;
  int keepDays_;
};

}  // namespace zaqora::http
