// The daily board's two paths: POST /api/daily takes a run, replays it and stores what the replay
// scored; GET /api/daily answers the top of a day's board. POST /api/daily/name sets a player's
// display name. Answers never carry a player or device id.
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
#include "http/rate_limit.h"
#include "http/seasons_source.h"
#include "metrics/service_metrics.h"
#include "store/store.h"

namespace zaqora::http {

// The publisher's deny-list of words no display name may contain: `daily-deny.txt` in the data
// folder, read again when it changes; none while it is missing.
class DenyList {
 public:
  explicit DenyList(std::filesystem::path file) : file_(std::move(file)) {}
  std::vector<std::string> words();

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  std::optional<std::filesystem::file_time_type> seen_;
  std::uintmax_t size_ = 0;
  std::vector<std::string> words_;
};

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
        deny_(dataDir / "daily-deny.txt"),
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
  DenyList deny_;
  LogFn log_;
  NewPlayerGate gate_;
};

}  // namespace zaqora::http
