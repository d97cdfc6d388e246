// zaqora-daily-load: the daily board under load, and what one replay costs.
//
//   zaqora-daily-load --replay        CPU per replay of the longest run found among daily levels
//   zaqora-daily-load --port P [--clients 64] [--rounds 20]
//                                     that many keep-alive clients each submitting honest runs of
//                                     today's daily level as players of their own
//   zaqora-daily-load --port P --reads PLAYER [--clients 64] [--rounds 20]
//                                     that many clients each reading today's "bubble" board as
//                                     PLAYER asks for it (GET /api/daily with p)
//   zaqora-daily-load --port P --watch RANK [--clients 64] [--rounds 20]
//                                     that many clients each asking for the run at RANK of
//                                     today's "bubble" board (GET /api/daily/run); a rank a tie
//                                     skips answers 404, which counts as answered
// Prints figures; exits 1 when a submission failed or an answer's score differs from the replay
// made here. Whether the stored scores equal a fresh replay is `zaqora-service daily verify`.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/raw_client.h"
#include "core/dates.h"
#include "core/ids.h"
#include "rules/level.h"
#include "rules/replay.h"
#include "tests/daily_play.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace rules = zaqora::rules;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// A run that spends every shot of the level: aims sweep across the field and never win early.
std::vector<rules::RecordedShot> longRun(const rules::LevelRecord& level) {
  rules::Board board(level);
  std::vector<rules::RecordedShot> run;
  for (int i = 0; board.moves() > 0 && !board.won() && i < 1000; ++i) {
    const auto d = zaqora::testing::aimAt(-std::numbers::pi + 0.2 + std::fmod(i * 0.37, 2.7));
    rules::Board trial = board;
    if (!trial.shoot(d) || trial.won()) continue;
    board.shoot(d);
    run.push_back({d});
  }
  return run;
}

