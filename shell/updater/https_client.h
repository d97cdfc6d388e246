// GET over HTTPS with libcurl, the body kept in memory. Certificate and host-name checks are
// always on; only the set of trusted authorities can be changed (a test hands in its own).
// Plain HTTP is refused before any connection, also on redirects.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/result.h"

namespace zaqpop::updater {

struct HttpsOptions {
  std::string ca_bundle_path;  // PEM file of trusted authorities; empty: the system's
  std::string user_agent = "zaqpop-updater";
};

struct HttpsResponse {
  long status = 0;
  std::string body;
};

// Called after every received chunk: bytes so far, and the total when the server said it.
using ProgressCallback =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Answers the response whatever its status; fails only when no response arrived.
Result<HttpsResponse> https_get(std::string_view url, const HttpsOptions& options,
                                const ProgressCallback& progress = {});

inline bool is_success_status(long status) { return status >= 200 && status < 300; }

}  // namespace zaqpop::updater
