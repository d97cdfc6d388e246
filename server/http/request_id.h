// Request ids: made here for every request, or taken from X-Request-Id when a trusted proxy in
// front of the service sent one. Echoed in the answer and written to the access log.
#pragma once

#include <string>
#include <string_view>

namespace zaqora::http {

// 16 hex digits from a per-thread generator; an id to find a request by, not a secret.
std::string makeRequestId();
// What is taken from a proxy: 1 to 64 of letters, digits, '-', '_', '.', ':'.
bool isAcceptableRequestId(std::string_view id);
// The proxy's id when the peer is trusted and the id is acceptable; otherwise a new one.
std::string requestIdFor(std::string_view sent, bool fromTrustedProxy);

}  // namespace zaqora::http