int replayBench() {
  rules::LevelRecord longest;
  std::vector<rules::RecordedShot> shots;
  for (int i = 0; i < 60; ++i) {
    const std::string day = "2026-12-" + std::string(i % 28 + 1 < 10 ? "0" : "") +
                            std::to_string(i % 28 + 1);
    const auto level = rules::daily_level(day, i < 28 ? rules::Audience::adult : rules::Audience::teen);
    auto run = longRun(level);
    if (run.size() > shots.size()) {
      shots = std::move(run);
      longest = level;
    }
  }
  const int rounds = 400;
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = cpuSeconds();
    const auto outcome = rules::replay(longest, shots);
    times.push_back(cpuSeconds() - t0);
    if (!std::holds_alternative<rules::ReplayOutcome>(outcome)) {
      std::fprintf(stderr, "the long run was refused\n");
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("replay of a %zu-shot daily run: median %.3f ms CPU, p90 %.3f ms (aim <= 2 ms)\n",
              shots.size(), times[rounds / 2] * 1e3, times[rounds * 9 / 10] * 1e3);
  return 0;
}

std::string symbols(std::uint64_t n, std::size_t count, std::uint64_t salt) {
  std::string out;
  std::mt19937_64 g(n * 0x9e3779b97f4a7c15ULL + salt);
  for (std::size_t i = 0; i < count; ++i) out.push_back(zaqora::kKeyAlphabet[g() % 32]);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--replay") == 0) return replayBench();
  unsigned short port = 0;
  int clients = 64, rounds = 20;
  std::string reader;
  long long watchRank = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (flag == "--reads") reader = argv[i + 1];
    else if (flag == "--watch") watchRank = std::atoll(argv[i + 1]);
    else if (flag == "--port") port = static_cast<unsigned short>(v);
    else if (flag == "--clients") clients = v;
    else if (flag == "--rounds") rounds = v;
    else {
      std::fprintf(stderr, "zaqora-daily-load: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (port == 0 || clients < 1 || rounds < 1) {
    std::fprintf(stderr, "zaqora-daily-load: --port is required; counts must be positive\n");
    return 2;
  }
  // Honest runs of today's daily level, one per look, and what each must score.
  const std::string today = zaqora::utcDayKey(std::chrono::system_clock::now());
  struct Prepared {
    std::string look;
    std::string shots;
    int score;
  };
  std::vector<Prepared> runs;
  for (const char* look : {"bubble", "pop", "orb"}) {
    const auto level = rules::daily_level(today, rules::look_rules(look)->audience);
    const auto run = zaqora::testing::greedyRun(level);
    const auto outcome = std::get<rules::ReplayOutcome>(rules::replay(level, run));
    runs.push_back({look, zaqora::testing::shotsJson(run).dump(), outcome.score});
  }
  const auto salt = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
  std::atomic<long long> failures{0}, sent{0};
  std::mutex latencyMutex;
  std::vector<double> latencies;
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      zaqora::client::Connection conn("127.0.0.1", port);
      const std::string device = symbols(c, 12, salt + 1);
      std::vector<double> mine;
      for (int r = 0; r < rounds && watchRank > 0; ++r) {
        const auto t0 = Clock::now();
        auto reply = conn.request("GET", "/api/daily/run?g=zaqpop&day=" + today +
                                             "&look=bubble&rank=" + std::to_string(watchRank),
                                  "", {});
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++sent;
        if (!reply || (reply->status != 200 && reply->status != 404)) ++failures;
      }
      for (int r = 0; r < rounds && !reader.empty() && watchRank == 0; ++r) {
        const auto t0 = Clock::now();
        auto reply = conn.request("GET", "/api/daily?g=zaqpop&day=" + today + "&look=bubble&p=" +
                                             reader, "", {});
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++sent;
        if (!reply || reply->status != 200 ||
            json::parse(reply->body, nullptr, false).value("top", json::array()).empty()) {
          ++failures;
        }
      }
      for (int r = 0; r < rounds && reader.empty() && watchRank == 0; ++r) {
        // A new player each round, so every submission is stored and ranked.
        const std::string player = "zk_" + symbols(c * 100000 + r, 20, salt);
        const auto& run = runs[(c + r) % runs.size()];
        const std::string body = R"({"g":"zaqpop","p":")" + player + R"(","d":")" + device +
                                 R"(","day":")" + today + R"(","look":")" + run.look +
                                 R"(","shots":)" + run.shots + "}";
        const auto t0 = Clock::now();
        auto reply = conn.request("POST", "/api/daily", body, {"Content-Type: application/json"});
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++sent;
        if (!reply || reply->status != 200 ||
            json::parse(reply->body, nullptr, false).value("score", -1) != run.score) {
          ++failures;
        }
      }
      std::lock_guard lock(latencyMutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, std::size_t(q * latencies.size()))]; };
  if (watchRank > 0) {
    std::printf("runs watched at rank %lld: %lld in %.2f s = %.0f/s, p50 %.2f ms, p99 %.2f ms, "
                "max %.1f ms, %lld failed\n",
                watchRank, sent.load(), seconds, sent.load() / seconds, at(0.5), at(0.99),
                latencies.back(), failures.load());
    return failures == 0 ? 0 : 1;
  }
  if (!reader.empty()) {
    std::printf("board reads with a player: %lld in %.2f s = %.0f/s, p50 %.2f ms, p99 %.2f ms, "
                "max %.1f ms, %lld failed\n",
                sent.load(), seconds, sent.load() / seconds, at(0.5), at(0.99), latencies.back(),
                failures.load());
    return failures == 0 ? 0 : 1;
  }
  std::printf("daily submissions: %lld in %.2f s = %.0f/s, p50 %.1f ms, p99 %.1f ms, max %.1f ms, "
              "%lld failed or scored differently\n",
              sent.load(), seconds, sent.load() / seconds, at(0.5), at(0.99), latencies.back(),
              failures.load());
  return failures == 0 ? 0 : 1;
}
