// GET over HTTPS with libcurl, the body kept in memory. Certificate and host-name checks are
// always on and TLS 1.2 is the oldest protocol spoken; only the set of trusted authorities can be
// changed (a test hands in its own). Plain HTTP is refused before any connection, also on
// redirects. Every option is checked as it is set: a rule that did not take is a refusal.
//
// Each request has limits: a largest body (checked against Content-Length before the body comes
// and again while it streams), an overall time, and an end when a stall lasts a minute. A stop
// token ends the transfer early (the program is closing).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "updater/result.h"

namespace zaqpop::updater {

struct HttpsOptions {
  std::string ca_bundle_path;  // PEM file of trusted authorities; empty: the system's
  std::string user_agent = "zaqpop-updater";
};

struct TransferLimits {
  std::uint64_t max_bytes = 0;
  std::chrono::milliseconds total_time{0};
};

// A release manifest is a few hundred bytes; an installer a few tens of megabytes.
inline constexpr TransferLimits kManifestLimits{1u << 20, std::chrono::minutes(1)};
inline constexpr TransferLimits kPackageLimits{512u << 20, std::chrono::minutes(30)};

// The page hears of a download's progress at most this often.
inline constexpr std::chrono::milliseconds kProgressInterval{100};

struct HttpsResponse {
  long status = 0;
  std::string body;
};

// Bytes so far, and the total when the server said it. Called at most every kProgressInterval,
// and once more when the body is complete.
using ProgressCallback =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Answers the response whatever its status; fails when no whole response arrived within the
// limits or the stop token was raised.
Result<HttpsResponse> https_get(std::string_view url, const HttpsOptions& options,
                                const TransferLimits& limits,
                                const ProgressCallback& progress = {},
                                std::stop_token stop = {});

inline bool is_success_status(long status) { return status >= 200 && status < 300; }

}  // namespace zaqpop::updater
