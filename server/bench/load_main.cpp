// zaqora-load: many keep-alive clients syncing at once against one or more service instances,
// with duplicated retries, retries carrying newer gains, and stale requests. At the end every
// player's balance is read back and compared with the exact sum it must hold.
//
//   zaqora-load --port P [--port P2] [--clients 64] [--players 16] [--rounds 100]
//               [--retries PERCENT] [--stale PERCENT] [--seed N]
// Prints syncs/s and latency percentiles; exits 1 when any balance is off or a request failed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/raw_client.h"
#include "core/ids.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<unsigned short> ports;
  int clients = 64;
  int players = 16;
  int rounds = 100;
  int retries = 20;  // percent of syncs retried (half the retries carry newer gains)
  int stale = 10;    // percent of syncs followed by a stale one
  unsigned seed = 1;
};

std::string symbols(std::uint64_t n, std::size_t count, std::uint64_t salt) {
  std::string out;
  std::mt19937_64 g(n * 0x9e3779b97f4a7c15ULL + salt);
  for (std::size_t i = 0; i < count; ++i) out.push_back(zaqora::kKeyAlphabet[g() % 32]);
  return out;
}

std::string body(const std::string& player, const std::string& device, long long seq,
                 long long delta) {
  return json{{"game", "zaqpop"},
              {"delta", delta},
              {"seq", seq},
              {"inv", json::array()},
              {"seasons", json::object()},
              {"daily", {{"last", ""}, {"step", 0}, {"total", 0}}},
              {"join", false},
              {"player", player},
              {"device", device}}
      .dump();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (flag == "--port")
      o.ports.push_back(static_cast<unsigned short>(v));
    else if (flag == "--clients")
      o.clients = v;
    else if (flag == "--players")
      o.players = v;
    else if (flag == "--rounds")
      o.rounds = v;
    else if (flag == "--retries")
      o.retries = v;
    else if (flag == "--stale")
      o.stale = v;
    else if (flag == "--seed")
      o.seed = static_cast<unsigned>(v);
    else {
      std::fprintf(stderr, "zaqora-load: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (o.ports.empty() || o.clients < 1 || o.players < 1 || o.rounds < 1) {
    std::fprintf(stderr, "zaqora-load: --port is required; counts must be positive\n");
    return 2;
  }
  const auto salt = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
  std::vector<std::string> players;
  for (int p = 0; p < o.players; ++p) players.push_back("zk_" + symbols(p, 20, salt));
  std::vector<std::atomic<long long>> expected(o.players);
  std::atomic<long long> failures{0}, sent{0};
  std::mutex latencyMutex;
  std::vector<double> latencies;

  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < o.clients; ++c) {
    threads.emplace_back([&, c] {
      const int p = c % o.players;
      const auto port = o.ports[(c / o.players) % o.ports.size()];
      const std::string device = symbols(c, 12, salt + 1);
      std::mt19937 g(o.seed * 7919 + c);
      std::vector<double> mine;
      mine.reserve(o.rounds * 2);
      zaqora::client::Connection conn("127.0.0.1", port);
      auto post = [&](long long seq, long long delta) -> bool {
        const auto t0 = Clock::now();
        auto r = conn.request("POST", "/api/sync", body(players[p], device, seq, delta),
                              {"Content-Type: application/json"});
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++sent;
        if (!r || r->status != 200) {
          ++failures;
          return false;
        }
        return true;
      };
      if (!conn.ok()) {
        ++failures;
        return;
      }
      for (long long seq = 1; seq <= o.rounds; ++seq) {
        long long delta = 1 + g() % 9;
        if (!post(seq, delta)) return;
        if (static_cast<int>(g() % 100) < o.retries) {
          // A retry whose answer was "lost": the same delta, or one with newer gains.
          if (g() % 2) delta += 1 + g() % 5;
          if (!post(seq, delta)) return;
        }
        expected[p] += delta;
        if (seq > 1 && static_cast<int>(g() % 100) < o.stale) {
          if (!post(seq - 1 - g() % (seq - 1), 1 + g() % 50)) return;
        }
      }
      std::lock_guard lock(latencyMutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  // Read every balance back through a fresh device (seq 1, delta 0), on each instance in turn.
  long long wrong = 0;
  for (int p = 0; p < o.players; ++p) {
    zaqora::client::Connection conn("127.0.0.1", o.ports[p % o.ports.size()]);
    auto r = conn.request("POST", "/api/sync", body(players[p], symbols(p, 12, salt + 2), 1, 0),
                          {"Content-Type: application/json"});
    const long long want = expected[p];
    if (!r || r->status != 200) {
      std::fprintf(stderr, "player %d: no answer\n", p);
      ++wrong;
      continue;
    }
    const long long got = json::parse(r->body)["gems"].get<long long>();
    if (got != want) {
      std::fprintf(stderr, "player %d: balance %lld, expected %lld\n", p, got, want);
      ++wrong;
    }
  }

  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double q) {
    return latencies.empty() ? 0.0
                             : latencies[std::min(latencies.size() - 1,
                                                  static_cast<std::size_t>(q * latencies.size()))];
  };
  std::printf("syncs %lld in %.2f s: %.0f syncs/s, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              sent.load(), seconds, sent.load() / seconds, pct(0.5), pct(0.99),
              latencies.empty() ? 0.0 : latencies.back());
  std::printf("players %d, clients %d, instances %zu: %lld balances off, %lld failed requests\n",
              o.players, o.clients, o.ports.size(), wrong, failures.load());
  return wrong == 0 && failures == 0 ? 0 : 1;
}
