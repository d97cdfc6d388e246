// The web build and the release store as clients get them, over real loopback sockets: the
// prepared compressed forms by negotiation, each with its own tag; ranges of the plain bytes; a
// replaced build seen without a restart; large packages to slow readers, and resumed.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "bench/raw_client.h"
#include "http/app.h"
#include "http/negotiation.h"
#include "http/server.h"
#include "store/store.h"

namespace zaqora::http {
namespace {

namespace fs = std::filesystem;
using client::Connection;
using namespace std::chrono_literals;

// The stream is a temporary, so the bytes are flushed and the file closed before this returns; a
// request made right after sees the whole content. Missing parent folders are made first, which
// lets tests name deep paths such as data/updates/zaqpop directly.
void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Binary mode and stream-buffer iterators keep every byte, whitespace included. A file that cannot
// be opened reads as an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command; its standard output.
std::string run(const std::string& command) {
  std::string out;
  // Output is appended by count, so zero bytes in decompressed data survive. If the shell cannot
  // be started the result is empty, which the callers' comparisons then show as a mismatch.
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Writes FILE.br and FILE.gz beside FILE with the command-line tools, as the web build does.
void compressBeside(const fs::path& file) {
  // The single quotes keep a path with spaces as one shell word; a path holding a single quote
  // itself would end the quoting early.
  const auto f = "'" + file.string() + "'";
  // The -f lets a second call overwrite an older .br, and gzip's -c leaves the plain file in
  // place. ASSERT needs a void function and returns from this helper only, so the calling test
  // runs on after a failure here.
  ASSERT_EQ(std::system(("brotli -q 11 -f -o " + f + ".br " + f).c_str()), 0);
  ASSERT_EQ(std::system(("gzip -9 -c " + f + " > " + f + ".gz").c_str()), 0);
}

// The body as the client reads it, undone with the named coding.
std::string decoded(const std::string& body, const std::string& coding, const fs::path& scratch) {
  // An empty coding means the plain form, matching the empty content-encoding header the tests
  // compare with.
  if (coding.empty()) return body;
  writeFile(scratch, body);
  const auto tool = coding == "br" ? "brotli -d -c '" : "gzip -d -c '";
  return run(tool + scratch.string() + "'");
}

// A page of text long enough to be worth compressing.
std::string page(const std::string& word) {
  std::string text = "<!doctype html><title>zaqpop</title>\n";
  // The lines differ only in their number, so the page shrinks well below the half that the tag
  // test demands. The word marks the version: page("first") and page("second") can be told apart
  // after decoding.
  for (int i = 0; i < 400; ++i) text += "<p>" + word + " bubble " + std::to_string(i) + "</p>\n";
  return text;
}

// Bytes that do not compress, of a given length.
std::string noise(std::size_t n) {
  std::string out(n, '\0');
  // A xorshift generator with a fixed seed, so every call gives the same sequence and a shorter
  // result is the beginning of a longer one. Tests that need two different contents must shift or
  // reverse the bytes. The seed must not be zero, since zero would stay zero through all three
  // steps.
  std::uint32_t x = 2463534242u;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// A running server over its own temporary folder, with a site and an empty release store. The
// member order matters: the app is given a reference to the store and the server one to the app,
// and members are destroyed in reverse, so each user goes before what it uses.
struct Served {
  fs::path root;
  std::unique_ptr<Store> store;
  std::unique_ptr<App> app;
  std::unique_ptr<Server> server;
  std::thread thread;
  unsigned short port = 0;

  explicit Served(std::chrono::milliseconds recheck = 1000ms, ServerConfig serverConfig = {}) {
    static int counter = 0;
    // The process id separates test programs running at once, and the counter separates servers
    // within one program. The removal below clears what an earlier process with the same id may
    // have left.
    root = fs::temp_directory_path() /
           ("zaqora-site-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    writeFile(root / "site/index.html", page("first"));
    compressBeside(root / "site/index.html");
    // This file gets no .br or .gz beside it, so it stands for content that has only its plain
    // form.
    writeFile(root / "site/assets/logo.webp", "RIFF....WEBP");
    AppConfig config;
    config.dataDir = root / "data";
    // canonical() throws for a path that does not exist, so the site has to be written before this
    // line.
    config.sites = {{"zaqpop", fs::canonical(root / "site")}};
    config.games = {"zaqpop"};
    config.siteRecheck = recheck;
    auto s = openStore(config.dataDir.string(), "");
    if (!s) throw std::runtime_error(s.error());
    store = std::move(s.value());
    LogFn quiet = [](std::string_view) {};
    // The config is moved from here, so anything needed from it, such as the data folder for
    // openStore, must be read earlier.
    app = std::make_unique<App>(std::move(config), *store, quiet);
    // Port 0 asks the system for a free port, so tests can run side by side; start() hands back
    // the real one. This overrides whatever port the caller's config held.
    serverConfig.port = 0;
    serverConfig.threads = 2;
    server = std::make_unique<Server>(serverConfig, *app, quiet);
    auto p = server->start();
    if (!p) throw std::runtime_error(p.error());
    port = *p;
    // The port is stored before this thread begins, so a test can connect as soon as the
    // constructor returns. The lambda holds `this`, so the object must stay at its address while
    // the server runs.
    thread = std::thread([this] { server->run(false); });
  }
  ~Served() {
    // stop() must come before join(), which waits for run() to return, and a thread still joinable
    // at its destruction would end the program. The folder goes last, once nothing is serving from
    // it.
    server->stop();
    thread.join();
    fs::remove_all(root);
  }
};

TEST(Negotiation, TheCodingFollowsAcceptEncodingAndItsQValues) {
  struct Case {
    const char* accept;
    bool br, gzip;  // the copies on hand
    Coding expected;
  };
  // The higher q wins, and a tie goes to Brotli whatever the order in the header. A coding named
  // outright beats the star: "*;q=0.1, br;q=0" leaves only gzip. An out-of-range q or an unknown
  // parameter drops that coding. The plain form is the fallback even when identity is refused, and
  // a coding without a copy on hand is not picked.
  const Case cases[] = {
      {"br", true, true, Coding::Brotli},
      {"gzip", true, true, Coding::Gzip},
      {"gzip, deflate, br", true, true, Coding::Brotli},
      {"BR;Q=1.0", true, true, Coding::Brotli},
      {"br;q=0", true, true, Coding::Identity},
      {"br;q=0, gzip", true, true, Coding::Gzip},
      {"br;q=0.5, gzip;q=0.8", true, true, Coding::Gzip},
      {"gzip;q=0.5, br;q=0.5", true, true, Coding::Brotli},
      {"*", true, true, Coding::Brotli},
      {"*;q=0.1, br;q=0", true, true, Coding::Gzip},
      {"", true, true, Coding::Identity},
      {"identity", true, true, Coding::Identity},
      {"identity;q=0", true, true, Coding::Identity},
      {"identity;q=0, *;q=0", true, true, Coding::Identity},
      {"br;q=2", true, true, Coding::Identity},
      {"br;level=5", true, true, Coding::Identity},
      {"br", false, true, Coding::Identity},
      {"br, gzip", false, true, Coding::Gzip},
      {"gzip", true, false, Coding::Identity},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pickCoding(c.accept, c.br, c.gzip), c.expected)
        << "'" << c.accept << "' br " << c.br << " gzip " << c.gzip;
  }
}

TEST(Negotiation, OneStretchOfBytesIsAPartAndOneOutsideTheFileIsUnsatisfiable) {
  using K = ByteRange::Kind;
  struct Case {
    const char* header;
    K kind;
    std::uint64_t first, length;
  };
  // All rows assume a file of 100 bytes, offsets 0 to 99. An end past the file is cut: 10-1000
  // becomes 10 to 99, 90 bytes. A suffix longer than the file, -500, gives all 100 but is still a
  // part. Whole means the header is ignored: several ranges, another unit, or a number that cannot
  // be read or does not fit 64 bits.
  const Case cases[] = {
      {"bytes=0-9", K::Part, 0, 10},     {"bytes=90-", K::Part, 90, 10},
      {"bytes=-5", K::Part, 95, 5},      {"bytes=-500", K::Part, 0, 100},
      {"bytes=10-1000", K::Part, 10, 90}, {"bytes=99-99", K::Part, 99, 1},
      {"bytes=100-", K::Unsatisfiable},  {"bytes=5-2", K::Unsatisfiable},
      {"bytes=-0", K::Unsatisfiable},    {"bytes=0-1,5-6", K::Whole},
      {"items=0-5", K::Whole},           {"bytes=x-5", K::Whole},
      {"bytes=5", K::Whole},             {"bytes=99999999999999999999-", K::Whole},
  };
  for (const auto& c : cases) {
    const auto r = parseRange(c.header, 100);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // The offsets have meaning only for a part; the other rows leave them at zero and they are not
    // compared.
    if (c.kind == K::Part) {
      EXPECT_EQ(r.first, c.first) << c.header;
      EXPECT_EQ(r.length, c.length) << c.header;
    }
  }
  // An empty file has no first byte, so even a range from 0 cannot be met.
  EXPECT_EQ(parseRange("bytes=0-", 0).kind, K::Unsatisfiable);
}

TEST(SiteServing, EachFormDecompressesToTheFileWithItsOwnTagAndAHeadHasTheHeadersOfItsGet) {
  Served s;
  const auto file = readFile(s.root / "site/index.html");
  struct Case {
    const char* accept;
    const char* coding;
  };
  // An empty accept value sends no Accept-Encoding header at all. The seven rows lead to three
  // forms, so each form is asked for at least twice and its tag can be compared between requests.
  const Case cases[] = {{"", ""},     {"br", "br"},           {"gzip", "gzip"},
                        {"br;q=0", ""}, {"br;q=0, gzip", "gzip"}, {"*", "br"},
                        {"identity;q=0", ""}};
  std::map<std::string, std::string> tags;  // coding → ETag
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Accept-Encoding: ") + c.accept);
    std::vector<std::string> headers;
    if (*c.accept) headers.push_back(std::string("Accept-Encoding: ") + c.accept);
    Connection conn("127.0.0.1", s.port);
    auto get = conn.request("GET", "/zaqpop/", "", headers);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->header("content-encoding"), c.coding);
    EXPECT_EQ(get->header("vary"), "Accept-Encoding");
    EXPECT_EQ(get->header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(get->header("cache-control"), "no-cache");
    EXPECT_EQ(decoded(get->body, c.coding, s.root / "scratch"), file);
    if (*c.coding) EXPECT_LT(get->body.size(), file.size() / 2);
    // emplace keeps the first tag stored for a coding, so a later row with the same coding is
    // checked against it rather than replacing it.
    const auto [seen, fresh] = tags.emplace(c.coding, get->header("etag"));
    EXPECT_EQ(seen->second, get->header("etag")) << "one tag per form";

    auto head = conn.request("HEAD", "/zaqpop/", "", headers);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // Every header but the two that belong to the exchange itself (its id and its moment).
    auto sameForm = [](auto headers) {
      headers.erase("x-request-id");
      headers.erase("date");
      return headers;
    };
    EXPECT_NE(head->header("x-request-id"), "");
    // This covers content-length, tag and coding too: a HEAD must describe the very form its GET
    // would send, though it carries no body.
    EXPECT_EQ(sameForm(head->headers), sameForm(get->headers));
    EXPECT_TRUE(head->body.empty());

    // The copy the client holds is confirmed for its own form only.
    auto again = headers;
    again.push_back("If-None-Match: " + get->header("etag"));
    auto confirmed = conn.request("GET", "/zaqpop/", "", again);
    EXPECT_EQ(confirmed->status, 304);
    EXPECT_EQ(confirmed->header("etag"), get->header("etag"));
    EXPECT_EQ(confirmed->header("vary"), "Accept-Encoding");
    EXPECT_TRUE(confirmed->body.empty());
  }
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_NE(tags[""], tags["br"]);
  EXPECT_NE(tags[""], tags["gzip"]);
  EXPECT_NE(tags["br"], tags["gzip"]);
  Connection conn("127.0.0.1", s.port);
  // The Brotli tag is offered without accepting Brotli. The form chosen is the plain one, whose
  // tag differs, so the answer must be the full file; a 304 here would confirm a copy the client
  // could not use.
  auto other = conn.request("GET", "/zaqpop/", "", {"If-None-Match: " + tags["br"]});
  EXPECT_EQ(other->status, 200);
  EXPECT_EQ(other->body, file);
  // One matching tag in a list is enough, and the W/ prefix does not prevent a match, because
  // If-None-Match compares weakly.
  auto listed = conn.request("GET", "/zaqpop/", "",
                             {"Accept-Encoding: gzip", "If-None-Match: \"x\", W/" + tags["gzip"]});
  EXPECT_EQ(listed->status, 304);

  // A file without compressed copies is sent as it is, whatever the client accepts.
  auto picture = conn.request("GET", "/zaqpop/assets/logo.webp", "", {"Accept-Encoding: br"});
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->header("content-encoding"), "");
  // With a single form the answer does not depend on Accept-Encoding, so caches need not keep
  // copies apart.
  EXPECT_EQ(picture->header("vary"), "");
  EXPECT_EQ(picture->header("cache-control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(picture->body, "RIFF....WEBP");
}

// Puts `bytes` in place of `file` the way a deploy does: written beside it, then renamed over it.
void replaceByRename(const fs::path& file, const std::string& bytes) {
  // The temporary file lies in the same folder, so the rename stays on one file system and is
  // atomic: an open by name finds the whole old file or the whole new one. A reader that already
  // has the old file open keeps reading the old bytes.
  writeFile(file.string() + ".next", bytes);
  fs::rename(file.string() + ".next", file);
}

TEST(SiteServing, AFileReplacedWhileServedIsNeverSentAsAMixOfTwoVersions) {
  // A long interval: the site's entry is trusted throughout, as within any one second.
  Served s(60s);
  Connection conn("127.0.0.1", s.port);
  // Dropping 4096 bytes shifts the sequence; without it b would begin with all of a and a mix
  // could go unseen. With "tail" added, b is 4 bytes longer than a.
  const auto a = noise(2 * 1024 * 1024), b = noise(2 * 1024 * 1024 + 4096).substr(4096) + "tail";
  writeFile(s.root / "site/big.bin", a);
  auto first = conn.request("GET", "/zaqpop/big.bin");
  ASSERT_TRUE(first);
  // Compared inside EXPECT_TRUE or ASSERT_TRUE so that a failure does not print megabytes of
  // noise.
  ASSERT_TRUE(first->body == a);
  // Replaced by a longer file while the entry still describes the old one: every answer is one
  // whole version with its own tag.
  replaceByRename(s.root / "site/big.bin", b);
  for (int i = 0; i < 3; ++i) {
    auto r = conn.request("GET", "/zaqpop/big.bin");
    ASSERT_TRUE(r);
    // Either version is acceptable within the interval, so the tag decides which size and body the
    // answer must have.
    const bool old = r->header("etag") == first->header("etag");
    EXPECT_EQ(r->body.size(), old ? a.size() : b.size());
    EXPECT_TRUE(r->body == (old ? a : b)) << "the body is not the version its tag names";
  }

  // A package replaced by one of the same size and time (rsync -a, a reproducible build): a
  // download resumed with the old tag gets the whole new file, never the new bytes after the old.
  const fs::path package = s.root / "data/updates/zaqpop/zaqpop-0.4.0.zip";
  // Reversing the bytes changes the content but keeps the length, so size alone cannot reveal the
  // swap.
  const auto v1 = noise(3 * 1024 * 1024), v2 = std::string(v1.rbegin(), v1.rend());
  writeFile(package, v1);
  const auto time = fs::last_write_time(package);
  auto whole = conn.request("GET", "/updates/zaqpop/zaqpop-0.4.0.zip");
  ASSERT_TRUE(whole);
  ASSERT_TRUE(whole->body == v1);
  replaceByRename(package, v2);
  // The old time is put back before the next request, so a tag built from size and modification
  // time alone would stay the same and let the two versions be joined.
  fs::last_write_time(package, time);
  const std::size_t cut = 1000;
  // If-Range makes the range conditional on the tag. The old tag no longer matches, so the range
  // is dropped and the answer is a 200 from byte 0, not a 206 from byte 1000.
  auto resumed = conn.request("GET", "/updates/zaqpop/zaqpop-0.4.0.zip", "",
                              {"Range: bytes=" + std::to_string(cut) + "-",
                               "If-Range: " + whole->header("etag")});
  ASSERT_TRUE(resumed);
  EXPECT_NE(resumed->header("etag"), whole->header("etag"));
  EXPECT_EQ(resumed->status, 200);
  EXPECT_TRUE(resumed->body == v2) << "a resumed download joined two versions";

  // A hot-fixed page beside the build's older compressed copies: those are not used.
  writeFile(s.root / "site/index.html", page("hotfix"));
  // The copies are set an hour behind the page explicitly, so the outcome does not hang on how
  // fast the test runs or how finely the file system keeps time.
  const auto now = fs::last_write_time(s.root / "site/index.html");
  for (const char* copy : {"site/index.html.br", "site/index.html.gz"})
    fs::last_write_time(s.root / copy, now - 1h);
  for (const char* coding : {"br", "gzip"}) {
    auto r = conn.request("GET", "/zaqpop/", "", {std::string("Accept-Encoding: ") + coding});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("content-encoding"), "") << coding;
    EXPECT_EQ(r->body, page("hotfix")) << coding;
  }
}

TEST(SiteServing, AnUpdateManifestVariesByEncodingAndByOrigin) {
  Served s;
  writeFile(s.root / "data/updates/zaqpop/windows.json", page("manifest"));
  compressBeside(s.root / "data/updates/zaqpop/windows.json");
  Connection conn("127.0.0.1", s.port);
  auto r = conn.request("GET", "/updates/zaqpop/windows.json", "",
                        {"Accept-Encoding: gzip", "Origin: zaqpop://zaqpop.localhost"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->header("content-encoding"), "gzip");
  // A cache in between must keep apart both the forms and the origins it was asked from.
  EXPECT_EQ(r->header("vary"), "Accept-Encoding, Origin");
}

TEST(SiteServing, ABuildReplacedByRenamingItsFolderIsServedWithoutARestart) {
  // A short recheck interval lets the new build show up soon.
  Served s(200ms);
  Connection conn("127.0.0.1", s.port);
  // Asking once before the swap makes sure the old build has really been served, so the test
  // covers a replacement and not a first load.
  const auto before = conn.request("GET", "/zaqpop/", "", {"Accept-Encoding: br"});
  ASSERT_EQ(decoded(before->body, "br", s.root / "scratch"), page("first"));

  // The new build is prepared in full, compressed copies included, before the swap. It has no
  // logo, which the 404 at the end relies on.
  writeFile(s.root / "next/index.html", page("second"));
  compressBeside(s.root / "next/index.html");
  fs::rename(s.root / "site", s.root / "old");
  fs::rename(s.root / "next", s.root / "site");

  // Every form changes within the interval; wait for it, bounded.
  const auto until = std::chrono::steady_clock::now() + 20s;
  std::map<std::string, std::string> seen;
  for (const std::string coding : {"br", "gzip", ""}) {
    std::vector<std::string> headers;
    if (!coding.empty()) headers.push_back("Accept-Encoding: " + coding);
    while (std::chrono::steady_clock::now() < until) {
      auto r = conn.request("GET", "/zaqpop/", "", headers);
      ASSERT_TRUE(r);
      seen[coding] = decoded(r->body, coding, s.root / "scratch");
      // Answers from the old build are allowed until now, so the coding header is checked only
      // once the new page arrives.
      if (seen[coding] == page("second")) {
        EXPECT_EQ(r->header("content-encoding"), coding);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(seen[coding], page("second")) << "form " << coding;
  }
  // A name gone from the new build is gone.
  EXPECT_EQ(conn.request("GET", "/zaqpop/assets/logo.webp")->status, 404);
}

TEST(SiteServing, RangesAreOfThePlainBytesOfHeldAndStreamedFilesAlike) {
  Served s;
  const auto package = noise(3 * 1024 * 1024 + 17);
  writeFile(s.root / "data/updates/zaqpop/zaqpop-0.4.0.zip", package);
  // A small page and a package of over 3 MiB, from two different routes, go through the same table
  // of cases.
  const std::pair<const char*, std::string> files[] = {
      {"/zaqpop/index.html", readFile(s.root / "site/index.html")},
      {"/updates/zaqpop/zaqpop-0.4.0.zip", package}};
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    const auto n = std::to_string(bytes.size());
    Connection conn("127.0.0.1", s.port);
    auto whole = conn.request("GET", path);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->header("accept-ranges"), "bytes");
    EXPECT_EQ(whole->body, bytes);

    struct Case {
      std::vector<std::string> headers;
      int status;
      std::string contentRange;
      std::string body;
    };
    // Range ends are inclusive, so 0-9 is ten bytes. A range starting at n lies one past the last
    // byte, and its 416 still tells the size. Accepting Brotli changes nothing for a part, because
    // offsets count plain bytes. Several ranges, or an If-Range tag that does not match, bring the
    // whole file with status 200.
    const Case cases[] = {
        {{"Range: bytes=0-9"}, 206, "bytes 0-9/" + n, bytes.substr(0, 10)},
        {{"Range: bytes=-5"}, 206, "bytes " + std::to_string(bytes.size() - 5) + "-" +
                                       std::to_string(bytes.size() - 1) + "/" + n,
         bytes.substr(bytes.size() - 5)},
        {{"Range: bytes=10-", "Accept-Encoding: br"}, 206,
         "bytes 10-" + std::to_string(bytes.size() - 1) + "/" + n, bytes.substr(10)},
        {{"Range: bytes=0-9", "If-Range: " + whole->header("etag")}, 206, "bytes 0-9/" + n,
         bytes.substr(0, 10)},
        {{"Range: bytes=" + n + "-"}, 416, "bytes */" + n, ""},
        {{"Range: bytes=9-2"}, 416, "bytes */" + n, ""},
        {{"Range: bytes=0-1,4-5"}, 200, "", bytes},
        {{"Range: bytes=0-9", "If-Range: \"an-older-copy\""}, 200, "", bytes},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.headers.front());
      auto r = conn.request("GET", path, "", c.headers);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, c.status);
      EXPECT_EQ(r->header("content-range"), c.contentRange);
      EXPECT_EQ(r->header("content-encoding"), "");
      EXPECT_TRUE(r->body == c.body) << r->body.size() << " bytes";
    }
    // A HEAD leaves the connection ready for the next request.
    auto head = conn.request("HEAD", path);
    // The length is that of the body a GET would send. Were body bytes actually sent here, the
    // next answer on this connection would be misread.
    EXPECT_EQ(head->header("content-length"), n);
    EXPECT_EQ(conn.request("GET", path, "", {"Range: bytes=1-2"})->body, bytes.substr(1, 2));
  }
}

// Reads an answer over a socket with a small receive buffer, `pace` between reads, stopping after
// `keep` body bytes; returns the head and the body read.
std::pair<std::string, std::string> slowGet(unsigned short port, const std::string& request,
                                            std::size_t keep, std::chrono::milliseconds pace) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Set before connect, because the receive window is negotiated as the connection opens. The
  // small buffer fills quickly, so the client's pace holds the server's writes back.
  int small = 16 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  std::string data;
  // MSG_NOSIGNAL turns a closed connection into an error return instead of a signal that would end
  // the test program. A failed connect or a short send skips the reading, and both results come
  // back empty.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char chunk[16 * 1024];
    std::size_t headEnd = std::string::npos;
    // The npos test must come first, since the subtraction means nothing until the head is
    // complete. The 4 is the blank line's "\r\n\r\n": with headEnd 200 and 1204 bytes read, the
    // body so far is 1000 bytes.
    while (headEnd == std::string::npos || data.size() - headEnd - 4 < keep) {
      const auto n = ::recv(fd, chunk, sizeof chunk, 0);
      // Zero means the server closed the connection, a negative value an error; both end the
      // reading with what has arrived.
      if (n <= 0) break;
      data.append(chunk, static_cast<std::size_t>(n));
      // The search runs over all data so far, so an end of head split between two reads is still
      // found.
      if (headEnd == std::string::npos) headEnd = data.find("\r\n\r\n");
      std::this_thread::sleep_for(pace);
    }
  }
  ::close(fd);
  const auto headEnd = data.find("\r\n\r\n");
  if (headEnd == std::string::npos) return {data, ""};
  auto body = data.substr(headEnd + 4);
  // The last read may run past `keep` by up to one chunk; trimming gives the exact cut the resume
  // test counts on.
  if (body.size() > keep) body.resize(keep);
  return {data.substr(0, headEnd), body};
}

