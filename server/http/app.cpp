#include "http/app.h"

#include <nlohmann/json.hpp>

#include "content_type/content_type.h"
#include "core/dates.h"
#include "core/hello.h"
#include "core/ids.h"
#include "http/site.h"

namespace zaqora::http {
namespace {

Response jsonAnswer(int status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  r.set("Content-Type", "application/json");
  r.set("Cache-Control", "no-store");
  r.body = body.dump();
  return r;
}

Response jsonError(int status, std::string_view message) {
  return jsonAnswer(status, {{"error", message}});
}

Response plain(int status, std::string_view text) {
  Response r;
  r.status = status;
  r.set("Content-Type", "text/plain; charset=utf-8");
  r.set("Cache-Control", "no-store");
  r.body = std::string(text) + "\n";
  return r;
}

Response redirect(std::string location) {
  Response r;
  r.status = 302;
  r.set("Location", std::move(location));
  r.set("Cache-Control", "no-cache");
  return r;
}

bool isGetOrHead(const Request& q) { return q.method == "GET" || q.method == "HEAD"; }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool isJsonType(std::string_view type) {
  const auto base = type.substr(0, type.find(';'));
  return base == "application/json";
}

// A package or manifest name in the release store: one plain file name.
bool isReleaseName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

App::App(AppConfig config, Store& store, LogFn log, Clock clock)
    : config_(std::move(config)),
      store_(store),
      log_(std::move(log)),
      clock_(std::move(clock)),
      cors_(config_.origins),
      limiter_(config_.apiRate, config_.apiBurst),
      seasons_(config_.dataDir / "seasons.json", log_) {}

Response App::handle(const Request& q) {
  const auto path = q.path();
  Response r;
  if (startsWith(path, "/api/")) {
    r = api(q);
    cors_.decorate(q, r);
  } else if (path == "/healthz" && isGetOrHead(q)) {
    const auto ok = store_.ping();
    if (!ok) log_("healthz: the store does not answer: " + ok.error());
    r = ok ? plain(200, "ok") : plain(503, "store unavailable");
  } else if (path == "/seasons.json" && isGetOrHead(q)) {
    r = seasons(q);
    cors_.decorate(q, r);
  } else if (startsWith(path, "/updates/") && isGetOrHead(q)) {
    r = updates(q, path.substr(9));
    cors_.decorate(q, r);
  } else if (path == "/" && isGetOrHead(q) && !config_.sites.empty()) {
    r = redirect("/" + config_.sites.front().game + "/");
  } else if (isGetOrHead(q)) {
    r = plain(404, "not found");
    for (const auto& s : config_.sites) {
      const auto base = "/" + s.game;
      if (path == base) {
        r = redirect(base + "/");
      } else if (startsWith(path, base + "/")) {
        r = site(q, s, path.substr(base.size() + 1));
      }
    }
  } else {
    r = plain(405, "method not allowed");
    r.set("Allow", "GET, HEAD");
  }
  r.set("X-Content-Type-Options", "nosniff");
  if (q.method == "HEAD") r.headOnly = true;
  return r;
}

Response App::api(const Request& q) {
  const auto path = q.path();
  const bool known = path == "/api/sync" || path == "/api/hello";
  if (!known) return jsonError(404, "no such path");
  if (q.method == "OPTIONS") return cors_.preflight(q);
  if (!limiter_.allow(q.peer, std::chrono::steady_clock::now())) {
    auto r = jsonError(429, "too many requests; try again shortly");
    r.set("Retry-After", "1");
    return r;
  }
  if (q.method != "POST") {
    auto r = jsonError(405, "use POST");
    r.set("Allow", "POST, OPTIONS");
    return r;
  }
  return path == "/api/sync" ? sync(q) : hello(q);
}

Response App::sync(const Request& q) {
  if (!isJsonType(q.header("content-type"))) {
    return jsonError(415, "the body must be sent as application/json");
  }
  auto request = parseSyncRequest(q.body, config_.games);
  if (!request) return jsonError(400, request.error());
  auto outcome = store_.sync(*request);
  if (!outcome) {
    log_("sync: the store failed: " + outcome.error());
    return jsonError(503, "the service cannot store this right now");
  }
  if (!outcome->known) return jsonError(404, "unknown player");
  return jsonAnswer(200, answerJson(outcome->player));
}

Response App::hello(const Request& q) {
  auto hello = parseHello(q.body, config_.games);
  if (!hello) return jsonError(400, hello.error());
  if (auto s = store_.countHello(utcDayKey(clock_()), *hello); !s) {
    log_("hello: the store failed: " + s.error());
    return jsonError(503, "the service cannot store this right now");
  }
  Response r;
  r.status = 204;
  r.set("Cache-Control", "no-store");
  return r;
}

Response App::seasons(const Request&) {
  const auto file = seasons_.current();
  if (!file) return plain(404, "no seasons file");
  Response r;
  r.set("Content-Type", "application/json");
  r.set("Cache-Control", "no-store");
  r.body = *file;
  return r;
}

Response App::updates(const Request& q, std::string_view rest) {
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return plain(404, "not found");
  const auto game = rest.substr(0, slash);
  const auto name = rest.substr(slash + 1);
  if (!isGameId(game) || !isReleaseName(name)) return plain(404, "not found");
  std::error_code ec;
  const auto root = std::filesystem::canonical(config_.dataDir / "updates", ec);
  if (ec) return plain(404, "not found");
  const auto found = findFile(root, std::string(game) + "/" + std::string(name));
  if (!found.found) return plain(found.refusal == Refusal::Forbidden ? 403 : 404, "not found");
  const bool manifest = name == "windows.json" || name == "android.json";
  return fileAnswer(q, found.file, manifest ? "no-store" : "public, max-age=31536000, immutable");
}

Response App::site(const Request& q, const Site& s, std::string_view rest) {
  const auto found = findFile(s.root, rest);
  if (!found.found) {
    return found.refusal == Refusal::Forbidden ? plain(403, "forbidden") : plain(404, "not found");
  }
  std::string relative = found.file.path.lexically_relative(s.root).generic_string();
  return fileAnswer(q, found.file, siteCacheControl(relative));
}

Response App::fileAnswer(const Request& q, const FoundFile& file, std::string cacheControl) {
  Response r;
  r.set("Cache-Control", std::move(cacheControl));
  r.set("ETag", file.etag);
  if (q.header("if-none-match") == file.etag) {
    r.status = 304;
    return r;
  }
  r.set("Content-Type", std::string(zaq::content_type_for(file.path.string())));
  r.file = file.path;
  return r;
}

}  // namespace zaqora::http
