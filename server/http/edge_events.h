// Counts of what the edge refused or cut, kept as plain atomics so that anything (a metrics page,
// a test) can read them without the edge knowing who looks.
#pragma once

#include <atomic>
#include <cstdint>

namespace zaqora::http {

struct EdgeEvents {
  using Counter = std::atomic<std::uint64_t>;
  Counter connectionsRefusedFull{0};        // the connection cap (or its loopback reserve) was met
  Counter connectionsRefusedPerAddress{0};  // one address held its share of connections
  Counter acceptFailures{0};                // accept() failed (out of descriptors, ...)
  Counter requestsRefusedMalformed{0};      // 400: bad framing, chunk lines, trailers, TE with CL
  Counter requestsRefusedTooLarge{0};       // 413 and 431
  Counter storeQueueFull{0};                // 503: every store slot was taken
  Counter storeDeadlineMissed{0};           // 503: the store did not answer in time
  Counter storeFailures{0};                 // 503: the store answered with an error
  Counter rateLimited{0};                   // 429 on /api/*
  Counter newPlayersRefused{0};             // 429: too many new players from one address
  Counter writesCut{0};                     // a response write failed or stalled part-way
};

}  // namespace zaqora::http
