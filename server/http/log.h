// The service's log: one line per event on standard output, each starting with an RFC 3339 UTC
// time stamp, either as text or as one JSON object per line. A line never carries a body, a key,
// a player id or a client address; request lines carry the route group and a bounded path.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "http/seasons_source.h"  // LogFn
#include "metrics/service_metrics.h"

namespace zaqora::http {

enum class LogLevel { Info, Warn, Error };

// One request and its answer, as the log and the metrics see them.
struct Exchange {
  std::string_view method;     // bounded by the caller
  std::string_view path;       // no query, control characters replaced, bounded
  metrics::Route route = metrics::Route::Other;
  int status = 0;
  double seconds = 0;          // from the request's last byte to the answer's last byte
  std::uint64_t bytes = 0;     // body bytes written
  std::string_view requestId;
  bool cut = false;            // the answer could not be written whole
};

// "2026-12-16T01:02:03.456Z"
std::string rfc3339(std::chrono::system_clock::time_point moment);

class Logger {
 public:
  enum class Format { Text, Json };
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit Logger(Format format, std::ostream& out,
                  Clock clock = [] { return std::chrono::system_clock::now(); });

  void write(LogLevel level, std::string_view message);
  void exchange(const Exchange& e);
  // A plain message function for the parts of the service that only say what happened.
  LogFn at(LogLevel level);

 private:
  void line(const std::string& text);

  Format format_;
  std::ostream& out_;
  Clock clock_;
  std::mutex mutex_;
};

// A path as a log can show it: no query, control characters replaced, at most 200 bytes.
std::string loggedPath(std::string_view target);
// A method as a log can show it: at most 16 upper-case letters, else "?".
std::string loggedMethod(std::string_view method);

}  // namespace zaqora::http
