// zaqora-service serve: opens the store, checks the sites, listens, and logs one line once
// ready: "<time> info listening on <scheme>://<host>:<port>". The log goes to standard output.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "cli/commands.h"
#include "cli/options.h"
#include "core/ids.h"
#include "http/app.h"
#include "http/log.h"
#include "http/name_book.h"
#include "http/server.h"
#include "metrics/instrumented_store.h"
#include "metrics/listener.h"
#include "metrics/service_metrics.h"
#include "store/schema.h"
#include "store/sqlite_files.h"
#include "store/store.h"

namespace zaqora::cli {
namespace fs = std::filesystem;

namespace {

// The ranges and defaults in this text are written by hand, while the checks in runServe hold the
// real limits. A limit changed there has to be changed here too, such as the 2 to 3660 of
// --daily-keep-days.
constexpr std::string_view kHelp = R"(usage: zaqora-service serve [options]

Runs the service: POST /api/sync, POST /api/hello, GET /seasons.json, GET /healthz (the
process answers), GET /readyz (the store answers too), GET /updates/<game>/..., and each game's
web build at /<game>/.

  --listen HOST:PORT     address to listen on (default 127.0.0.1:8080; port 0 picks a free one)
  --data DIR             data folder: zaqora.sqlite3, seasons.json, daily-deny.txt, names.key,
                         updates/<game>/ (default data); a fresh one gets a starter
                         seasons.json and daily-deny.txt, which are then the publisher's to edit
  --database URL         PostgreSQL (postgresql://... or a libpq conninfo) instead of SQLite
  --site GAME=DIR        serve a game's web build at /GAME/ (repeatable; the first is at /)
  --game GAME            accept syncs and hellos for a game without a site (repeatable)
  --tls-cert FILE        PEM certificate chain; with --tls-key, serve HTTPS (TLS 1.2 or later)
  --tls-key FILE         PEM private key
  --allow-origin ORIGIN  an origin allowed to call the service from a page (repeatable; replaces
                         the defaults: the publisher's service and site origins, the desktop
                         shell's zaqpop://zaqpop.localhost and the Android wrapper's
                         https://localhost)
  --threads N            threads for the sockets (default 4); store calls run on their own
  --max-connections N    open connections at most (default 1024); the last 8 are kept for
                         loopback peers (health checks)
  --max-per-address N    open connections of one client address, an IPv6 client counted by
                         its /64 (default 64; 0 = no limit)
  --max-per-network N    open connections from one IPv6 /48, however many of its /64s they
                         come from (default 256; 0 = no limit)
  --trusted-proxy CIDR   a proxy in front of the service (repeatable): only from these peers is
                         the client's address taken from X-Forwarded-For (an entry may carry a
                         port: 203.0.113.5:4711, [2001:db8::1]:4711)
  --trust-request-id     take X-Request-Id from a trusted proxy (only when the proxy sets its
                         own, e.g. nginx's proxy_set_header X-Request-Id $request_id; by
                         default it passes the client's on); otherwise every id is the service's
  --read-timeout SEC     time allowed for reading a request (default 15)
  --write-timeout SEC    time an answer may go without any progress (default 15)
  --store-threads N      threads for store calls (default 4 with SQLite, 16 with PostgreSQL);
                         past them 256 more may wait, then 503
  --api-rate N           requests per second per address on /api/* (default 20; 0 = no limit)
  --api-burst N          burst allowance of that limit (default 60)
  --new-players-per-hour N
                         new players one address may make per hour (default 30; 0 = no limit)
  --metrics-listen HOST:PORT
                         serve Prometheus metrics at /metrics on this address (off by default;
                         keep it on loopback or a private network, never the public port)
  --log-format FORMAT    text (default) or json: one JSON object per line on standard output
  --daily-keep-days N    how long daily runs are kept: a day's board, with every run on it, is
                         watchable while the day is at most N days before today (UTC); older
                         runs are deleted at start and then hourly (default 30; 2 to 3660)

SIGHUP reads --tls-cert and --tls-key again for new connections (a certificate renewal); a pair
that does not load is refused with a log line and the one in use stays.
)";

// The second member is false for the two flags that runServe reads only with has(). The third is
// true for the four it reads with values(), which may be repeated.
const FlagSpec kFlags[] = {
    {"listen"},           {"data"},
    {"database"},         {"site", true, true},
    {"game", true, true}, {"tls-cert"},
    {"tls-key"},          {"allow-origin", true, true},
    {"threads"},          {"max-connections"},
    {"read-timeout"},     {"api-rate"},
    {"api-burst"},        {"metrics-listen"},
    {"log-format"},       {"help", false},
    {"max-per-address"},  {"trusted-proxy", true, true},
    {"write-timeout"},    {"store-threads"},
    {"trust-request-id", false}, {"max-per-network"},
    {"new-players-per-hour"},    {"daily-keep-days"},
};

// What the edge refused or cut, as the socket layer and the App count it, read at every scrape.
void watchEdgeEvents(metrics::ServiceMetrics& figures, const http::EdgeEvents& events) {
  // Takes a pointer to one counter member and returns a function that loads it anew on each call,
  // so a scrape sees the present figure and not the one at start. The returned function keeps a
  // reference to events, which must therefore outlive every call of it.
  const auto read = [&events](const http::EdgeEvents::Counter http::EdgeEvents::*counter) {
    return [&events, counter] { return double((events.*counter).load()); };
  };
  figures.watchRefusal("per_address_limit", read(&http::EdgeEvents::connectionsRefusedPerAddress));
  figures.watchRefusal("new_player_limit", read(&http::EdgeEvents::newPlayersRefused));
  figures.watchRefusal("store_busy", read(&http::EdgeEvents::storeQueueFull));
  figures.watchRefusal("store_deadline", read(&http::EdgeEvents::storeDeadlineMissed));
  figures.watchRefusal("malformed", read(&http::EdgeEvents::requestsRefusedMalformed));
  figures.watchRefusal("too_large", read(&http::EdgeEvents::requestsRefusedTooLarge));
  figures.watchCounter("zaqora_writes_cut_total",
                       "Answers whose write failed or stalled part-way.",
                       read(&http::EdgeEvents::writesCut));
  figures.watchCounter("zaqora_accept_failures_total",
                       "Connections the listener failed to accept (out of descriptors, ...).",
                       read(&http::EdgeEvents::acceptFailures));
}

// Where the socket layer's reports go: the access log and the metrics.
class Telemetry final : public http::ServerHooks {
 public:
  // Keeps references only, so the logger and the metrics must outlive this object. In runServe
  // both are declared before it.
  Telemetry(http::Logger& log, metrics::ServiceMetrics& metrics) : log_(log), metrics_(metrics) {}
  void exchanged(const http::Exchange& e) override {
    log_.exchange(e);
    metrics_.request(e.route, e.status, e.seconds);
  }
  // Counts the refusal in the metrics alone; there is no exchange to write to the access log.
  void refusedConnection() override { metrics_.refused(metrics::Refusal::ConnectionLimit); }

 private:
  http::Logger& log_;
  metrics::ServiceMetrics& metrics_;
};

// Splits at the last colon, so the colons inside a bracketed IPv6 address stay with the host:
// "[::1]:8080" gives host "::1" and port 8080. On failure it returns false with host and port
// untouched, as both are set only after every check has passed.
bool splitListen(std::string_view text, std::string& host, unsigned short& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  auto h = text.substr(0, colon);
  // The brackets belong to the written form and not to the address. A bare "[]" becomes empty here
  // and is refused below.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  // 0 is let through on purpose, as it asks for a free port.
  const auto p = parseInteger(text.substr(colon + 1), 0, 65535);
  if (h.empty() || !p) return false;
  host = std::string(h);
  port = static_cast<unsigned short>(*p);
  return true;
}

// Undoes the bracket removal of splitListen for the log lines: "::1" is shown as "[::1]", so that
// the port's colon can be told from those of the address.
std::string shown(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Deletes the daily runs of days past keeping: once at start, then every hour, on a thread of its
// own; each batch is its own transaction, so players' writes go on between them.
class DailySweeper {
 public:
  // The thread starts inside the initializer list, so the first sweep may be under way before the
  // constructor returns. The store and the logger are held by reference and must outlive the
  // sweeper.
  DailySweeper(Store& store, int keepDays, http::Logger& logger)
      : store_(store), keepDays_(keepDays), logger_(logger), thread_([this] { loop(); }) {}
  // Ends the thread and waits for it. A sweep in progress is finished first, so this can take as
  // long as that store call does.
  ~DailySweeper() {
    {
      // The flag is set under the mutex so that loop cannot test it, find it false and fall asleep
      // just as the notification goes by. That would hold up the join for up to an hour.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  // The mutex is held while stopping_ is read and released while sweep runs. The destructor can
  // thus set the flag during a long delete, and loop sees it as soon as it has the lock again.
  void loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      sweep();
      lock.lock();
      // The predicate ends the wait at once if the flag was set during the sweep, when nobody was
      // waiting for the notification, and it sends a spurious wake-up back to sleep. The hour
      // counts from the end of a sweep, not from its start.
      wake_.wait_for(lock, std::chrono::hours(1), [this] { return stopping_; });
    }
  }
  void sweep() {
    // Worked out anew for each sweep, so the limit moves on with the date while the service runs.
    const auto before = http::DailyApi::oldestKeptDay(std::chrono::system_clock::now(), keepDays_);
    auto deleted = sweepOldDailyRuns(store_, before);
    if (!deleted) {
      // A failed delete is only logged: the loop goes on and the next hour's sweep tries again
      // with the limit of that time.
      logger_.write(http::LogLevel::Warn,
                    "daily boards: could not delete the runs before " + before + ": " +
                        deleted.error());
      return;
    }
    logger_.write(http::LogLevel::Info,
                  "daily boards: deleted " + std::to_string(*deleted) + " run" +
                      (*deleted == 1 ? "" : "s") + " of days before " + before + " (kept " +
                      std::to_string(keepDays_) + " days)");
  }

  Store& store_;
  const int keepDays_;
  http::Logger& logger_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_, like the wait that reads it.
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything it reads is made
};

}  // namespace

// Reads and checks the options, then builds the parts in order of dependence: lock, metrics,
// store, logger, App, Server, metrics listener, sweeper. The locals are destroyed in the reverse
// order, so each part can use those declared before it right up to its own end. Keep that order
// when adding one. Arguments that cannot be used pass 2 to fail, and failures of the surroundings
// leave the code out.
int runServe(std::span<const std::string_view> args) {
  auto parsed = parseArgs(args, kFlags);
  if (!parsed) return fail(parsed.error(), 2);
  const auto& o = *parsed;
  if (o.has("help")) {
    std::cout << kHelp;
    return 0;
  }
  if (!o.positional.empty()) return fail("serve takes no plain arguments: " + o.positional[0], 2);

  // Starts with the struct's own defaults; the blocks below overwrite a member only when its flag
  // was given.
  http::ServerConfig server;
  if (!splitListen(o.value("listen", "127.0.0.1:8080"), server.host, server.port)) {
    return fail("--listen must be HOST:PORT, for example 127.0.0.1:8080", 2);
  }
  server.tlsCert = o.value("tls-cert");
  server.tlsKey = o.value("tls-key");
  // Set before --store-threads is read, so that a count given by hand wins over the PostgreSQL
  // default.
  if (!o.value("database").empty()) server.storeThreads = 16;
  if (o.has("store-threads")) {
    const auto n = parseInteger(o.value("store-threads"), 1, 256);
    if (!n) return fail("--store-threads must be a whole number from 1 to 256", 2);
    server.storeThreads = static_cast<int>(*n);
  }
  if (o.has("max-per-address")) {
    const auto n = parseInteger(o.value("max-per-address"), 0, 1'000'000);
    if (!n) return fail("--max-per-address must be a whole number from 0 to 1000000", 2);
    server.maxPerAddress = static_cast<std::size_t>(*n);
  }
  if (o.has("max-per-network")) {
    const auto n = parseInteger(o.value("max-per-network"), 0, 1'000'000);
    if (!n) return fail("--max-per-network must be a whole number from 0 to 1000000", 2);
    server.maxPerNetwork = static_cast<std::size_t>(*n);
  }
  if (o.has("trusted-proxy")) {
    std::vector<http::Cidr> ranges;
    // One range that does not parse stops the start; dropping it quietly would leave a proxy the
    // operator believes is listed out of the list. The message quotes at most 60 characters of it.
    for (const auto& text : o.values("trusted-proxy")) {
      auto range = http::parseCidr(text);
      if (!range) return fail("--trusted-proxy must be an address or a range like 10.0.0.0/8: " +
                                  text.substr(0, 60),
                              2);
      ranges.push_back(*range);
    }
    server.trustedProxies = http::TrustedProxies(std::move(ranges));
  }
  server.trustRequestId = o.has("trust-request-id");
  // Has to come after the ranges are stored above, since it looks at the finished list.
  if (server.trustRequestId && server.trustedProxies.empty())
    return fail("--trust-request-id needs a --trusted-proxy to take the id from", 2);
  if (o.has("write-timeout")) {
    const auto n = parseNumber(o.value("write-timeout"), 0.01, 3600);
    if (!n) return fail("--write-timeout must be a number of seconds from 0.01 to 3600", 2);
    // Fractions of a millisecond are cut off: 1.2345 seconds becomes 1234 ms. The lower bound of
    // 0.01 keeps a tiny value from being cut down to 0.
    server.writeTimeout = std::chrono::milliseconds(static_cast<long long>(*n * 1000));
  }
  if (o.has("threads")) {
    const auto n = parseInteger(o.value("threads"), 1, 256);
    if (!n) return fail("--threads must be a whole number from 1 to 256", 2);
    server.threads = static_cast<int>(*n);
  }
  if (o.has("max-connections")) {
    const auto n = parseInteger(o.value("max-connections"), 1, 1'000'000);
    if (!n) return fail("--max-connections must be a whole number from 1 to 1000000", 2);
    server.maxConnections = static_cast<std::size_t>(*n);
  }
  if (o.has("read-timeout")) {
    const auto n = parseNumber(o.value("read-timeout"), 0.01, 3600);
    if (!n) return fail("--read-timeout must be a number of seconds from 0.01 to 3600", 2);
    server.readTimeout = std::chrono::milliseconds(static_cast<long long>(*n * 1000));
  }

  http::AppConfig app;
  app.dataDir = o.value("data", "data");
  std::error_code ec;
  // A folder that is already there is no error. It is made with PostgreSQL too, because the
  // starter files are written into it whichever store is used.
  fs::create_directories(app.dataDir, ec);
  if (ec) return fail("cannot make the data folder " + app.dataDir.string() + ": " + ec.message());
  for (const auto& site : o.values("site")) {
    // The first equals sign divides the two, so the folder's name may hold more of them:
    // "zaqpop=web=old" means the folder "web=old".
    const auto eq = site.find('=');
    // Without an equals sign the game is left empty, and the next check refuses the entry before
    // eq is used as a position.
    const auto game = site.substr(0, eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || !isGameId(game)) {
      return fail("--site must be GAME=DIR with a game id of 2 to 24 of a-z, 0-9 and -: " + site,
                  2);
    }
    // Gives an absolute path with symbolic links resolved, and sets ec when nothing exists there.
    // The is_directory test then turns away a plain file.
    const auto root = fs::canonical(site.substr(eq + 1), ec);
    if (ec || !fs::is_directory(root)) {
      return fail("--site " + game + ": no folder at " + site.substr(eq + 1), 2);
    }
    // The sites keep the order of the command line, which counts because the first one is served
    // at / as well.
    app.sites.push_back({game, root});
    // A site's game accepts syncs and hellos without a --game of its own.
    app.games.insert(game);
  }
  for (const auto& game : o.values("game")) {
    if (!isGameId(game)) return fail("--game must be 2 to 24 of a-z, 0-9 and -: " + game, 2);
    app.games.insert(game);
  }
  // With neither --site nor --game the service still accepts one game, but app.sites stays empty.
  if (app.games.empty()) app.games.insert("zaqpop");
  // Origins given by hand replace the default list and are not added to it, so an operator who
  // still needs a default has to name it again.
  app.origins = o.has("allow-origin") ? o.values("allow-origin") : http::defaultOrigins();
  if (o.has("api-rate")) {
    const auto n = parseNumber(o.value("api-rate"), 0, 1e6);
    if (!n) return fail("--api-rate must be a number of requests per second (0 = no limit)", 2);
    app.apiRate = *n;
  }
  if (o.has("new-players-per-hour")) {
    const auto n = parseNumber(o.value("new-players-per-hour"), 0, 1e6);
    if (!n) return fail("--new-players-per-hour must be a number (0 = no limit)", 2);
    app.newPlayersPerHour = *n;
  }
  if (o.has("daily-keep-days")) {
    // At least two days, so a board outlives the day it is played on in every time zone; at
    // most ten years, as the list of past days names every day kept.
    const auto n = parseInteger(o.value("daily-keep-days"), http::DailyApi::kMinKeepDays,
                                http::DailyApi::kMaxKeepDays);
    // The message spells out 2 and 3660, while the check takes its bounds from DailyApi; the two
    // must be changed together.
    if (!n) return fail("--daily-keep-days must be a whole number of days from 2 to 3660", 2);
    app.dailyKeepDays = static_cast<int>(*n);
  }
  if (o.has("api-burst")) {
    // Unlike the rate, the burst cannot be 0. The limit is switched off with --api-rate 0.
    const auto n = parseNumber(o.value("api-burst"), 1, 1e6);
    if (!n) return fail("--api-burst must be a number from 1", 2);
    app.apiBurst = *n;
  }

  const auto format = o.value("log-format", "text");
  // Checked here because the logger below takes everything other than "json" as text, so a
  // misspelt format would pass unnoticed.
  if (format != "text" && format != "json") return fail("--log-format must be text or json", 2);
  std::string metricsHost;
  unsigned short metricsPort = 0;
  // metricsHost and metricsPort keep their empty values unless the flag is given; the code that
  // uses them further down tests the same flag.
  if (o.has("metrics-listen") && !splitListen(o.value("metrics-listen"), metricsHost, metricsPort)) {
    return fail("--metrics-listen must be HOST:PORT, for example 127.0.0.1:9464", 2);
  }

  // The SQLite store's folder is held (shared) for the service's life: a restore waits for none.
  std::optional<StoreLock> held;
  // Taken before openStore, so the folder is already held when the store's files are first
  // touched. held is declared outside this block to keep the lock until runServe returns; with
  // PostgreSQL it stays empty.
  if (o.value("database").empty()) {
    auto lock = StoreLock::take(app.dataDir, StoreLock::Mode::Shared);
    if (!lock) return fail(lock.error());
    held.emplace(std::move(lock.value()));
  }

  // Declared before the store, because the instrumented store reports to it and must be destroyed
  // first.
  metrics::ServiceMetrics figures(std::string(serviceVersion()), schemaVersion());
  auto opened = openStore(app.dataDir.string(), o.value("database"));
  if (!opened) return fail(opened.error());
  // Copied out now, because the next line moves the store away and there is no logger yet to write
  // the notes to.
  const auto openingNotes = (*opened)->openingNotes();
  // Everything after this uses the wrapped store, so the App's calls and the sweeper's both go
  // through the instrumentation.
  auto store = metrics::instrumented(std::move(opened.value()), figures);

  http::Logger logger(format == "json" ? http::Logger::Format::Json : http::Logger::Format::Text,
                      std::cout);
  const auto log = logger.at(http::LogLevel::Warn);
  for (const auto& note : openingNotes) logger.write(http::LogLevel::Info, note);
  // A fresh data folder gets the starter deny list, the built-in seasons calendar and the key of
  // players' default names; whatever the publisher already has there is left alone.
  auto starters = http::writeStarterFiles(app.dataDir);
  if (!starters) return fail(starters.error());
  for (const auto& line : *starters) logger.write(http::LogLevel::Info, line);
  Telemetry telemetry(logger, figures);
  // The hooks and the events pointer have to be set before the Server is built from this config.
  server.hooks = &telemetry;
  app.metrics = &figures;
  // Static, so that the counters last as long as the process. The metrics object is declared
  // earlier and would outlive a plain local here, leaving its reading functions with a dangling
  // reference.
  static http::EdgeEvents events;
  app.events = &events;
  server.events = &events;
  watchEdgeEvents(figures, events);
  // Read before app is moved into the handler on the next line; the sweeper needs it later.
  const int keepDays = app.dailyKeepDays;
  http::App handler(std::move(app), *store, log);
  http::Server listener(server, handler, log);
  // The function refers to the listener, which is destroyed before figures. That holds because the
  // metrics listener, whose requests call render, is declared later still and so is gone first.
  figures.watchConnections([&listener] { return double(listener.openConnections()); });
  // Gives back the port really bound, which differs from the one asked for when that was 0. The
  // ready line prints this one.
  const auto port = listener.start();
  if (!port) return fail(port.error());
  std::optional<metrics::Listener> metricsListener;
  if (o.has("metrics-listen")) {
    metricsListener.emplace(metricsHost, metricsPort, [&figures] { return figures.render(); });
    // Started before the ready line is written, so a metrics address that cannot be bound ends the
    // start without the service having announced itself.
    const auto p = metricsListener->start();
    if (!p) return fail(p.error());
    logger.write(http::LogLevel::Info, "metrics on http://" + shown(metricsHost) + ":" +
                                           std::to_string(*p) + "/metrics");
  }
  // Comes before the ready line, so that a supervisor which answers that line with a signal finds
  // the watch in place.
  listener.watchSignals();
  logger.write(http::LogLevel::Info, "listening on " + listener.scheme() + "://" +
                                         shown(server.host) + ":" + std::to_string(*port));
  // Made after the ready line and working on its own thread, so a long first delete holds up
  // neither the announcement nor the requests.
  DailySweeper sweeper(*store, keepDays, logger);
  if (!listener.run(/*stopOnSignals=*/true)) {
    // Store calls hang on the database: nothing of theirs was answered as done, and a sync not
    // yet committed is simply retried by its device. Leave without waiting for them.
    logger.write(http::LogLevel::Warn, "stopped without waiting for the store");
    // _Exit runs no destructors and flushes no streams, so the last log lines have to be pushed
    // out by hand. Skipping the destructors is the point: the sweeper's would join a thread that
    // may be waiting for the same database.
    std::cout.flush();
    std::_Exit(0);
  }
  // The sweeper is joined only when the function returns, so a sweep still running can log its
  // result after this line.
  logger.write(http::LogLevel::Info, "stopped");
  return 0;
}

}  // namespace zaqora::cli