TEST(SiteServing, ASlowReaderGetsAWholePackageAndACutDownloadResumes) {
  ServerConfig sc;
  sc.writeTimeout = 300ms;  // the client may take nothing for this long; the whole download takes far longer
  Served s(1000ms, sc);
  const auto package = noise(8 * 1024 * 1024);
  writeFile(s.root / "data/updates/zaqpop/zaqpop-0.4.0.zip", package);
  // The blank line that ends a request is left off, so each call can add its own headers; without
  // it the server would keep waiting for more.
  const std::string get =
      "GET /updates/zaqpop/zaqpop-0.4.0.zip HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";

  const auto started = std::chrono::steady_clock::now();
  // Each read takes at most 16 KiB, so 8 MiB needs at least 512 reads, and 5 ms after each makes
  // over 2.5 s, well beyond the 900 ms checked below.
  const auto [head, body] = slowGet(s.port, get + "\r\n", package.size(), 5ms);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(head.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(body.size(), package.size());
  EXPECT_TRUE(body == package);
  EXPECT_GT(took, 3 * sc.writeTimeout) << "the reader was not slow enough to show anything";

  // Cut after a million bytes, then asked for the rest of the same copy.
  const auto etagAt = head.find("ETag: ");
  ASSERT_NE(etagAt, std::string::npos);
  // The 6 skips "ETag: ". The quotes stay in the value, as If-Range needs them. If this is the
  // last header, find gives npos and substr simply takes the rest.
  const auto etag = head.substr(etagAt + 6, head.find("\r\n", etagAt) - etagAt - 6);
  const auto [cutHead, first] = slowGet(s.port, get + "\r\n", 1000000, 0ms);
  ASSERT_EQ(first.size(), 1000000u);
  // The limit is larger than the 7,388,608 bytes that remain, so reading goes on until the server
  // closes, and surplus bytes would show up in the comparison.
  const auto [restHead, rest] = slowGet(
      s.port, get + "Range: bytes=1000000-\r\nIf-Range: " + etag + "\r\n\r\n",
      package.size(), 0ms);
  EXPECT_EQ(restHead.substr(0, 24), "HTTP/1.1 206 Partial Con");
  EXPECT_TRUE(first + rest == package) << first.size() + rest.size() << " bytes";
}

}  // namespace
}  // namespace zaqora::http
