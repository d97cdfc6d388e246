// The service over real loopback sockets: routes, limits, CORS, files, seasons, TLS.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/resource.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "bench/raw_client.h"
#include "http/app.h"
#include "http/client_address.h"
#include "http/connection_limits.h"
#include "http/name_book.h"
#include "http/server.h"
#include "http/site.h"
#include "core/dates.h"
#include "core/ids.h"
#include "rules/level.h"
#include "store/store.h"
#include "tests/daily_play.h"

namespace zaqora::http {
namespace {

namespace fs = std::filesystem;
using client::Connection;
using nlohmann::json;

// Makes the parent folders and replaces an existing file. Binary mode keeps the bytes as given,
// and the temporary stream is closed at the end of the statement, so the file is complete when the
// next request is sent.
void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A temporary folder holding a data folder, a site and a secret beside the site.
struct Folder {
  fs::path root;
  Folder() {
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // within one program apart: the TLS test holds two at once.
    static int counter = 0;
    root = fs::temp_directory_path() /
           ("zaqora-http-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so leftovers of an earlier run under the same name are
    // removed first.
    fs::remove_all(root);
    writeFile(root / "site/index.html", "<!doctype html><title>zaqpop</title>");
    writeFile(root / "site/sw.js", "self.x=1");
    writeFile(root / "site/assets/app-3f2a.js", "console.log(1)");
    writeFile(root / "site/assets/logo.webp", "RIFF");
    writeFile(root / "secret.txt", "not for the web");
    // Two ways out of the site by link: a folder link to the root above it and a file link
    // straight to the secret. The path tests ask for both and must get neither.
    fs::create_directory_symlink(root, root / "site/assets/outside");
    fs::create_symlink(root / "secret.txt", root / "site/leak.txt");
    writeFile(root / "data/updates/zaqpop/windows.json", R"({"version":"0.3.3"})");
    writeFile(root / "data/updates/zaqpop/zaqpop-0.3.3.zip", "PK");
  }
  // Links are removed without being followed, so the folder link that points back at the root does
  // no harm here.
  ~Folder() { fs::remove_all(root); }
};

struct Running {
  // The order of these members matters, because they are destroyed in reverse. The server refers
  // to the app and the app to the store, so each goes before what it uses, and the folder with the
  // data goes last.
  Folder folder;
  std::unique_ptr<Store> store;
  std::unique_ptr<App> app;
  std::unique_ptr<Server> server;
  std::thread thread;
  unsigned short port = 0;
  std::mutex logMutex;
  std::vector<std::string> logLines;

  // `wrap` may put a store of the test's own in front of the real one.
  using Wrap = std::function<std::unique_ptr<Store>(std::unique_ptr<Store>)>;
  // Runs in the destructor once the server thread has been joined and before the members are
  // destroyed. The hung store test uses it to let waiting calls go while the store still exists.
  std::function<void()> beforeStop;
  // Written by the server thread when run() returns, so read it only after that thread has been
  // joined.
  bool stoppedClean = true;

