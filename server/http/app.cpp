/*
 * Turns one request into one response: App::handle picks a branch by path and method and adds the
 * common headers to whatever that branch built. Paths under /api/ go through App::api, which
 * rejects unknown paths, answers preflights and applies the rate limit before sync, hello or the
 * daily code runs. Site pages and release packages are found by two StaticFiles objects and
 * answered by the shared fileAnswer. usesStore must stay in step with these branches, since the
 * socket layer asks it where to run a request.
 */
#include "http/app.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "content_type/content_type.h"
#include "core/dates.h"
#include "core/hello.h"
#include "core/ids.h"
#include "http/client_address.h"
#include "http/json_answer.h"
#include "http/site.h"

namespace zaqora::http {
namespace {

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

// Media types compare without regard to case, and may carry spaces before their parameters.
bool isJsonType(std::string_view type) {
  auto base = type.substr(0, type.find(';'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.remove_suffix(1);
  while (!base.empty() && (base.front() == ' ' || base.front() == '\t')) base.remove_prefix(1);
  constexpr std::string_view json = "application/json";
  if (base.size() != json.size()) return false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    // The cast matters: tolower is undefined for a negative char, which a header byte above 127
    // can be.
    if (std::tolower(static_cast<unsigned char>(base[i])) != json[i]) return false;
  }
  return true;
}

void count(EdgeEvents* events, EdgeEvents::Counter EdgeEvents::*counter) {
  if (events) ++(events->*counter);
}

// A package or manifest name in the release store: one plain file name.
bool isReleaseName(std::string_view name) {
  // The leading dot rule shuts out "." and "..", and the character list below has no slash, so a
  // name cannot point outside its game's folder.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Members are built in the order the class declares them, so config_, log_ and clock_ must stay
// ahead of the members that read them. newPlayers_ must stay ahead of daily_, which gets its
// address and so shares one allowance with sync. The default of 30 an hour becomes a rate of 30 /
// 3600, about 0.0083 a second, with a burst of 30; a setting of 0.5 still gets a burst of 1, room
// for one whole player.
App::App(AppConfig config, Store& store, LogFn log, Clock clock)
    : config_(std::move(config)),
      store_(store),
      log_(std::move(log)),
      clock_(std::move(clock)),
      cors_(config_.origins),
      limiter_(config_.apiRate, config_.apiBurst),
      newPlayers_(config_.newPlayersPerHour / 3600.0, std::max(1.0, config_.newPlayersPerHour)),
      seasons_(config_.dataDir / "seasons.json", log_),
      siteFiles_(StaticFiles::Limits{.recheck = config_.siteRecheck}),
      releaseFiles_(StaticFiles::Limits{.recheck = std::chrono::milliseconds(0)}),
      daily_(store, config_.games, config_.dataDir, log_,
             NewPlayerGate{config_.newPlayersPerHour > 0 ? &newPlayers_ : nullptr, config_.events,
                           config_.metrics},
             config_.dailyKeepDays) {}

Response App::handle(const Request& q) {
  const auto path = q.path();
  Response r;
  // API errors are decorated too, so a page of an allowed origin can read the text of a 404 or
  // 429.
  if (startsWith(path, "/api/")) {
    r = api(q);
    cors_.decorate(q, r);
  } else if (path == "/healthz" && isGetOrHead(q)) {
    // The process is alive and answering; whether the store answers is /readyz's question.
    r = plain(200, "ok");
  } else if (path == "/readyz" && isGetOrHead(q)) {
    const auto ok = store_.ping();
    if (!ok) log_("readyz: the store does not answer: " + ok.error());
    r = ok ? plain(200, "ready") : plain(503, "store unavailable");
  } else if (path == "/seasons.json" && isGetOrHead(q)) {
    r = seasons(q);
    cors_.decorate(q, r);
  } else if (startsWith(path, "/updates/") && isGetOrHead(q)) {
    r = updates(q, path.substr(9));
    cors_.decorate(q, r);
  } else if (path == "/" && isGetOrHead(q) && !config_.sites.empty()) {
    r = redirect("/" + config_.sites.front().game + "/");
  } else if (isGetOrHead(q)) {
    // The 404 stands unless a site matches. For a game "pop", "/pop" is redirected to "/pop/" so
    // that relative links resolve inside it, "/pop/a.js" asks the site for "a.js", and "/popular"
    // matches nothing because the slash is compared too.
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

// Also true for some requests that never get as far as the store, such as a daily one with a wrong
// method. A new path that calls the store has to be added here.
bool App::usesStore(const Request& q) const {
  const auto path = q.path();
  return ((path == "/api/sync" || path == "/api/hello") && q.method == "POST") ||
         (DailyApi::handles(path) && q.method != "OPTIONS") || isReadiness(q);
}

bool App::isReadiness(const Request& q) const { return q.path() == "/readyz" && isGetOrHead(q); }

// Unknown paths and preflights are answered before the limiter, so they use up none of the
// address's allowance. Daily paths leave before the POST check because they take GET as well.
Response App::api(const Request& q) {
  const auto path = q.path();
  const bool daily = DailyApi::handles(path);
  const bool known = path == "/api/sync" || path == "/api/hello" || daily;
  if (!known) return jsonError(404, "no such path");
  if (q.method == "OPTIONS") return cors_.preflight(q);
  if (!limiter_.allow(limitKey(q.peer), std::chrono::steady_clock::now())) {
    count(config_.events, &EdgeEvents::rateLimited);
    if (config_.metrics) config_.metrics->refused(metrics::Refusal::RateLimit);
    auto r = jsonError(429, "too many requests; try again shortly");
    r.set("Retry-After", "1");
    return r;
  }
  if (daily) return daily_.handle(q, clock_());
  if (q.method != "POST") {
    auto r = jsonError(405, "use POST");
    r.set("Allow", "POST, OPTIONS");
    return r;
  }
  return path == "/api/sync" ? sync(q) : hello(q);
}

Response App::sync(const Request& q) {
  using metrics::SyncResult;
  const auto countResult = [&](SyncResult result) {
    if (config_.metrics) config_.metrics->sync(result);
  };
  // Browsers send a preflight before posting this type across origins, so requiring it puts such a
  // page's sync behind Cors::preflight.
  if (!isJsonType(q.header("content-type"))) {
    countResult(SyncResult::Invalid);
    return jsonError(415, "the body must be sent as application/json");
  }
  bool tooLarge = false;
  auto request = parseSyncRequest(q.body, config_.games, &tooLarge);
  if (!request) {
    countResult(SyncResult::Invalid);
    return jsonError(tooLarge ? 413 : 400, request.error());
  }
  // A new player is made only while the address has new players left this hour; the store says
  // whether this sync made one, and only then is it counted.
  const auto key = limitKey(q.peer);
  // One reading of the clock serves both the check here and the charge after the store call.
  const auto now = std::chrono::steady_clock::now();
  request->mayCreate = newPlayers_.available(key, now);
  // An error here means the store itself failed; a refused or unknown player is a successful
  // outcome with a flag, handled further down.
  auto outcome = store_.sync(*request);
  if (!outcome) {
    countResult(SyncResult::Failed);
    count(config_.events, &EdgeEvents::storeFailures);
    log_("sync: the store failed: " + outcome.error());
    auto r = jsonError(503, "the service cannot store this right now");
    r.set("Retry-After", "1");
    return r;
  }
  // Asked before known, so a player turned away by the limit hears 429 and not 404. At the default
  // 30 an hour, 600 seconds make room for 5 more.
  if (outcome->refusedNew) {
    count(config_.events, &EdgeEvents::newPlayersRefused);
    auto r = jsonError(429, "too many new players from this address; try again later");
    r.set("Retry-After", "600");
    return r;
  }
  if (outcome->created) newPlayers_.charge(key, now);
  if (!outcome->known) {
    countResult(SyncResult::Unknown);
    return jsonError(404, "unknown player");
  }
  countResult(outcome->seqCase == SeqCase::Newer   ? SyncResult::Applied
              : outcome->seqCase == SeqCase::Retry ? SyncResult::Duplicate
                                                   : SyncResult::Stale);
  if (config_.metrics) {
    config_.metrics->gems(outcome->gemsChange);
    if (outcome->created) config_.metrics->playerCreated();
  }
  // Beyond the player: where this device stands, so that a device whose request was stale keeps
  // its unsent gems and carries on above the seq already applied.
  auto answer = answerJson(outcome->player);
  answer["seq"] = outcome->seq;
  answer["stale"] = outcome->stale;
  return jsonAnswer(200, answer);
}

Response App::hello(const Request& q) {
  auto hello = parseHello(q.body, config_.games);
  if (!hello) return jsonError(400, hello.error());
  // The injected clock decides the UTC day a hello counts under, and the metric below rises only
  // once the store has taken it.
  if (auto s = store_.countHello(utcDayKey(clock_()), *hello); !s) {
    count(config_.events, &EdgeEvents::storeFailures);
    log_("hello: the store failed: " + s.error());
    auto r = jsonError(503, "the service cannot store this right now");
    r.set("Retry-After", "1");
    return r;
  }
  if (config_.metrics) config_.metrics->hello(hello->platform);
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

// rest is a game and a file name with a slash between. A second slash lands in name, which
// isReleaseName then refuses.
Response App::updates(const Request& q, std::string_view rest) {
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return plain(404, "not found");
  const auto game = rest.substr(0, slash);
  const auto name = rest.substr(slash + 1);
  if (!isGameId(game) || !isReleaseName(name)) return plain(404, "not found");
  std::error_code ec;
  const auto root = std::filesystem::canonical(config_.dataDir / "updates", ec);
  if (ec) return plain(404, "not found");
  const auto found = releaseFiles_.find(root, std::string(game) + "/" + std::string(name));
  if (!found.file) return plain(found.refusal == Refusal::Forbidden ? 403 : 404, "not found");
  // A manifest may change under its name, so it is not stored. Other files are cached for 31536000
  // seconds, 365 days, without asking again, so a package must not be republished with new bytes
  // under an old name.
  const bool manifest = name == "windows.json" || name == "android.json";
  return fileAnswer(q, *found.file, manifest ? "no-store" : "public, max-age=31536000, immutable");
}

Response App::site(const Request& q, const Site& s, std::string_view rest) {
  const auto found = siteFiles_.find(s.root, rest);
  if (!found.file) {
    return found.refusal == Refusal::Forbidden ? plain(403, "forbidden") : plain(404, "not found");
  }
  // The cache rule goes by the path below the root: root "/srv/pop" and file "/srv/pop/a/b.js"
  // give "a/b.js". The cut relies on a root without a closing slash.
  const auto& path = found.file->plain.path().native();
  return fileAnswer(q, *found.file, siteCacheControl(path.substr(s.root.native().size() + 1)));
}

// A file in the form the client takes: a prepared compressed copy when it accepts one (each form
// with its own ETag, so a cached copy is only ever confirmed for the form it is), or a range of the
// plain bytes.
Response App::fileAnswer(const Request& q, const ServedFile& file, std::string cacheControl) {
  Response r;
  r.set("Cache-Control", std::move(cacheControl));
  // Said even when the plain form is sent, so a shared cache does not hand it to clients that
  // would be given another form.
  if (file.brotli || file.gzip) r.vary("Accept-Encoding");
  // Ranges are of the plain bytes, and only while the client's copy is still the current one.
  const auto rangeHeader = q.header("range");
  const auto ifRange = q.header("if-range");
  // If-Range must equal the plain form's ETag exactly; a date there does not match, and the client
  // gets the whole file.
  const bool ranged =
      q.method == "GET" && !rangeHeader.empty() && (ifRange.empty() || ifRange == file.plain.etag());
  const auto coding = ranged ? Coding::Identity
                             : pickCoding(q.header("accept-encoding"), file.brotli.has_value(),
                                          file.gzip.has_value());
  const auto& form = file.form(coding);
  r.set("ETag", form.etag());
  // Checked before the range is read, so a client whose copy is current gets 304 even if it asked
  // for a part. The caching headers are set by now because a 304 carries them too.
  if (const auto tags = q.header("if-none-match"); !tags.empty() && etagListMatches(tags, form.etag())) {
    r.status = 304;
    return r;
  }
  r.set("Content-Type", std::string(zaq::content_type_for(file.plain.path().string())));
  if (coding == Coding::Identity) {
    r.set("Accept-Ranges", "bytes");
  } else {
    r.set("Content-Encoding", std::string(codingName(coding)));
  }
  r.bodyLength = form.size();
  if (ranged) {
    const auto range = parseRange(rangeHeader, form.size());
    if (range.kind == ByteRange::Unsatisfiable) {
      r.status = 416;
      r.set("Content-Range", "bytes */" + std::to_string(form.size()));
      return r;
    }
    if (range.kind == ByteRange::Part) {
      r.status = 206;
      // The last position is inclusive, hence the minus one: first 0 and length 500 of a 1200 byte
      // file give "bytes 0-499/1200".
      r.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                 std::to_string(range.first + range.length - 1) + "/" +
                                 std::to_string(form.size()));
      r.bodyOffset = range.first;
      r.bodyLength = range.length;
    }
  }
  if (form.bytes) {
    r.bytes = form.bytes;
  } else {
    r.file = form.found.open;
  }
  return r;
}

}  // namespace zaqora::http
