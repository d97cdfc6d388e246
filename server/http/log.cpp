/*
 * Turns events into single log lines, as text or as one JSON object, on the stream given at
 * construction. write() takes a free message and exchange() a finished request; both stamp the
 * time from the given clock, build the whole line and pass it to line(), which does the locked
 * write. exchange() does not clean its fields, so its caller passes a path and method already made
 * fit by loggedPath() and loggedMethod().
 */
#include "http/log.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace zaqora::http {

std::string rfc3339(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(moment.time_since_epoch()).count();
  // Division truncates towards zero, so a moment before 1970 needs one second less and a wrapped
  // remainder: -1 ms gives second -1 and .999, shown as 1969-12-31T23:59:59.999Z.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(((ms % 1000) + 1000) % 1000));
  return text;
}

// Spaces are replaced too, so a path stays one field of a text line. The 200 bytes are counted
// without the query, and the "..." mark comes on top of them.
std::string loggedPath(std::string_view target) {
  auto path = target.substr(0, target.find('?'));
  std::string out;
  for (char c : path.substr(0, 200)) {
    out.push_back(static_cast<unsigned char>(c) < 0x21 || c == 0x7f || c == '"' || c == '\\'
                      ? '?'
                      : c);
  }
  if (path.size() > 200) out += "...";
  return out;
}

std::string loggedMethod(std::string_view method) {
  if (method.empty() || method.size() > 16) return "?";
  for (char c : method) {
    if (c < 'A' || c > 'Z') return "?";
  }
  return std::string(method);
}

namespace {

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warn:
      return "warn";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

}  // namespace

Logger::Logger(Format format, std::ostream& out, Clock clock)
    : format_(format), out_(out), clock_(std::move(clock)) {}

// Text, newline and flush share one lock, so lines from several threads do not mix. Callers take
// the time before the lock, so neighbouring stamps can be slightly out of order.
void Logger::line(const std::string& text) {
  std::lock_guard lock(mutex_);
  out_ << text << '\n';
  out_.flush();
}

void Logger::write(LogLevel level, std::string_view message) {
  const auto time = rfc3339(clock_());
  if (format_ == Format::Json) {
    nlohmann::ordered_json j = {{"time", time}, {"level", levelName(level)}, {"message", message}};
    // A message may hold bytes that are not valid UTF-8; they are replaced here, where the default
    // handler would throw.
    return line(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  std::string text = time;
  text += ' ';
  text += levelName(level);
  text += ' ';
  for (char c : message) text.push_back(c == '\n' || c == '\r' ? ' ' : c);
  line(text);
}

void Logger::exchange(const Exchange& e) {
  const auto time = rfc3339(clock_());
  const auto level = e.cut || e.status >= 500 ? LogLevel::Warn : LogLevel::Info;
  const double ms = e.seconds * 1000;
  if (format_ == Format::Json) {
    nlohmann::ordered_json j = {{"time", time},
                        {"level", levelName(level)},
                        {"message", "request"},
                        {"method", e.method},
                        {"route", metrics::routeName(e.route)},
                        {"path", e.path},
                        {"status", e.status},
                        {"ms", std::round(ms * 10) / 10},
                        {"bytes", e.bytes},
                        {"request_id", e.requestId}};
    if (e.cut) j["cut"] = true;
    return line(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  char figures[96];
  std::snprintf(figures, sizeof figures, " %d %.1fms %lluB", e.status, ms,
                static_cast<unsigned long long>(e.bytes));
  std::string text = time;
  text += ' ';
  text += levelName(level);
  text += ' ';
  text += e.method;
  text += ' ';
  text += e.path;
  text += figures;
  text += " id=";
  text += e.requestId;
  if (e.cut) text += " cut";
  line(text);
}

// The function holds a plain pointer to this logger, so the logger must outlive every copy of it.
LogFn Logger::at(LogLevel level) {
  return [this, level](std::string_view message) { write(level, message); };
}

}  // namespace zaqora::http
