/*
 * Draws ids from a generator seeded once per thread, so no lock is needed, and lets a proxy's id
 * through only after checking its length and characters.
 */
#include "http/request_id.h"

#include <random>

namespace zaqora::http {

std::string makeRequestId() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    // Two 32-bit draws fill the 64-bit seed.
    return (std::uint64_t(device()) << 32) ^ device();
  }()};
  static constexpr char kHex[] = "0123456789abcdef";
  auto n = generator();
  std::string out(16, '0');
  for (auto& c : out) {
    // Each digit uses up four bits, lowest first, so sixteen digits spend the whole 64-bit number.
    c = kHex[n & 15];
    n >>= 4;
  }
  return out;
}

bool isAcceptableRequestId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::string requestIdFor(std::string_view sent, bool fromTrustedProxy) {
  if (fromTrustedProxy && isAcceptableRequestId(sent)) return std::string(sent);
  return makeRequestId();
}

}  // namespace zaqora::http