  // Builds the whole service on a fresh folder. The data folder, sites, games, port and thread
  // count given by the caller are overwritten; the origins are filled in only if left empty.
  // Failures throw, because the ASSERT macros cannot be used in a constructor.
  explicit Running(AppConfig config = {}, ServerConfig serverConfig = {}, Wrap wrap = {}) {
    config.dataDir = folder.root / "data";
    config.sites = {{"zaqpop", fs::canonical(folder.root / "site")}};
    config.games = {"zaqpop"};
    if (config.origins.empty()) config.origins = {"zaqpop://zaqpop.localhost"};
    auto s = openStore(config.dataDir.string(), "");
    if (!s) throw std::runtime_error(s.error());
    // A wrapper takes over the real store and returns the one the app will use, so the test's
    // store has to pass on the calls it does not change.
    store = wrap ? wrap(std::move(s.value())) : std::move(s.value());
    // The service may log from more than one thread, so the lines are gathered under the mutex
    // that logged() takes as well.
    LogFn log = [this](std::string_view line) {
      std::lock_guard lock(logMutex);
      logLines.emplace_back(line);
    };
    app = std::make_unique<App>(std::move(config), *store, log);
    // Port 0 lets the system choose a free port, which start() then reports. Tests can therefore
    // run side by side without agreeing on numbers.
    serverConfig.port = 0;
    serverConfig.threads = 2;
    server = std::make_unique<Server>(serverConfig, *app, log);
    auto p = server->start();
    if (!p) throw std::runtime_error(p.error());
    port = *p;
    // Started last on purpose: if an earlier step throws, no running thread is left in a member,
    // and destroying a std::thread that is still joinable would end the program.
    thread = std::thread([this] { stoppedClean = server->run(false); });
  }
  ~Running() {
    // A test may already have stopped the server and joined the thread itself, as the hung store
    // test does; joining twice would throw.
    if (thread.joinable()) {
      server->stop();
      thread.join();
    }
    if (beforeStop) beforeStop();
  }
  // Finds a piece of text in the lines gathered so far. A line still to be written is not waited
  // for, so tests that expect a late one ask repeatedly.
  bool logged(std::string_view part) {
    std::lock_guard lock(logMutex);
    for (const auto& l : logLines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// The smallest good sync: 30 gems at seq 1 from one fixed device. Sending it twice for a player is
// therefore a retry, and the fixed device id can be searched for in answers that must not carry
// it.
json syncBody(const std::string& player, bool join = false) {
  return {{"game", "zaqpop"},
          {"delta", 30},
          {"seq", 1},
          {"inv", {"aurora-board"}},
          {"seasons", json::object()},
          {"daily", {{"last", ""}, {"step", 0}, {"total", 0}}},
          {"join", join},
          {"player", player},
          {"device", "abcdefghjk12"}};
}

const std::string kJson = "Content-Type: application/json";
const std::string kPlayer = "zk_0123456789abcdefghjk";

TEST(HttpService, SyncAnswersThePlayerAndRefusesBadRequestsWithoutStoringThem) {
  Running s;
  Connection c("127.0.0.1", s.port);
  // Keep-alive: every request below rides the same connection.
  auto bad = c.request("POST", "/api/sync", "{\"game\":", {kJson});
  // The answer is optional and empty when none came, so it is asserted before its first use.
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(bad->header("content-type"), "application/json");
  EXPECT_TRUE(json::parse(bad->body).contains("error"));

  auto wrongField = syncBody(kPlayer);
  wrongField["delta"] = "30";
  EXPECT_EQ(c.request("POST", "/api/sync", wrongField.dump(), {kJson})->status, 400);
  // Two levels to tell apart: ok() says that the lookup worked, and the empty optional inside says
  // that there is no such player.
  auto stored = s.store->player(kPlayer);
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(stored->has_value());

  // More looks or seasons than a player can have: too large, with the reason, and nothing stored.
  for (const char* field : {"inv", "seasons"}) {
    auto big = syncBody(kPlayer);
    const bool looks = std::string_view(field) == "inv";
    big[field] = looks ? json::array() : json::object();
    // The loop runs up to and including the limit, which makes one entry too many. All entries are
    // well formed and different, so the count is the one reason left for the 413.
    for (std::size_t i = 0; i <= (looks ? kMaxLooksSent : kMaxSeasonsSent); ++i) {
      const auto n = std::to_string(i);
      if (looks)
        big[field].push_back("look-" + n);
      else
        big[field]["season-" + n + "-2026"] =
            json{{"pts", 1}, {"free", json::array()}, {"prem", json::array()}};
    }
    auto refused = c.request("POST", "/api/sync", big.dump(), {kJson});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413) << field << ": " << refused->body;
    EXPECT_NE(json::parse(refused->body).value("error", "").find("more than"), std::string::npos)
        << refused->body;
  }
  EXPECT_FALSE(s.store->player(kPlayer)->has_value());

  // With join set the player must already exist. An unknown one gets 404 and, as the next check
  // shows, is not created by the attempt.
  auto join = c.request("POST", "/api/sync", syncBody(kPlayer, true).dump(), {kJson});
  EXPECT_EQ(join->status, 404);
  EXPECT_FALSE(s.store->player(kPlayer)->has_value());

  // A good body under the wrong media type is refused before it can create the player; the gems of
  // 30 below would not show this, since a repeat adds nothing.
  EXPECT_EQ(c.request("POST", "/api/sync", syncBody(kPlayer).dump(), {"Content-Type: text/plain"})
                ->status,
            415);

  auto ok = c.request("POST", "/api/sync", syncBody(kPlayer).dump(), {kJson});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  const auto answer = json::parse(ok->body);
  EXPECT_EQ(answer["gems"], 30);
  EXPECT_EQ(answer["inv"], json({"aurora-board"}));
  EXPECT_EQ(answer["daily"]["last"], "");
  EXPECT_EQ(ok->header("cache-control"), "no-store");
  // The same request again (a retry) adds nothing.
  EXPECT_EQ(
      json::parse(c.request("POST", "/api/sync", syncBody(kPlayer).dump(), {kJson})->body)["gems"],
      30);
  // The log names the route and the status but not the player, and both are checked against
  // requests that did carry the id.
  EXPECT_TRUE(s.logged("POST /api/sync 200 "));
  EXPECT_FALSE(s.logged(kPlayer));
}

TEST(HttpService, HelloIsCountedWithoutAnId) {
  Running s;
  Connection c("127.0.0.1", s.port);
  // A hello is accepted as text/plain, unlike a sync, which answers 415 to that type.
  auto r = c.request("POST", "/api/hello", R"({"g":"zaqpop","p":"web","n":1})",
                     {"Content-Type: text/plain"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_EQ(c.request("POST", "/api/hello", R"({"g":"zaqpop","p":"mac","n":1})")->status, 400);
  auto rows = s.store->hellos("2000-01-01");
  ASSERT_TRUE(rows.ok());
  // One row with a count of 1: the second hello named an unknown platform, got 400 and must not
  // have been counted. The early start date makes sure that today's row is included.
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].count, 1);
  EXPECT_TRUE((*rows)[0].isNew);
}

TEST(HttpService, CorsOnlyForConfiguredOrigins) {
  Running s;
  Connection c("127.0.0.1", s.port);
  // What a browser asks before a cross-origin POST with a JSON content type. Both preflights below
  // send these lines and differ only in the origin.
  const std::vector<std::string> askPost = {"Access-Control-Request-Method: POST",
                                            "Access-Control-Request-Headers: content-type"};
  auto allowed = askPost;
  allowed.push_back("Origin: zaqpop://zaqpop.localhost");
  auto pre = c.request("OPTIONS", "/api/sync", "", allowed);
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  // The answer repeats the one origin that asked and not a wildcard.
  EXPECT_EQ(pre->header("access-control-allow-origin"), "zaqpop://zaqpop.localhost");
  EXPECT_NE(pre->header("access-control-allow-methods").find("POST"), std::string::npos);
  EXPECT_EQ(pre->header("access-control-allow-headers"), "Content-Type");

  auto other = askPost;
  other.push_back("Origin: https://evil.example");
  auto refused = c.request("OPTIONS", "/api/sync", "", other);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(refused->header("access-control-allow-origin"), "");

  // The header has to be on the real answer as well as on the preflight, or the browser would
  // withhold the body from the page.
  auto post = c.request("POST", "/api/sync", syncBody(kPlayer).dump(),
                        {kJson, "Origin: zaqpop://zaqpop.localhost"});
  EXPECT_EQ(post->header("access-control-allow-origin"), "zaqpop://zaqpop.localhost");
  // For a foreign origin only the missing header is checked. What keeps the page from reading the
  // answer is the browser, so the status is left open.
  auto foreign = c.request("POST", "/api/sync", syncBody(kPlayer).dump(),
                           {kJson, "Origin: https://evil.example"});
  EXPECT_EQ(foreign->header("access-control-allow-origin"), "");
}

TEST(HttpService, AnOversizedBodyIsRefusedWith413) {
  Running s;
  Connection c("127.0.0.1", s.port);
  // One byte over 64 KiB. The connection must be closed afterwards, since the unread rest of a
  // body would otherwise be taken for the next request.
  const std::string big(64 * 1024 + 1, 'x');
  auto r = c.request("POST", "/api/sync", big, {kJson});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_TRUE(c.closedWithin(std::chrono::seconds(10)));
  // Exactly the limit is read (and refused as bad JSON, not as too large).
  Connection d("127.0.0.1", s.port);
  // A second connection is needed because the first one was closed. 64 KiB of blanks fit the limit
  // but hold no JSON value, hence 400.
  EXPECT_EQ(d.request("POST", "/api/sync", std::string(64 * 1024, ' '), {kJson})->status, 400);
}

TEST(HttpService, OversizedHeadersAndConnectionsPastTheCapAreRefused) {
  ServerConfig sc;
  // Just enough for the two connections that stay open; the third has to be turned away.
  sc.maxConnections = 2;
  Running s({}, sc);
  Connection big("127.0.0.1", s.port);
  auto r = big.request("GET", "/healthz", "", {"X-Filler: " + std::string(20 * 1024, 'a')});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431);
  // Waiting for this close also matters for the next part: the connection counts towards the cap
  // of two while it is open.
  EXPECT_TRUE(big.closedWithin(std::chrono::seconds(10)));

  Connection first("127.0.0.1", s.port), second("127.0.0.1", s.port);
  // Each connection completes a request first, which proves that it was admitted and holds its
  // slot before the third one tries.
  ASSERT_EQ(first.request("GET", "/healthz")->status, 200);
  ASSERT_EQ(second.request("GET", "/healthz")->status, 200);
  Connection third("127.0.0.1", s.port);
  EXPECT_TRUE(third.closedWithin(std::chrono::seconds(10)));
  EXPECT_EQ(first.request("GET", "/healthz")->status, 200);  // the open ones carry on
}

TEST(HttpService, ASlowClientIsCutOffAfterTheReadTimeout) {
  ServerConfig sc;
  sc.readTimeout = std::chrono::milliseconds(300);
  Running s({}, sc);
  Connection c("127.0.0.1", s.port);
  // Announces 100 bytes and sends one, so the service is left waiting in the middle of a body. The
  // 20 seconds below are leeway for a busy machine; the timeout itself is 300 ms.
  ASSERT_TRUE(c.sendRaw("POST /api/sync HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"));
  EXPECT_TRUE(c.closedWithin(std::chrono::seconds(20)));
  // An idle keep-alive connection is closed too.
  Connection idle("127.0.0.1", s.port);
  ASSERT_EQ(idle.request("GET", "/healthz")->status, 200);
  EXPECT_TRUE(idle.closedWithin(std::chrono::seconds(20)));
}

TEST(HttpService, AClientTricklingHeaderThenBodyGetsOneDeadlineForTheWholeRequest) {
  ServerConfig sc;
  sc.readTimeout = std::chrono::milliseconds(1000);
  Running s({}, sc);
  Connection c("127.0.0.1", s.port);
  const std::string body = R"({"g":"zaqpop","p":"web","n":0})";
  const std::string head = "POST /api/hello HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // Each part alone arrives well within the timeout (about 0.7 s), the two together do not: the
  // trickle is the client's behaviour under test, not a wait.
  const auto trickle = [&](const std::string& text) {
    // Cuts the text into at most seven pieces with 100 ms after each. The head of 83 bytes goes in
    // steps of 12, seven pieces or 0.7 s; the body of 30 bytes goes in steps of 5, six pieces or
    // 0.6 s. Together that passes the 1 s deadline.
    const std::size_t step = text.size() / 7 + 1;
    for (std::size_t i = 0; i < text.size(); i += step) {
      if (!c.sendRaw(text.substr(i, step))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  };
  ASSERT_TRUE(trickle(head));
  trickle(body);  // the server may close before all of it is sent
  const auto reply = c.readReply();
  // No answer at all and an error answer both pass, since either may reach the client when the
  // deadline strikes. Only a 204 would show that the body was given a new deadline of its own.
  EXPECT_FALSE(reply && reply->status == 204) << "the request was answered past its deadline";
}

TEST(HttpService, TheTokenBucketAnswers429PastItsBurst) {
  AppConfig config;
  // The refill is so slow that nothing noticeable comes back while the test runs, so the burst of
  // 3 alone decides which request is limited.
  config.apiRate = 0.01;
  config.apiBurst = 3;
  Running s(config);
  Connection c("127.0.0.1", s.port);
  const std::string hello = R"({"g":"zaqpop","p":"web","n":0})";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.request("POST", "/api/hello", hello)->status, 204);
  auto limited = c.request("POST", "/api/hello", hello);
  EXPECT_EQ(limited->status, 429);
  // A limited client is told how long to wait, in seconds.
  EXPECT_EQ(limited->header("retry-after"), "1");
  EXPECT_EQ(c.request("GET", "/healthz")->status, 200);  // only /api/* is limited
}

TEST(HttpService, TheSiteIsServedWithItsCachingAndNothingOutsideItIsRead) {
  Running s;
  Connection c("127.0.0.1", s.port);
  auto root = c.request("GET", "/");
  EXPECT_EQ(root->status, 302);
  EXPECT_EQ(root->header("location"), "/zaqpop/");
  EXPECT_EQ(c.request("GET", "/zaqpop")->header("location"), "/zaqpop/");

  auto index = c.request("GET", "/zaqpop/");
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(index->header("cache-control"), "no-cache");
  EXPECT_NE(index->body.find("zaqpop"), std::string::npos);
  // The tag came from the folder address and is sent back for index.html. A 304 therefore also
  // shows that both addresses serve the same file.
  auto again =
      c.request("GET", "/zaqpop/index.html", "", {"If-None-Match: " + index->header("etag")});
  EXPECT_EQ(again->status, 304);
  // Files with a fixed name have to be asked for again each time, or a new release would not be
  // noticed. Those under assets may be kept for a year, since the sample's name carries a mark of
  // its content.
  EXPECT_EQ(c.request("GET", "/zaqpop/sw.js")->header("cache-control"), "no-cache");
  auto asset = c.request("GET", "/zaqpop/assets/app-3f2a.js");
  EXPECT_EQ(asset->header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(asset->header("cache-control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(c.request("GET", "/zaqpop/assets/logo.webp")->header("content-type"), "image/webp");
  auto head = c.request("HEAD", "/zaqpop/assets/app-3f2a.js");
  EXPECT_EQ(head->status, 200);
  // HEAD reports the size GET would send without sending it: console.log(1) has 14 characters.
  EXPECT_EQ(head->header("content-length"), "14");

  // The paths try plain dots, encoded dots and slashes, a backslash, a zero byte, absolute paths
  // and both links out of the site. The last one is merely a file that does not exist.
  for (const char* escape :
       {"/zaqpop/../secret.txt", "/zaqpop/%2e%2e/secret.txt", "/zaqpop/%2E%2E%2Fsecret.txt",
        "/zaqpop/assets/..%2f..%2fsecret.txt", "/zaqpop/assets/outside/secret.txt",
        "/zaqpop/leak.txt", "/zaqpop/..%5csecret.txt", "/zaqpop/%00index.html",
        "/zaqpop//etc/passwd", "/zaqpop/%2fetc%2fpasswd", "/zaqpop/nothing.html"}) {
    // A connection of its own for each path, so that an answer which closes the connection cannot
    // disturb the next case.
    Connection e("127.0.0.1", s.port);
    auto r = e.request("GET", escape);
    ASSERT_TRUE(r) << escape;
    EXPECT_TRUE(r->status == 403 || r->status == 404 || r->status == 400)
        << escape << " " << r->status;
    // Which refusal is given may vary with the form of the path; the secret's text must not appear
    // in any of them.
    EXPECT_EQ(r->body.find("not for the web"), std::string::npos) << escape;
  }
}

TEST(SiteFiles, EscapesAreRefusedBeforeAnyFileIsOpened) {
  Folder f;
  const auto root = fs::canonical(f.root / "site");
  struct Case {
    const char* path;
    bool found;
  };
  // Calls the path check without a server. An empty path is found, a folder is not, and a path
  // with two dots is refused even where it would lead back into the site, as a/../index.html
  // would. %zz is no valid escape.
  const Case cases[] = {{"", true},
                        {"index.html", true},
                        {"assets/app-3f2a.js", true},
                        {"assets/", false},
                        {"..", false},
                        {"a/../index.html", false},
                        {"%2e%2e/secret.txt", false},
                        {"%zz", false},
                        {"leak.txt", false},
                        {".hidden", false},
                        {"assets/outside/secret.txt", false}};
  for (const auto& c : cases) EXPECT_EQ(findFile(root, c.path).found, c.found) << c.path;
}

TEST(HttpService, SeasonsFileIsCheckedReloadedAndTheLastGoodOneKept) {
  Running s;
  Connection c("127.0.0.1", s.port);
  // Without a file the address answers 404, and the service need not be restarted once the file
  // appears: it is written while the service runs.
  EXPECT_EQ(c.request("GET", "/seasons.json")->status, 404);
  const auto file = s.folder.root / "data/seasons.json";
  const std::string good =
      R"({"v":1,"updated":"2026-11-28","seasons":[{"id":"winter","name":"Winter","palette":{"base":"#5b8fd6"}}]})";
  writeFile(file, good);
  auto served = c.request("GET", "/seasons.json");
  EXPECT_EQ(served->status, 200);
  // The body is the file byte for byte, not a JSON text written anew.
  EXPECT_EQ(served->body, good);
  EXPECT_EQ(served->header("cache-control"), "no-store");

  std::string bad = good;
  // Takes one digit off the colour, which the check refuses. With the three blanks added below,
  // the file ends up two bytes longer than the good one.
  bad.replace(bad.find("#5b8fd6"), 7, "#5b8fd");
  bad += "   ";  // a different size, so the change is seen at once
  writeFile(file, bad);
  EXPECT_EQ(c.request("GET", "/seasons.json")->body, good);
  EXPECT_TRUE(s.logged("seasons: refused"));

  // The last good version covers a bad file, not a missing one: once the file is removed the
  // address answers 404 again.
  fs::remove(file);
  EXPECT_EQ(c.request("GET", "/seasons.json")->status, 404);
}

TEST(HttpService, UpdatesComeFromTheReleaseStore) {
  Running s;
  Connection c("127.0.0.1", s.port);
  // The manifest keeps its name from release to release, so it must not be stored. The package
  // carries the version in its name and may be kept for good.
  auto manifest = c.request("GET", "/updates/zaqpop/windows.json");
  EXPECT_EQ(manifest->status, 200);
  EXPECT_EQ(manifest->header("cache-control"), "no-store");
  EXPECT_EQ(manifest->body, R"({"version":"0.3.3"})");
  auto package = c.request("GET", "/updates/zaqpop/zaqpop-0.3.3.zip");
  EXPECT_EQ(package->header("cache-control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(package->header("content-type"), "application/zip");
  // A platform without a manifest, two paths that lead upwards and a hidden name. Any of three
  // refusals will do.
  for (const char* missing :
       {"/updates/zaqpop/android.json", "/updates/zaqpop/..%2f..%2fsecret.txt",
        "/updates/../secret.txt", "/updates/zaqpop/.hidden"}) {
    Connection e("127.0.0.1", s.port);
    auto r = e.request("GET", missing);
    EXPECT_TRUE(r->status == 404 || r->status == 400 || r->status == 403) << missing;
  }
}

// --- TLS with a certificate made at test time ---------------------------------------------------

bool makeCertificate(const fs::path& dir) {
  const auto cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
      "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  // False also covers a machine without the openssl command; the caller turns that into a clear
  // failure.
  return std::system(cmd.c_str()) == 0;
}

// Connects with the test certificate as the only trusted one; returns the reply's status line.
// `ciphers`: the only TLS 1.2 suites the client offers, when given.
std::string tlsGet(unsigned short port, const fs::path& ca, int maxVersion,
                   const char* ciphers = nullptr) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr);
  // Without this the handshake would succeed with any certificate, and the test would not show
  // that the given one is served.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // Zero leaves the library's defaults. Otherwise the lower bound and the security level are
  // dropped, so the client itself is willing to offer old versions and weak suites, and a refusal
  // must come from the server.
  if (maxVersion) {
    SSL_CTX_set_min_proto_version(ctx, 0);
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
  }
  // This list governs TLS 1.2 and below; TLS 1.3 suites are set elsewhere. It decides the outcome
  // because the caller caps the version at 1.2.
  if (ciphers) SSL_CTX_set_cipher_list(ctx, ciphers);
  // Stays empty if the TCP connection fails, which tells that case apart from a failed handshake.
  std::string out;
  SSL* ssl = SSL_new(ctx);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    SSL_set_fd(ssl, fd);
    SSL_set1_host(ssl, "127.0.0.1");
    if (SSL_connect(ssl) == 1 && SSL_get_verify_result(ssl) == X509_V_OK) {
      const std::string req =
          "GET /healthz HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
      // The request asks for the connection to be closed, so the read loop below ends by itself
      // when the server has sent everything.
      SSL_write(ssl, req.data(), static_cast<int>(req.size()));
      char buf[4096];
      int n;
      while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) out.append(buf, n);
    } else {
      out = "handshake failed";
    }
  }
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(ctx);
  // The first line of the answer. Without a line break find returns npos and substr then gives the
  // whole text, so the words handshake failed pass through unchanged.
  return out.substr(0, out.find("\r\n"));
}

TEST(HttpService, TlsServesWithTheGivenCertificateAndRefusesOldVersions) {
  // A separate folder, because the certificate has to exist before Running is built and Running
  // makes its own.
  Folder certs;
  ASSERT_TRUE(makeCertificate(certs.root)) << "openssl could not make a certificate";
  ServerConfig sc;
  sc.tlsCert = (certs.root / "cert.pem").string();
  sc.tlsKey = (certs.root / "key.pem").string();
  Running s({}, sc);
  EXPECT_EQ(s.server->scheme(), "https");
  EXPECT_EQ(tlsGet(s.port, certs.root / "cert.pem", 0), "HTTP/1.1 200 OK");
  // The client offers at most TLS 1.1 here, so the handshake has to fail on the server's side.
  EXPECT_EQ(tlsGet(s.port, certs.root / "cert.pem", TLS1_1_VERSION), "handshake failed");
  // TLS 1.2 only with forward secrecy and authenticated encryption.
  struct Suite {
    const char* ciphers;
    bool accepted;
  };
  // The two accepted suites have both an ephemeral key exchange and an authenticated cipher.
  // AES128-GCM-SHA256 lacks the first, the last two lack the second because they pair a block
  // cipher with a separate hash, and AES128-SHA lacks both.
  for (const auto& c : {Suite{"ECDHE-ECDSA-AES128-GCM-SHA256", true},
                        Suite{"ECDHE-ECDSA-CHACHA20-POLY1305", true}, Suite{"AES128-SHA", false},
                        Suite{"AES128-GCM-SHA256", false}, Suite{"ECDHE-ECDSA-AES128-SHA", false},
                        Suite{"ECDHE-ECDSA-AES256-SHA384", false}}) {
    const auto got = tlsGet(s.port, certs.root / "cert.pem", TLS1_2_VERSION, c.ciphers);
    EXPECT_EQ(got.substr(0, 15) == "HTTP/1.1 200 OK", c.accepted) << c.ciphers << ": " << got;
  }
  // Plain HTTP on the TLS port gets no answer.
  Connection plain("127.0.0.1", s.port);
  const auto r = plain.request("GET", "/healthz");
  // Both no answer and an error answer pass; only a 200 would mean that plain text was served on
  // this port.
  EXPECT_TRUE(!r || r->status != 200);
}

// --- The edge under abuse ------------------------------------------------------------------

long residentKb() {
  // The first two numbers are the total and the resident size, counted in pages. With pages of
  // 4096 bytes each counts for 4 KB. The service runs inside the test program, so its memory is
  // part of this figure.
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(HttpEdge, FramingThatCouldGrowMemoryOrSmuggleARequestIsRefused) {
  // Declared before Running because the server keeps a pointer to these counters until it is
  // destroyed.
  EdgeEvents events;
  ServerConfig sc;
  sc.events = &events;
  Running s({}, sc);
  // Left without the closing blank line, so that each case can add its own framing headers.
  const std::string head = "POST /api/hello HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* name;
    std::string request;
  };
  // Two kinds of framing: parts that carry no body data but could go on without end, and headers
  // that disagree about where the body stops. A length together with a transfer coding is tried in
  // both orders, since a parser may see either one first.
  const Case cases[] = {
      {"a 1 MB chunk extension",
       head + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(1 << 20, 'a') + "\r\nx\r\n0\r\n\r\n"},
      {"an overlong chunk extension within the buffer",
       head + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(4000, 'a') + "\r\nx\r\n0\r\n\r\n"},
      {"1 MB of trailers",
       head + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-T: " + std::string(1 << 20, 'b') +
           "\r\n\r\n"},
      {"chunked, then a length",
       head + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n1\r\nx\r\n0\r\n\r\n"},
      {"a length, then chunked",
       head + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n"},
      {"another coding with a length", head + "Transfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc"},
  };
  for (const auto& c : cases) {
    const auto before = residentKb();
    Connection conn("127.0.0.1", s.port);
    // The two counters are added up because a case may count as malformed or as too large. The sum
    // must rise by exactly one, so a refusal is neither missed nor counted twice.
    const auto refusedBefore = events.requestsRefusedMalformed + events.requestsRefusedTooLarge;
    conn.sendRaw(c.request);  // the server may close before all of it is sent
    auto r = conn.readReply(false, std::chrono::seconds(10));
    // The reply can be lost when the server closes while data is still on its way, so it is
    // checked only if it came. The close and the counter are required in any case.
    if (r) {
      EXPECT_GE(r->status, 400) << c.name;
      EXPECT_LT(r->status, 500) << c.name;
    }
    EXPECT_TRUE(conn.closedWithin(std::chrono::seconds(10))) << c.name;
    EXPECT_EQ(events.requestsRefusedMalformed + events.requestsRefusedTooLarge, refusedBefore + 1)
        << c.name;
    // The largest cases send 1 MB. Growth has to stay below half of that, so a server that
    // gathered the whole extension or trailer would be caught.
    EXPECT_LT(residentKb() - before, 512) << c.name << ": the service's memory grew";
  }
  // A plain chunked request still works.
  Connection ok("127.0.0.1", s.port);
  const std::string hello = R"({"g":"zaqpop","p":"web","n":0})";
  char size[16];
  // Chunk sizes are written in hex: the 30 bytes of this hello become 1e. The short extension
  // after the size must be accepted, unlike the long ones above.
  std::snprintf(size, sizeof size, "%zx", hello.size());
  ASSERT_TRUE(ok.sendRaw(head + "Transfer-Encoding: chunked\r\n\r\n" + size + ";name=v\r\n" +
                         hello + "\r\n0\r\n\r\n"));
  auto r = ok.readReply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
}

TEST(HttpEdge, AnswersCarryADateNoLengthOn204AndHonourExpectContinue) {
  Running s;
  Connection c("127.0.0.1", s.port);
  const std::string hello = R"({"g":"zaqpop","p":"web","n":0})";
  auto r = c.request("POST", "/api/hello", hello);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  // A 204 has no body, and HTTP forbids a length on it; clients may stumble over a zero there.
  EXPECT_EQ(r->headers.count("content-length"), 0u);
  EXPECT_NE(r->header("date").find(" GMT"), std::string::npos);

  // Media types are case-insensitive.
  auto sync = c.request("POST", "/api/sync", syncBody(kPlayer).dump(),
                        {"Content-Type: Application/JSON; charset=UTF-8"});
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->status, 200);

  // Expect: 100-continue: the interim answer comes before the body is sent.
  const auto body = syncBody(kPlayer).dump();
  // Sends the headers alone and holds the body back. A server that waited for the body first would
  // leave both sides waiting until a timeout.
  ASSERT_TRUE(c.sendRaw("POST /api/sync HTTP/1.1\r\nHost: x\r\n" + kJson +
                        "\r\nExpect: 100-continue\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n"));
  auto go = c.readReply(true, std::chrono::seconds(10));
  ASSERT_TRUE(go);
  EXPECT_EQ(go->status, 100);
  // The body follows on the same connection, and the final answer comes after the interim one.
  ASSERT_TRUE(c.sendRaw(body));
  auto done = c.readReply();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  // Too large a body is refused before it is sent.
  ASSERT_TRUE(c.sendRaw("POST /api/sync HTTP/1.1\r\nHost: x\r\n" + kJson +
                        "\r\nExpect: 100-continue\r\nContent-Length: 9999999\r\n\r\n"));
  auto big = c.readReply(false, std::chrono::seconds(10));
  ASSERT_TRUE(big);
  // The first answer here is already the refusal and not a 100, so the announced 9999999 bytes are
  // never asked for.
  EXPECT_EQ(big->status, 413);
}

TEST(HttpEdge, ASlowReaderGetsAWholeDownloadAndTheLogSaysWhenOneIsCut) {
  ServerConfig sc;
  sc.readTimeout = std::chrono::milliseconds(2000);
  sc.writeTimeout = std::chrono::milliseconds(2000);
  Running s({}, sc);
  // Larger than what the kernel's socket buffers on both sides can hold.
  std::string package(12 << 20, '\0');
  // The pattern repeats every 251 bytes, a prime that does not line up with buffers sized in
  // powers of two. A block that was lost, doubled or moved would therefore change the content and
  // be found by the comparison.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 131 % 251);
  writeFile(s.folder.root / "data/updates/zaqpop/zaqpop-9.9.9.zip", package);

  // Reading at most 64 KiB every 10 ms through a small receive buffer takes seconds, longer than
  // the timeouts, yet every single write makes progress well within them.
  Connection c("127.0.0.1", s.port);
  // A small buffer on the client's side fills quickly, which makes the server feel the slow reader
  // instead of the kernel taking in the data.
  int small = 16 * 1024;
  ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(c.sendRaw("GET /updates/zaqpop/zaqpop-9.9.9.zip HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string got;
  const auto started = std::chrono::steady_clock::now();
  // Ends when the whole body is there, when the server closes, or when nothing arrives for 5
  // seconds. The length is counted from behind the blank line that closes the headers, hence the
  // 4.
  for (;;) {
    pollfd p{c.fd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char chunk[64 * 1024];
    const auto n = ::recv(c.fd(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
    const auto end = got.find("\r\n\r\n");
    if (end != std::string::npos && got.size() - end - 4 >= package.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the reader's pace
  }
  // Makes sure the test shows what it should: the download has to outlast the write timeout. If it
  // were faster, a limit on the whole transfer would go unnoticed.
  EXPECT_GT(std::chrono::steady_clock::now() - started, sc.writeTimeout);
  const auto end = got.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(got.substr(0, 15), "HTTP/1.1 200 OK");
  // Compared inside EXPECT_TRUE, so a failure prints the number of bytes received and not two
  // texts of 12 MiB.
  EXPECT_TRUE(got.substr(end + 4) == package) << "received " << got.size() - end - 4 << " bytes";

  // A reader that stops is cut after the write timeout, and the log says so.
  Connection stalled("127.0.0.1", s.port);
  ::setsockopt(stalled.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // This connection asks for the same file and then reads nothing, so the server's writes come to
  // a halt once the buffers are full.
  ASSERT_TRUE(stalled.sendRaw("GET /updates/zaqpop/zaqpop-9.9.9.zip HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The line is written by the server at a moment the test cannot know, so the log is asked every
  // 20 ms for up to 30 seconds.
  while (!s.logged(" cut after ")) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "no log line for the cut write";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A store that hangs while held, as a paused database does.
class HangingStore final : public Store {
 public:
  // Takes ownership of the real store and passes every call on to it, some of them only after
  // wait().
  explicit HangingStore(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}
  // From here on a call that goes through wait() blocks. Calls that have already passed it are not
  // stopped.
  void hold() {
    std::lock_guard lock(m_);
    held_ = true;
  }
  // Clears the flag under the lock and wakes the waiters after letting go of it, so they do not
  // wake only to wait for the mutex. Several threads may be held, hence notify_all. It must be
  // called before the store is destroyed, since no thread may still be waiting on the condition
  // variable then.
  void release() {
    {
      std::lock_guard lock(m_);
      held_ = false;
    }
    cv_.notify_all();
  }
  // The number of calls held at this moment. The test uses it to know that the store threads are
  // really stuck before it goes on.
  int waiting() {
    std::lock_guard lock(m_);
    return waiting_;
  }
  Result<SyncOutcome> sync(const SyncRequest& r) override {
    wait();
    return inner_->sync(r);
  }
  // Calls without wait() go straight through even while the store is held, so a test can still
  // look into the store with them. A new method that requests depend on needs wait() if it is to
  // hang like sync.
  Result<bool> addPlayer(std::string_view id) override { return inner_->addPlayer(id); }
  Result<std::optional<PlayerState>> player(std::string_view id) override {
    return inner_->player(id);
  }
  Status countHello(std::string_view day, const Hello& h) override {
    wait();
    return inner_->countHello(day, h);
  }
  Result<std::vector<HelloRow>> hellos(std::string_view from) override {
    return inner_->hellos(from);
  }
  Status ping() override {
    wait();
    return inner_->ping();
  }
  Result<std::optional<PlayerRecord>> exportPlayer(std::string_view id) override {
    return inner_->exportPlayer(id);
  }
  Result<bool> deletePlayer(std::string_view id) override { return inner_->deletePlayer(id); }
  Result<DailySubmitOutcome> submitDailyRun(const DailyRunRecord& run,
                                            const std::optional<std::string>& name) override {
    wait();
    return inner_->submitDailyRun(run, name);
  }
  Result<DailyBoard> dailyBoard(std::string_view game, std::string_view day, std::string_view look,
                                std::string_view player, std::size_t limit) override {
    wait();
    return inner_->dailyBoard(game, day, look, player, limit);
  }
  Result<bool> setDisplayName(std::string_view player, std::string_view name) override {
    wait();
    return inner_->setDisplayName(player, name);
  }
  Result<std::int64_t> hideDailyRuns(std::string_view day, std::string_view player) override {
    return inner_->hideDailyRuns(day, player);
  }
  Result<std::vector<StoredDailyRun>> dailyRuns(std::string_view day) override {
    return inner_->dailyRuns(day);
  }
  Result<std::int64_t> showDailyRuns(std::string_view day, std::string_view player) override {
    return inner_->showDailyRuns(day, player);
  }
  Result<DailyCounts> dailyCounts(std::string_view day) override {
    return inner_->dailyCounts(day);
  }
  Result<std::optional<DailyRunView>> dailyRunAtRank(std::string_view game, std::string_view day,
                                                     std::string_view look,
                                                     std::int64_t rank) override {
    wait();
    return inner_->dailyRunAtRank(game, day, look, rank);
  }
  Result<std::optional<DailyRunView>> ownDailyRun(std::string_view game, std::string_view day,
                                                  std::string_view look,
                                                  std::string_view player) override {
    wait();
    return inner_->ownDailyRun(game, day, look, player);
  }
  Result<std::optional<DailyRunView>> dailyRunByCode(std::string_view game,
                                                     std::string_view code) override {
    wait();
    return inner_->dailyRunByCode(game, code);
  }
  Result<std::vector<DailyDay>> dailyDays(std::string_view game, std::string_view look,
                                          std::string_view fromDay) override {
    wait();
    return inner_->dailyDays(game, look, fromDay);
  }
  Result<std::int64_t> sweepDailyRuns(std::string_view beforeDay, std::int64_t limit) override {
    return inner_->sweepDailyRuns(beforeDay, limit);
  }

 private:
  // Counts the caller in before blocking, so waiting() sees it at once. The condition is checked
  // again after each wake-up, and if the store is not held the call passes without stopping. The
  // mutex is free while waiting and again when the inner store is called.
  void wait() {
    std::unique_lock lock(m_);
    ++waiting_;
    cv_.wait(lock, [&] { return !held_; });
    --waiting_;
  }
  std::unique_ptr<Store> inner_;
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
  int waiting_ = 0;
};

TEST(HttpEdge, AHungStoreHoldsUpNeitherFilesNorHealthNorTheStop) {
  EdgeEvents events;
  ServerConfig sc;
  sc.events = &events;
  // Four threads and twelve places give room for sixteen calls. With twenty syncs, four find no
  // place, and the numbers checked below all follow from this.
  sc.storeThreads = 4;
  sc.storeQueue = 12;
  sc.storeDeadline = std::chrono::milliseconds(1500);
  sc.readyDeadline = std::chrono::milliseconds(300);
  sc.drainTimeout = std::chrono::milliseconds(3000);
  AppConfig config;
  // Takes the token bucket out of the way: all the syncs come from one address, and a 429 would
  // hide the 503 that is being tested.
  config.apiRate = 0;
  HangingStore* hanging = nullptr;
  Running s(config, sc, [&](std::unique_ptr<Store> inner) {
    auto h = std::make_unique<HangingStore>(std::move(inner));
    // A plain pointer to a store that Running owns. It is valid as long as s exists, and the hook
    // below uses it before the members of s are destroyed.
    hanging = h.get();
    return h;
  });
  s.beforeStop = [&] { hanging->release(); };
  hanging->hold();

  // Twenty syncs in flight: four hang in the store, twelve wait, four are turned away at once.
  std::vector<std::unique_ptr<Connection>> syncs;
  // A connection for each sync, because a held request would block any later one on the same
  // connection. They are sent without reading an answer, which comes only after the deadline.
  for (int i = 0; i < 20; ++i) {
    syncs.push_back(std::make_unique<Connection>("127.0.0.1", s.port));
    auto body = syncBody(kPlayer);
    body["seq"] = i + 1;
    const auto text = body.dump();
    ASSERT_TRUE(syncs.back()->sendRaw("POST /api/sync HTTP/1.1\r\nHost: x\r\n" + kJson +
                                      "\r\nContent-Length: " + std::to_string(text.size()) +
                                      "\r\n\r\n" + text));
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Goes on only when four syncs have been turned away and four are inside the store. That
  // accounts for the remaining twelve, which must be in the queue, so the queue is full for the
  // checks that follow.
  while (events.storeQueueFull < 4 || hanging->waiting() < 4) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the syncs did not all arrive";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Connection probe("127.0.0.1", s.port);
  // These answers do not need the store. The seasons file does not exist here, so its 404 is fine;
  // what must not come is a server error.
  for (const char* path : {"/healthz", "/seasons.json", "/zaqpop/", "/zaqpop/assets/app-3f2a.js"}) {
    auto r = probe.request("GET", path);
    ASSERT_TRUE(r) << path;
    EXPECT_NE(r->status, 503) << path;
    EXPECT_LT(r->status, 500) << path;
  }
  Connection readiness("127.0.0.1", s.port);
  auto ready = readiness.request("GET", "/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 503);  // every store slot is taken
  EXPECT_EQ(ready->header("retry-after"), "1");
  // The daily board waits its turn for the store as a sync does, so it is turned away too.
  Connection board("127.0.0.1", s.port);
  auto daily = board.request("GET", "/api/daily?g=zaqpop&day=2026-12-16&look=bubble");
  ASSERT_TRUE(daily);
  EXPECT_EQ(daily->status, 503);
  EXPECT_EQ(daily->header("retry-after"), "1");

  // Tells two kinds of 503 apart by whether the connection was closed with it: those turned away
  // at once for want of a place, and those admitted that then ran into the deadline.
  int busy = 0, late = 0;
  for (auto& c : syncs) {
    auto r = c->readReply(false, std::chrono::seconds(20));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->header("retry-after"), "1");
    (r->closed ? busy : late)++;
  }
  EXPECT_EQ(events.storeQueueFull, 6u);  // four syncs, /readyz and the daily board
  EXPECT_EQ(busy, 4);
  EXPECT_EQ(late, 16);
  // Four inside the store and twelve in the queue: the deadline also covers calls that never
  // reached a store thread.
  EXPECT_EQ(events.storeDeadlineMissed, 16u);

  // Stopping while the store still hangs ends within the drain timeout and says so.
  const auto stopAt = std::chrono::steady_clock::now();
  s.server->stop();
  // Joined before stoppedClean is read, as the server thread writes it. The destructor then finds
  // nothing left to join and goes on to release the store.
  s.thread.join();
  // The drain timeout of 3 seconds plus leeway. The store is still held at this point, so a stop
  // that waited for its calls would not end.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(6));
  EXPECT_FALSE(s.stoppedClean);
  EXPECT_TRUE(s.logged("store calls still waiting on the store"));
}

TEST(HttpEdge, OneAddressCannotTakeEveryConnection) {
  EdgeEvents events;
  ServerConfig sc;
  sc.events = &events;
  sc.maxConnections = 40;
  // Far below the overall cap of 40, so a refusal here can only come from the limit for one
  // address.
  sc.maxPerAddress = 5;
  Running s({}, sc);
  std::vector<std::unique_ptr<Connection>> hog;
  for (int i = 0; i < 5; ++i) {
    // The third argument is the address the connection comes from. The whole 127 range is
    // loopback, which gives the test several clients on one machine.
    hog.push_back(std::make_unique<Connection>("127.0.0.1", s.port, "127.0.0.2"));
    ASSERT_EQ(hog.back()->request("GET", "/healthz")->status, 200);
  }
  Connection sixth("127.0.0.1", s.port, "127.0.0.2");
  auto refused = sixth.request("GET", "/healthz");
  ASSERT_TRUE(refused);
  // The connection over the limit still gets a proper answer with a time to retry, unlike the one
  // over the total cap in the earlier test, which is simply closed.
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->header("retry-after"), "1");
  EXPECT_EQ(events.connectionsRefusedPerAddress, 1u);
  Connection other("127.0.0.1", s.port, "127.0.0.3");
  EXPECT_EQ(other.request("GET", "/healthz")->status, 200);
  hog.pop_back();  // a slot of that address comes free once one of its connections has closed
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The server learns of the close a little later, so a new connection is tried until one gets
  // through. Each refused try is dropped at the end of its round.
  for (;;) {
    Connection again("127.0.0.1", s.port, "127.0.0.2");
    auto r = again.request("GET", "/healthz");
    if (r && r->status == 200) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(ConnectionLimitsTable, PerAddressAndTheLoopbackReserve) {
  using A = ConnectionLimits::Admission;
  ConnectionLimits limits(4, 2, 1);
  EXPECT_EQ(limits.admit("198.51.100.1", "", false), A::Admitted);
  EXPECT_EQ(limits.admit("198.51.100.1", "", false), A::Admitted);
  EXPECT_EQ(limits.admit("198.51.100.1", "", false), A::AddressFull);
  EXPECT_EQ(limits.admit("198.51.100.2", "", false), A::Admitted);
  EXPECT_EQ(limits.admit("198.51.100.3", "", false), A::Full);  // the last slot is loopback's
  EXPECT_EQ(limits.admit("127.0.0.1", "", true), A::Admitted);
  EXPECT_EQ(limits.admit("127.0.0.1", "", true), A::Full);
  // A caller without an address key skips the limit for one address but not the total, which is
  // used up here.
  EXPECT_EQ(limits.admit("", "", false), A::Full);
  // Leaves two outside connections and the one from loopback. One more from outside is admitted,
  // because the reserve counts as used while loopback holds its slot.
  limits.release("198.51.100.1", "", false);
  EXPECT_EQ(limits.admit("198.51.100.1", "", false), A::Admitted);  // its slot came free
  EXPECT_EQ(limits.open(), 4u);
  // Now three outside connections are open and loopback's slot is empty, yet an outside caller
  // does not get it.
  limits.release("127.0.0.1", "", true);
  EXPECT_EQ(limits.admit("198.51.100.4", "", false), A::Full);  // the reserve stays loopback's
  // A trusted proxy (no key) counts against the overall cap only.
  ConnectionLimits proxied(3, 1, 0);
  // The limit for one address is 1 here, and three connections without a key are admitted all the
  // same.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(proxied.admit("", "", false), A::Admitted);
  EXPECT_EQ(proxied.admit("", "", false), A::Full);
}

TEST(ConnectionLimitsTable, OneIpv6NetworkCannotTakeEverySlotThroughManyOfItsSlash64s) {
  using A = ConnectionLimits::Admission;
  // Builds the two keys a connection is counted under: one for its own address or /64, one for the
  // /48 around it.
  const auto key = [](const char* a) { return limitKey(boost::asio::ip::make_address(a)); };
  const auto net = [](const char* a) { return networkKey(boost::asio::ip::make_address(a)); };
  EXPECT_EQ(net("2001:db8:1:2:3::1"), "2001:db8:1::/48");
  EXPECT_EQ(net("2001:db8:1:ff00::1"), net("2001:db8:1:2::1"));
  // IPv4 addresses have no wider network key, so the limit for networks does not touch them.
  EXPECT_EQ(net("198.51.100.1"), "");
  // A total of 100, two for one /64, no reserve and three for one /48. The total is far away, so
  // the refusals below come from the two narrower limits.
  ConnectionLimits limits(100, 2, 0, 3);
  // Three /64s of one /56 (one household): two, then one more, then the /48 is full.
  EXPECT_EQ(limits.admit(key("2001:db8:1:100::1"), net("2001:db8:1:100::1"), false), A::Admitted);
  EXPECT_EQ(limits.admit(key("2001:db8:1:100::2"), net("2001:db8:1:100::2"), false), A::Admitted);
  EXPECT_EQ(limits.admit(key("2001:db8:1:101::1"), net("2001:db8:1:101::1"), false), A::Admitted);
  // This /64 has no connection yet, but its /48 already holds three: two from 100 and one from
  // 101.
  EXPECT_EQ(limits.admit(key("2001:db8:1:102::1"), net("2001:db8:1:102::1"), false),
            A::AddressFull);
  // Another network is not held back; one that comes free lets the first in again.
  EXPECT_EQ(limits.admit(key("2001:db8:2::1"), net("2001:db8:2::1"), false), A::Admitted);
  limits.release(key("2001:db8:1:101::1"), net("2001:db8:1:101::1"), false);
  EXPECT_EQ(limits.admit(key("2001:db8:1:102::1"), net("2001:db8:1:102::1"), false), A::Admitted);
  // A refusal leaves nothing counted: four open, as admitted.
  EXPECT_EQ(limits.admit(key("2001:db8:1:103::1"), net("2001:db8:1:103::1"), false),
            A::AddressFull);
  // Two from 100, one from 102 and one from the other network. Had a refused attempt been added to
  // the total before it was turned down, this number would be higher.
  EXPECT_EQ(limits.open(), 4u);
}

TEST(ClientAddress, OnlyTrustedPeersNameTheClient) {
  std::vector<Cidr> ranges;
  // A range of IPv4, one of IPv6 and a single address without a length, which stands for itself
  // alone.
  for (const char* text : {"10.0.0.0/8", "2001:db8::/32", "127.0.0.1"}) {
    auto r = parseCidr(text);
    ASSERT_TRUE(r) << text;
    ranges.push_back(*r);
  }
  const TrustedProxies trusted(ranges);
  const auto a = [](const char* t) { return boost::asio::ip::make_address(t); };
  struct Case {
    const char* peer;
    const char* forwarded;
    const char* client;
  };
  const Case cases[] = {
      {"203.0.113.9", "198.51.100.1", "203.0.113.9"},  // an untrusted peer names nobody
      {"10.1.2.3", "198.51.100.1", "198.51.100.1"},
      {"10.1.2.3", "198.51.100.7, 198.51.100.1", "198.51.100.1"},  // the right-most untrusted
      {"10.1.2.3", "198.51.100.1, 10.9.9.9", "198.51.100.1"},      // trusted hops are skipped
      {"10.1.2.3", "", "10.1.2.3"},
      {"10.1.2.3", "not-an-address", "10.1.2.3"},
      {"10.1.2.3", "198.51.100.1, junk", "10.1.2.3"},
      {"::ffff:10.1.2.3", "198.51.100.1", "198.51.100.1"},  // a mapped IPv4 peer
      {"2001:db8::1", "2001:db9::5", "2001:db9::5"},
      // Entries with ports, as some proxies send them.
      {"10.1.2.3", "198.51.100.1:4711", "198.51.100.1"},
      {"10.1.2.3", "[2001:db9::5]:4711", "2001:db9::5"},
      {"10.1.2.3", "[2001:db9::5]", "2001:db9::5"},
      {"10.1.2.3", "198.51.100.7, 10.9.9.9:80", "198.51.100.7"},
      {"10.1.2.3", "198.51.100.1:", "10.1.2.3"},
      {"10.1.2.3", "198.51.100.1:x", "10.1.2.3"},
      {"10.1.2.3", "[2001:db9::5]:", "10.1.2.3"},
      {"10.1.2.3", "[2001:db9::5", "10.1.2.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trusted.client(a(c.peer), c.forwarded), a(c.client)) << c.peer << " " << c.forwarded;
  }
  // An IPv6 client is counted by its /64, so changing the lower half of the address does not give
  // it a new allowance. A mapped IPv4 address is counted as plain IPv4.
  EXPECT_EQ(limitKey(a("2001:db8:1:2:3:4:5:6")), "2001:db8:1:2::/64");
  EXPECT_EQ(limitKey(a("2001:db8:1:2:ffff::1")), limitKey(a("2001:db8:1:2::9")));
  EXPECT_EQ(limitKey(a("::ffff:198.51.100.1")), "198.51.100.1");
  // Lengths beyond 32 and 128 bits, a slash without a length, and a word that is no address.
  for (const char* bad : {"10.0.0.0/33", "10.0.0.0/", "nowhere", "2001:db8::/129"}) {
    EXPECT_FALSE(parseCidr(bad)) << bad;
  }
}

TEST(HttpEdge, BehindATrustedProxyEachClientHasItsOwnBuckets) {
  AppConfig config;
  config.apiRate = 0.01;
  config.apiBurst = 2;
  config.newPlayersPerHour = 1;
  ServerConfig sc;
  // Makes the test's own connections count as coming from a proxy, so one connection can speak for
  // several clients through the header.
  sc.trustedProxies = TrustedProxies({*parseCidr("127.0.0.1")});
  Running s(config, sc);
  const std::string hello = R"({"g":"zaqpop","p":"web","n":0})";
  Connection c("127.0.0.1", s.port);
  const auto from = [](const char* client) { return "X-Forwarded-For: " + std::string(client); };
  // Uses up the burst of 2 for one forwarded address. The next request from that address is
  // limited, while another address on the same connection is not.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(c.request("POST", "/api/hello", hello, {from("198.51.100.1")})->status, 204);
  EXPECT_EQ(c.request("POST", "/api/hello", hello, {from("198.51.100.1")})->status, 429);
  EXPECT_EQ(c.request("POST", "/api/hello", hello, {from("198.51.100.2")})->status, 204);
  // An untrusted peer's header is ignored: 127.0.0.2 is its own client, whatever it claims.
  Connection d("127.0.0.1", s.port, "127.0.0.2");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(d.request("POST", "/api/hello", hello, {from("198.51.100.3")})->status, 204);
  EXPECT_EQ(d.request("POST", "/api/hello", hello, {from("198.51.100.4")})->status, 429);

  // Without --trust-request-id even the trusted proxy's request id is replaced (nginx passes a
  // client's own on unless told to set its own).
  const std::string sent = "X-Request-Id: proxy-7f3a.1";
  EXPECT_NE(c.request("GET", "/healthz", "", {sent})->header("x-request-id"), "proxy-7f3a.1");
}

TEST(HttpEdge, ARequestIdIsTakenFromATrustedProxyOnlyWhenToldTo) {
  ServerConfig sc;
  sc.trustedProxies = TrustedProxies({*parseCidr("127.0.0.1")});
  sc.trustRequestId = true;
  Running s({}, sc);
  Connection c("127.0.0.1", s.port);
  Connection d("127.0.0.1", s.port, "127.0.0.2");
  // Taken over from the trusted proxy only (and only a plain one); anyone else gets one of the
  // service's own.
  const std::string sent = "X-Request-Id: proxy-7f3a.1";
  EXPECT_EQ(c.request("GET", "/healthz", "", {sent})->header("x-request-id"), "proxy-7f3a.1");
  // An id with a blank in it is not passed on even from the proxy; the request is answered under
  // another id.
  EXPECT_NE(c.request("GET", "/healthz", "", {"X-Request-Id: two words"})->header("x-request-id"),
            "two words");
  const auto own = d.request("GET", "/healthz", "", {sent})->header("x-request-id");
  EXPECT_NE(own, "proxy-7f3a.1");
  // The service's own ids have 16 characters, which shows that one was made and the header was not
  // just left empty.
  EXPECT_EQ(own.size(), 16u);
}

TEST(HttpEdge, NewPlayersPerAddressAreLimitedButKnownOnesAlwaysSync) {
  AppConfig config;
  config.apiRate = 0;
  config.newPlayersPerHour = 2;
  ServerConfig sc;
  sc.trustedProxies = TrustedProxies({*parseCidr("127.0.0.1")});
  Running s(config, sc);
  Connection c("127.0.0.1", s.port);
  // Syncs as a player from a forwarded address and returns the status alone. The body stays the
  // same, so a second call for the same player is a retry.
  const auto syncAs = [&](const std::string& player, const char* client) {
    return c.request("POST", "/api/sync", syncBody(player).dump(),
                     {kJson, std::string("X-Forwarded-For: ") + client})->status;
  };
  const std::string a = "zk_aaaaaaaaaaaaaaaaaaaa", b = "zk_bbbbbbbbbbbbbbbbbbbb",
                    third = "zk_cccccccccccccccccccc";
  EXPECT_EQ(syncAs(a, "198.51.100.1"), 200);
  EXPECT_EQ(syncAs(a, "198.51.100.1"), 200);  // the same player again is not new
  EXPECT_EQ(syncAs(b, "198.51.100.1"), 200);
  // The third new player within the hour gets 429 and, as checked below, is not stored. The first
  // player syncs again after that, and the refused one is accepted from another address, so the
  // limit belongs to the address and to new players only.
  EXPECT_EQ(syncAs(third, "198.51.100.1"), 429);
  auto stored = s.store->player(third);
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(stored->has_value());
  EXPECT_EQ(syncAs(a, "198.51.100.1"), 200);
  EXPECT_EQ(syncAs(third, "198.51.100.2"), 200);
}

}  // namespace
}  // namespace zaqora::http

namespace zaqora::http {
namespace {

// A daily run as a page would send it. The name is left out when empty, which is not the same as
// sending an empty one.
json dailyBody(const std::string& player, const std::string& day, const json& shots,
               const std::string& name = "") {
  json body{{"g", "zaqpop"},  {"p", player},      {"d", "abcdefghjk12"},
            {"day", day},     {"look", "bubble"}, {"shots", shots},
            // What the page claims is never read: the service scores the shots itself.
            {"score", 999999}};
  if (!name.empty()) body["name"] = name;
  return body;
}

TEST(HttpEdge, DailyRunsMakingNewPlayersShareTheNewPlayerLimitWithSyncs) {
  AppConfig config;
  config.apiRate = 0;
  config.newPlayersPerHour = 2;
  // Handed over through the app's settings this time, since new players are counted there and not
  // at the socket. It has to outlive Running.
  EdgeEvents events;
  config.events = &events;
  ServerConfig sc;
  sc.trustedProxies = TrustedProxies({*parseCidr("127.0.0.1")});
  Running s(config, sc);
  Connection c("127.0.0.1", s.port);
  // The service checks the day against its own clock, so the real date is needed here and a fixed
  // one would be refused.
  const std::string today = utcDayKey(std::chrono::system_clock::now());
  // The shots must be legal on today's level, or the runs would be refused with 400 before the
  // limit for new players is reached. The look bubble is played on the teen level.
  const auto shots = testing::shotsJson(testing::greedyRun(rules::daily_level(today, rules::Audience::teen)));
  const auto from = [](const char* client) { return std::string("X-Forwarded-For: ") + client; };
  const auto dailyAs = [&](const std::string& player, const char* client) {
    return c.request("POST", "/api/daily", dailyBody(player, today, shots).dump(), {kJson, from(client)})->status;
  };
  const std::string a = "zk_aaaaaaaaaaaaaaaaaaaa", b = "zk_bbbbbbbbbbbbbbbbbbbb",
                    third = "zk_cccccccccccccccccccc", fourth = "zk_dddddddddddddddddddd";
  // One allowance for both routes: this sync uses the first of two new players and the run below
  // the second. After that both a run and a sync of an unknown player are refused, which makes the
  // count of 2.
  EXPECT_EQ(c.request("POST", "/api/sync", syncBody(a).dump(), {kJson, from("198.51.100.1")})->status, 200);
  EXPECT_EQ(dailyAs(b, "198.51.100.1"), 200);  // the second new player of this address
  auto refused = c.request("POST", "/api/daily", dailyBody(third, today, shots).dump(), {kJson, from("198.51.100.1")});
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->header("retry-after"), "600");
  // A refused run leaves no player behind.
  EXPECT_FALSE(s.store->player(third)->has_value());
  EXPECT_EQ(c.request("POST", "/api/sync", syncBody(fourth).dump(), {kJson, from("198.51.100.1")})->status, 429);
  EXPECT_EQ(events.newPlayersRefused, 2u);
  // Known players play on, and another address has its own allowance.
  EXPECT_EQ(dailyAs(a, "198.51.100.1"), 200);
  EXPECT_EQ(dailyAs(third, "198.51.100.2"), 200);
}

TEST(HttpService, DailyRunsAreScoredByReplayRankedAndShownWithoutIds) {
  Running s;
  writeFile(s.folder.root / "data/daily-deny.txt", "rude\n");
  Connection c("127.0.0.1", s.port);
  const std::string today = utcDayKey(std::chrono::system_clock::now());
  const auto level = rules::daily_level(today, rules::Audience::teen);
  const auto run = testing::greedyRun(level);
  // Works out the expected result apart from the service: the same shots on the same level, with
  // the bonus added if the board is won. The claimed score of 999999 in the body must not show up.
  rules::Board replayed(level);
  for (const auto& shot : run) replayed.shoot(shot.direction);
  if (replayed.won()) replayed.bonus();

  auto sent = c.request("POST", "/api/daily", dailyBody(kPlayer, today, testing::shotsJson(run), "Ada").dump(), {kJson});
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  auto answer = json::parse(sent->body);
  EXPECT_EQ(answer["score"], replayed.score());
  EXPECT_EQ(answer["won"], replayed.won());
  EXPECT_EQ(answer["stars"], replayed.stars());
  EXPECT_EQ(answer["rank"], 1);
  EXPECT_EQ(answer["of"], 1);

  // A second, shorter run of the same player scores less and keeps the first.
  const std::vector<rules::RecordedShot> shorter(run.begin(), run.begin() + 1);
  auto again = c.request("POST", "/api/daily", dailyBody(kPlayer, today, testing::shotsJson(shorter)).dump(), {kJson});
  ASSERT_EQ(again->status, 200) << again->body;
  EXPECT_EQ(json::parse(again->body)["best"], false);

  const std::string other = "zk_bbbbbbbbbbbbbbbbbbbb";
  ASSERT_EQ(c.request("POST", "/api/daily", dailyBody(other, today, testing::shotsJson(shorter)).dump(), {kJson})->status, 200);

  auto board = c.request("GET", "/api/daily?g=zaqpop&day=" + today + "&look=bubble&p=" + other, "", {});
  ASSERT_EQ(board->status, 200) << board->body;
  const auto top = json::parse(board->body);
  // Two players, although three runs were sent: a player counts once.
  EXPECT_EQ(top["played"], 2);
  ASSERT_EQ(top["top"].size(), 2u);
  EXPECT_EQ(top["top"][0]["name"], "Ada");
  EXPECT_EQ(top["top"][0]["score"], replayed.score());
  // A player without a name shows a default one made with the data folder's key, not the id.
  const auto key = loadNameKey(s.folder.root / "data", /*create=*/false);
  ASSERT_TRUE(key) << key.error();
  // Readable and writable by the owner alone; the other permission bits must all be off.
  EXPECT_EQ(fs::status(s.folder.root / "data/names.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(top["top"][1]["name"], defaultDisplayName(*key, other));
  // Guards against a default name put together from the first symbols of the id, which would give
  // part of it away.
  EXPECT_NE(top["top"][1]["name"], "Player bbbb");
  EXPECT_EQ(top["me"]["rank"], 2);
  EXPECT_EQ(board->body.find("zk_"), std::string::npos) << "no player id in an answer";
  EXPECT_EQ(board->body.find("abcdefghjk12"), std::string::npos) << "no device id in an answer";

  const struct {
    json body;
    const char* error;
  } refused[] = {
      {dailyBody(kPlayer, today, json::array({{{"dx", 1}, {"dy", 0}}})), "shots[0]: a direction points outside the aim"},
      {dailyBody(kPlayer, "2000-01-01", testing::shotsJson(run)), "day is not today's daily level"},
      {dailyBody(kPlayer, today, testing::shotsJson(std::vector<rules::RecordedShot>(200, rules::RecordedShot{{0, -1}}))),
       "more shots than the level allows"},
  };
  // The error is searched for and not compared whole, since the last row's message starts with an
  // index that depends on the level.
  for (const auto& r : refused) {
    auto no = c.request("POST", "/api/daily", r.body.dump(), {kJson});
    ASSERT_EQ(no->status, 400) << r.error;
    EXPECT_NE(json::parse(no->body)["error"].get<std::string>().find(r.error), std::string::npos)
        << no->body;
  }
  // A run with a name the board refuses is still ranked, under the name the player has, and the
  // answer says why the new name was not taken.
  auto rude = c.request("POST", "/api/daily", dailyBody(kPlayer, today, testing::shotsJson(shorter), "so RUDE").dump(), {kJson});
  ASSERT_EQ(rude->status, 200) << rude->body;
  EXPECT_EQ(json::parse(rude->body)["nameRefused"], "name is not allowed on the board");
  EXPECT_EQ(json::parse(rude->body)["rank"], 1);
  auto kept = json::parse(c.request("GET", "/api/daily?g=zaqpop&day=" + today + "&look=bubble", "", {})->body);
  EXPECT_EQ(kept["top"][0]["name"], "Ada");
  // A word added to the list later takes a name off the board at once: it shows as the default.
  writeFile(s.folder.root / "data/daily-deny.txt", "rude\nada\n");
  // The list was changed while the service runs and is read again without a restart. The stored
  // name stays what it was; what changes is the name shown, both in the list and in the player's
  // own row.
  auto later = json::parse(c.request("GET", "/api/daily?g=zaqpop&day=" + today + "&look=bubble&p=" + kPlayer, "", {})->body);
  EXPECT_EQ(later["top"][0]["name"], defaultDisplayName(*key, kPlayer));
  EXPECT_EQ(later["me"]["name"], defaultDisplayName(*key, kPlayer));
  EXPECT_FALSE(later.contains("friendly"));

  auto renamed = c.request("POST", "/api/daily/name", json{{"g", "zaqpop"}, {"p", other}, {"name", " Bob "}}.dump(), {kJson});
  ASSERT_EQ(renamed->status, 200) << renamed->body;
  // Blanks around a name are taken off before it is stored and returned.
  EXPECT_EQ(json::parse(renamed->body)["name"], "Bob");
  // A well-formed id that no run or sync has used: a name cannot be set for a player who does not
  // exist.
  EXPECT_EQ(c.request("POST", "/api/daily/name", json{{"g", "zaqpop"}, {"p", "zp_0123456789abcdefghjkmnpq"}, {"name", "Eve"}}.dump(), {kJson})->status, 404);
  EXPECT_FALSE(s.logged(kPlayer));
}

TEST(HttpService, AChildrensBoardShowsOnlyFriendlyNames) {
  Running s;
  Connection c("127.0.0.1", s.port);
  const std::string today = utcDayKey(std::chrono::system_clock::now());
  // The look pop is played on the level for children, so the shots are made on that one; shots
  // found for the teen level might not be legal here.
  const auto run = testing::greedyRun(rules::daily_level(today, rules::Audience::kids));
  auto body = dailyBody(kPlayer, today, testing::shotsJson(run), "FuckYou");
  body["look"] = "pop";
  // The run is accepted whatever name comes with it, because this board does not show the name
  // sent.
  auto sent = c.request("POST", "/api/daily", body.dump(), {kJson});
  ASSERT_EQ(sent->status, 200) << sent->body;
  body = dailyBody(kPlayer, today, testing::shotsJson(run), "Ada");
  body["look"] = "pop";
  ASSERT_EQ(c.request("POST", "/api/daily", body.dump(), {kJson})->status, 200);
  const auto key = loadNameKey(s.folder.root / "data", /*create=*/false);
  ASSERT_TRUE(key) << key.error();
  auto board = json::parse(c.request("GET", "/api/daily?g=zaqpop&day=" + today + "&look=pop&p=" + kPlayer, "", {})->body);
  // Both runs came from the same player, so there is one row.
  ASSERT_EQ(board["top"].size(), 1u);
  // Made from the key and the player id alone, so it is the same after each run and says nothing
  // about the name sent.
  EXPECT_EQ(board["top"][0]["name"], friendlyName(*key, kPlayer));
  EXPECT_EQ(board["me"]["name"], friendlyName(*key, kPlayer));
  EXPECT_EQ(board["friendly"], true);
  // Searches the whole answer, so the name cannot slip out through another field either.
  EXPECT_EQ(board.dump().find("Ada"), std::string::npos);
}

// Compared as a set, so a field too many fails as surely as a missing one.
std::set<std::string> keysOf(const json& object) {
  std::set<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.insert(k);
  return keys;
}

// A run to watch, by its rank, the asker's own or its share code: the answers as the page reads
// them, their caching, the refusals, and never an id in any of them.
TEST(HttpService, RunsAreServedToWatchByRankOwnRunAndCodeAndNeverCarryAnId) {
  Running s;
  Connection c("127.0.0.1", s.port);
  const auto now = std::chrono::system_clock::now();
  const std::string today = utcDayKey(now);
  const auto run = testing::greedyRun(rules::daily_level(today, rules::Audience::teen));
  auto sent = c.request("POST", "/api/daily",
                        dailyBody(kPlayer, today, testing::shotsJson(run), "Ada").dump(), {kJson});
  ASSERT_EQ(sent->status, 200) << sent->body;
  const auto submitted = json::parse(sent->body);
  ASSERT_TRUE(submitted["code"].is_string()) << sent->body;
  const std::string adaCode = submitted["code"];
  EXPECT_TRUE(isRunCode(adaCode)) << adaCode;

  // A board three days back with equal runs (ranks 1, 2, 2, 4), and one past keeping.
  const std::string past = utcDayKey(now - std::chrono::days(3));
  // One day beyond the 30 that are kept. Its run is in the store but must not be served by any of
  // the three ways.
  const std::string gone = utcDayKey(now - std::chrono::days(31));
  const std::string bo = "zk_bbbbbbbbbbbbbbbbbbbb", cy = "zk_cccccccccccccccccccc",
                    di = "zk_dddddddddddddddddddd", ed = "zk_eeeeeeeeeeeeeeeeeeee";
  // Fractions such as 0.25 and -0.5 are exact in binary, so the shots can be compared after being
  // stored and read again.
  const std::string shots = R"([{"dx":0.25,"dy":-0.5,"swaps":2},{"dx":0.0,"dy":-1.0,"boost":"bomb"}])";
  // Keyed by player and day together, since one player has a run on both days.
  std::map<std::string, std::string> codes;
  // Writes straight to the store, past the service's checks on day and score. That allows a board
  // in the past with chosen points, ties among them. An ASSERT in here leaves the lambda only, not
  // the test.
  const auto seed = [&](const std::string& player, const std::string& day, int score, int order) {
    DailyRunRecord r{"zaqpop", player, day, "bubble", DailyScore{score, true, 3, 1, 0, 2}, shots,
                     order};
    auto out = s.store->submitDailyRun(r, std::nullopt);
    ASSERT_TRUE(out.ok()) << out.error();
    codes[player + day] = out->code;
  };
  // The scores 900, 500, 500 and 400 give the ranks 1, 2, 2 and 4. Between the equal ones the
  // order puts cy before di, so cy is the run served for rank 2.
  seed(bo, past, 900, 1);
  seed(cy, past, 500, 2);
  seed(di, past, 500, 3);
  seed(ed, past, 400, 4);
  seed(bo, gone, 800, 5);
  ASSERT_TRUE(s.store->setDisplayName(cy, "Cyra").ok());
  ASSERT_TRUE(s.store->setDisplayName(di, "Dina").ok());

  const auto base = "/api/daily/run?g=zaqpop&day=" + past + "&look=bubble";
  const std::set<std::string> fields{"day", "look", "rank", "name", "score", "won", "stars", "shots"};
  // The share code is given only to whoever asks for their own run or already has the code, so the
  // fields differ by the way of asking.
  auto withCode = fields;
  withCode.insert("code");
  // Rows for refusals give the address and the status; the rest stays zero or empty and is not
  // looked at, because the loop moves on before it. A score of -1 marks the run played today,
  // whose points are not known beforehand.
  const struct {
    std::string target;
    int status;
    int rank;  // of the run answered
    int score;
    std::string name;
    std::string cache;
  } cases[] = {
      {base + "&rank=1", 200, 1, 900, "", "public, max-age=60"},
      {base + "&rank=2", 200, 2, 500, "Cyra", "public, max-age=60"},  // the first of the two
      {base + "&rank=3", 404},                                        // taken by the tie
      {base + "&rank=4", 200, 4, 400, "", "public, max-age=60"},
      {base + "&rank=5", 404},
      {base + "&p=" + di, 200, 2, 500, "Dina", "private, max-age=60"},
      {base + "&p=zk_ffffffffffffffffffff", 404},
      {"/api/daily/run?g=zaqpop&code=" + codes[di + past], 200, 2, 500, "Dina",
       "public, max-age=60"},
      {"/api/daily/run?g=zaqpop&code=" + codes[bo + gone], 404},  // past keeping, not yet swept
      {"/api/daily/run?g=zaqpop&day=" + gone + "&look=bubble&rank=1", 404},
      {"/api/daily/run?g=zaqpop&day=" + gone + "&look=bubble&p=" + bo, 404},
      {"/api/daily/run?g=zaqpop&day=" + today + "&look=bubble&p=" + kPlayer, 200, 1, -1, "Ada",
       "private, max-age=60"},
      {base + "&rank=0", 400},
      {base + "&rank=2x", 400},
      {base + "&rank=-1", 400},
      {base, 400},                       // none of rank, p, code
      {base + "&rank=1&p=" + di, 400},   // more than one
      {base + "&p=zk_short", 400},
      {"/api/daily/run?g=zaqpop&code=ABCDEFGHIJ", 400},
      {"/api/daily/run?g=zaqpop&code=abc", 400},
      {"/api/daily/run?g=other&code=" + codes[di + past], 400},
      {"/api/daily/run?g=zaqpop&day=2026-02-30&look=bubble&rank=1", 400},
      {"/api/daily/run?g=zaqpop&day=" + past + "&look=nope&rank=1", 400},
  };
  for (const auto& t : cases) {
    auto got = c.request("GET", t.target, "", {});
    ASSERT_TRUE(got) << t.target;
    ASSERT_EQ(got->status, t.status) << t.target << " " << got->body;
    const auto body = json::parse(got->body);
    for (const auto* id : {"zk_", kPlayer.c_str(), "abcdefghjk12"})
      EXPECT_EQ(got->body.find(id), std::string::npos) << t.target << ": " << got->body;
    // The same text for a run that never was, a rank skipped by a tie and a day past keeping, so
    // the answer does not tell which it is.
    if (t.status == 404) EXPECT_EQ(body, (json{{"error", "no such run"}})) << t.target;
    if (t.status != 200) continue;
    EXPECT_EQ(got->header("cache-control"), t.cache) << t.target;
    // Own runs are cached privately, so that header together with code= in the address tells which
    // answers must carry the code. A run found by rank must not reveal it.
    const bool coded = t.cache.starts_with("private") || t.target.find("code=") != std::string::npos;
    EXPECT_EQ(keysOf(body), coded ? withCode : fields) << t.target;
    EXPECT_EQ(body["rank"], t.rank) << t.target;
    if (!t.name.empty()) EXPECT_EQ(body["name"], t.name) << t.target;
    EXPECT_EQ(body["look"], "bubble") << t.target;
    if (t.score < 0) {
      // The page's own run, shot for shot as it was sent, under the name the board shows.
      EXPECT_EQ(body["day"], today);
      // The shots come back exactly as sent, so a page can play the run again and reach the same
      // result.
      EXPECT_EQ(body["shots"], testing::shotsJson(run));
      EXPECT_EQ(body["code"], adaCode);
      continue;
    }
    EXPECT_EQ(body["day"], past) << t.target;
    EXPECT_EQ(body["score"], t.score) << t.target;
    EXPECT_EQ(body["won"], true);
    EXPECT_EQ(body["stars"], 3);
    EXPECT_EQ(body["shots"], json::parse(shots)) << t.target;
    // Both rows that get here with a code ask for di's run, by player and by code, so one expected
    // value serves both.
    if (coded) EXPECT_EQ(body["code"], codes[di + past]) << t.target;
  }

  // A hidden run is never served: the rank it held goes to the next, and its code finds nothing.
  ASSERT_TRUE(s.store->hideDailyRuns(past, bo).ok());
  // With bo hidden, the first of the two equal runs moves up from rank 2. The run is also gone for
  // its own player and for anyone with its code.
  const auto first = c.request("GET", base + "&rank=1", "", {});
  ASSERT_EQ(first->status, 200) << first->body;
  EXPECT_EQ(json::parse(first->body)["name"], "Cyra");
  EXPECT_EQ(c.request("GET", base + "&p=" + bo, "", {})->status, 404);
  EXPECT_EQ(c.request("GET", "/api/daily/run?g=zaqpop&code=" + codes[bo + past], "", {})->status, 404);

  auto posted = c.request("POST", base + "&rank=1", "{}", {kJson});
  EXPECT_EQ(posted->status, 405);
  // The refusal lists what is allowed, which a 405 has to do.
  EXPECT_EQ(posted->header("allow"), "GET, OPTIONS");
  EXPECT_FALSE(s.logged(kPlayer));
}

// The kept days of a look: every day from tomorrow back to the oldest kept, each with how many
// played and its best run, days nobody played included.
TEST(HttpService, PastDaysListEveryKeptDayWithItsBestRunAndNothingOlder) {
  Running s;
  writeFile(s.folder.root / "data/daily-deny.txt", "rude\n");
  Connection c("127.0.0.1", s.port);
  // Read once and used for all the keys below, so the test's days agree with one another even if
  // midnight passes meanwhile.
  const auto now = std::chrono::system_clock::now();
  const auto dayBack = [&](int n) { return utcDayKey(now - std::chrono::days(n)); };
  // Writes a run a given number of days back straight to the store. A score above 100 counts as
  // won, so the 50 below is the only lost one.
  const auto seed = [&](const std::string& player, int back, const std::string& look, int score,
                        int order) {
    DailyRunRecord r{"zaqpop", player, dayBack(back), look, DailyScore{score, score > 100, 2, 0, 0, 5},
                     "[]", order};
    ASSERT_TRUE(s.store->submitDailyRun(r, std::nullopt).ok());
  };
  seed("zk_bbbbbbbbbbbbbbbbbbbb", 1, "bubble", 700, 1);
  seed("zk_cccccccccccccccccccc", 1, "bubble", 900, 2);
  seed("zk_dddddddddddddddddddd", 1, "bubble", 50, 3);
  seed("zk_bbbbbbbbbbbbbbbbbbbb", 30, "bubble", 300, 4);   // the oldest kept day
  seed("zk_bbbbbbbbbbbbbbbbbbbb", 31, "bubble", 999, 5);   // past keeping
  seed("zk_cccccccccccccccccccc", 2, "orb", 400, 6);       // another look's board
  // Set in the store directly, where the list of refused words is not consulted. The name is thus
  // stored and must be caught when it is shown.
  ASSERT_TRUE(s.store->setDisplayName("zk_cccccccccccccccccccc", "Rude Cy").ok());

  auto got = c.request("GET", "/api/daily/days?g=zaqpop&look=bubble", "", {});
  ASSERT_EQ(got->status, 200) << got->body;
  EXPECT_EQ(got->header("cache-control"), "public, max-age=60");
  EXPECT_EQ(got->body.find("zk_"), std::string::npos) << got->body;
  const auto body = json::parse(got->body);
  EXPECT_EQ(keysOf(body), (std::set<std::string>{"look", "days"}));
  EXPECT_EQ(body["look"], "bubble");
  const auto& days = body["days"];
  // Tomorrow, today and the 30 days before: 1 + 1 + 30. The newest comes first, and the run of 31
  // days ago has no row.
  ASSERT_EQ(days.size(), 32u);
  EXPECT_EQ(days[0]["day"], utcDayKey(now + std::chrono::days(1)));
  EXPECT_EQ(days[31]["day"], dayBack(30));
  const auto key = loadNameKey(s.folder.root / "data", /*create=*/false);
  ASSERT_TRUE(key) << key.error();
  for (std::size_t i = 0; i < days.size(); ++i) {
    const auto& d = days[i];
    EXPECT_EQ(keysOf(d), (std::set<std::string>{"day", "played", "best"})) << d;
    // Three players on this day, and the best is the win with 900 and not the one stored first.
    if (d["day"] == dayBack(1)) {
      EXPECT_EQ(d["played"], 3);
      // A name the list refuses shows as the default one, as on the board.
      EXPECT_EQ(d["best"], (json{{"name", defaultDisplayName(*key, "zk_cccccccccccccccccccc")},
                                 {"score", 900}, {"won", true}, {"stars", 2}}));
    } else if (d["day"] == dayBack(30)) {
      EXPECT_EQ(d["played"], 1);
      EXPECT_EQ(d["best"]["score"], 300);
    } else {
      // The day two days back is among these: it has a run, but on the board of another look,
      // which must not be counted here.
      EXPECT_EQ(d["played"], 0) << d;
      EXPECT_TRUE(d["best"].is_null()) << d;
    }
  }
  for (const auto* bad : {"/api/daily/days?g=zaqpop&look=nope", "/api/daily/days?g=other&look=bubble"})
    EXPECT_EQ(c.request("GET", bad, "", {})->status, 400) << bad;
}

}  // namespace
}  // namespace zaqora::http
