// The Windows HTTPS client (WinHTTP) against real TLS servers on loopback, run under Wine by
// tests/windows/layer-https.sh, which makes the keys, certificates and servers on the Linux side
// and names them here through the environment:
//   ZAQPOP_TEST_CA         the test authority's certificate (DER), put into the machine's trusted
//                          roots before the tests run
//   ZAQPOP_TEST_HTTPS      https://localhost:<port> serving the folder with a certificate of it
//   ZAQPOP_TEST_UNTRUSTED  https://localhost:<port> with a certificate of another authority
//   ZAQPOP_TEST_HTTP       http://127.0.0.1:<port>, which must never be reached
//   ZAQPOP_TEST_SERVER_LOG the servers' request log, one "<scheme> <method> <path>" line each
// The served folder holds small.bin (1000 bytes) and big.bin (300000 bytes), each byte i % 251.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

#include "updater/https_client.h"
#include "updater/tests/windows_testkit.h"

namespace zaqpop::updater {
namespace {

using namespace std::chrono_literals;
using windows_testkit::environment;
using windows_testkit::file_text;

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class WinHttpClient : public ::testing::Test {
 protected:
  // The test authority becomes a trusted root of this Wine prefix.
  static void SetUpTestSuite() {
    ASSERT_EQ(windows_testkit::trust_root(environment("ZAQPOP_TEST_CA")), DWORD{ERROR_SUCCESS});
  }

  std::string https(const std::string& path) { return environment("ZAQPOP_TEST_HTTPS") + path; }
  HttpsOptions options_;
};

TEST_F(WinHttpClient, FetchesOverTrustedTlsWithProgressEndingAtTheWholeBody) {
  std::vector<std::uint64_t> received;
  std::vector<std::optional<std::uint64_t>> totals;
  Result<HttpsResponse> answer =
      https_get(https("/big.bin"), options_, kPackageLimits,
                [&](std::uint64_t bytes, std::optional<std::uint64_t> total) {
                  received.push_back(bytes);
                  totals.push_back(total);
                });
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, pattern(300000));
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), 300000u);
  EXPECT_EQ(totals.back(), std::optional<std::uint64_t>(300000));
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));

  Result<HttpsResponse> missing = https_get(https("/nothing-here"), options_, kManifestLimits);
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ(missing->status, 404);
}

TEST_F(WinHttpClient, ReportsProgressAtMostEveryHundredMilliseconds) {
  std::vector<std::chrono::steady_clock::time_point> times;
  std::vector<std::uint64_t> received;
  // 19 pieces of 16 KiB, 30 ms apart: more pieces than reports.
  Result<HttpsResponse> answer =
      https_get(https("/big.bin?trickle=30"), options_, kPackageLimits,
                [&](std::uint64_t bytes, std::optional<std::uint64_t>) {
                  times.push_back(std::chrono::steady_clock::now());
                  received.push_back(bytes);
                });
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_GE(times.size(), 2u);
  // Every report but the closing one keeps the interval.
  for (size_t i = 1; i + 1 < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], kProgressInterval) << "report " << i;
  }
  EXPECT_EQ(received.back(), 300000u);
}

TEST_F(WinHttpClient, RefusesWhatBreaksTheRules) {
  struct Case {
    const char* name;
    std::string url;
    TransferLimits limits;
    HttpsOptions options;
    const char* message;
    std::chrono::milliseconds within = 15s;
  };
  HttpsOptions private_authorities;
  private_authorities.ca_bundle_path = "ca.pem";
  const std::string http = environment("ZAQPOP_TEST_HTTP");
  const Case cases[] = {
      {"an untrusted server", environment("ZAQPOP_TEST_UNTRUSTED") + "/small.bin",
       kManifestLimits, {}, "failed"},
      {"plain HTTP", http + "/small.bin", kManifestLimits, {}, "is not an HTTPS address"},
      {"plain HTTP in capitals", "HTTP" + http.substr(4) + "/small.bin", kManifestLimits, {},
       "is not an HTTPS address"},
      {"a declared size over the limit", https("/big.bin"), {1000, 60s}, {}, "larger than"},
      {"a streamed size over the limit", https("/big.bin?chunked=1"), {1000, 60s}, {},
       "larger than"},
      // Waiting for the headers: Windows ends the wait by the request's own time limits; Wine
      // keeps waiting until the server answers (here after 5 s), so only the reason shows here.
      {"the overall time, before the headers", https("/small.bin?delay=5000"), {1u << 20, 500ms},
       {}, "time allowed ran out"},
      // While the body comes (about four seconds in all): ended soon after the limit.
      {"the overall time, during the body", https("/big.bin?trickle=200"), {1u << 20, 500ms}, {},
       "time allowed ran out", 3s},
      {"a private list of authorities", https("/small.bin"), kManifestLimits, private_authorities,
       "trusts only the system's authorities"},
  };
  for (const Case& c : cases) {
    auto started = std::chrono::steady_clock::now();
    Result<HttpsResponse> answer = https_get(c.url, c.options, c.limits);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_NE(answer.error().find(c.message), std::string::npos) << c.name << ": " << answer.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.within) << c.name;
  }
  // The plain-HTTP listener never heard from the client.
  std::istringstream log(file_text(environment("ZAQPOP_TEST_SERVER_LOG")));
  for (std::string line; std::getline(log, line);) EXPECT_FALSE(line.starts_with("http ")) << line;
}

TEST_F(WinHttpClient, AStopEndsATransferInFlight) {
  std::stop_source stop;
  auto started = std::chrono::steady_clock::now();
  // The program closes once the first bytes are in.
  Result<HttpsResponse> answer = https_get(
      https("/big.bin?trickle=200"), options_, kPackageLimits,
      [&](std::uint64_t received, std::optional<std::uint64_t>) {
        if (received > 0) stop.request_stop();
      },
      stop.get_token());
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("stopped"), std::string::npos) << answer.error();
  // The whole body would take about four seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace zaqpop::updater
