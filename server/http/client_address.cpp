#include "http/client_address.h"

#include <charconv>

namespace zaqora::http {

namespace ip = boost::asio::ip;

namespace {

// Compares byte by byte, using up the prefix as it goes. For a /12 the first byte is compared
// whole, then 4 bits remain and the mask 0xff << 4, cut to a byte, is 0xf0. A prefix of 0 matches
// any address.
template <class Bytes>
bool samePrefix(const Bytes& a, const Bytes& b, unsigned prefix) {
  for (std::size_t i = 0; i < a.size() && prefix > 0; ++i) {
    const unsigned bits = prefix >= 8 ? 8 : prefix;
    const auto mask = static_cast<unsigned char>(0xff << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
    prefix -= bits;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One X-Forwarded-For entry: an address, an IPv4 address with a port ("203.0.113.5:4711") or
// an IPv6 one in brackets, with or without a port ("[2001:db8::1]:4711").
std::optional<ip::address> forwardedAddress(std::string_view item) {
  if (!item.empty() && item.front() == '[') {
    const auto close = item.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto after = item.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || after.size() < 2 ||
                           after.substr(1).find_first_not_of("0123456789") != std::string_view::npos))
      return std::nullopt;
    item = item.substr(1, close - 1);
  } else if (const auto colon = item.find(':');
             colon != std::string_view::npos && item.find(':', colon + 1) == std::string_view::npos) {
    // A single colon can only be a port separator here, since even the shortest IPv6 address,
    // "::", has two.
    const auto port = item.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    item = item.substr(0, colon);
    boost::system::error_code ec;
    const auto a = ip::make_address_v4(std::string(item), ec);
    if (ec) return std::nullopt;
    return ip::address(a);
  }
  boost::system::error_code ec;
  const auto a = ip::make_address(std::string(item), ec);
  if (ec) return std::nullopt;
  return a;
}

}  // namespace

ip::address plainAddress(const ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, a.to_v6());
  }
  return a;
}

bool Cidr::contains(const ip::address& raw) const {
  const auto a = plainAddress(raw);
  // The families must agree before the conversions below, because to_v4 and to_v6 throw on an
  // address of the other kind.
  if (a.is_v4() != network.is_v4()) return false;
  if (a.is_v4()) return samePrefix(a.to_v4().to_bytes(), network.to_v4().to_bytes(), prefix);
  return samePrefix(a.to_v6().to_bytes(), network.to_v6().to_bytes(), prefix);
}

Result<Cidr> parseCidr(std::string_view text) {
  const auto slash = text.find('/');
  boost::system::error_code ec;
  const auto address = ip::make_address(std::string(text.substr(0, slash)), ec);
  if (ec) return Error{"not an address range: " + std::string(text)};
  // A mapped address is stored as IPv4, so its prefix may be at most 32. contains relies on the
  // network being in this form.
  Cidr c{plainAddress(address), 0};
  const unsigned max = c.network.is_v4() ? 32 : 128;
  c.prefix = max;
  if (slash != std::string_view::npos) {
    const auto digits = text.substr(slash + 1);
    unsigned n = 0;
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first character that is no digit, so the end check is what refuses
    // "8x".
    if (digits.empty() || err != std::errc() || end != digits.data() + digits.size() || n > max) {
      return Error{"not an address range: " + std::string(text)};
    }
    c.prefix = n;
  }
  return c;
}

bool TrustedProxies::trusts(const ip::address& a) const {
  for (const auto& r : ranges_) {
    if (r.contains(a)) return true;
  }
  return false;
}

ip::address TrustedProxies::client(const ip::address& peer, std::string_view forwardedFor) const {
  if (!trusts(peer)) return plainAddress(peer);
  // Right to left: each trusted hop vouches for the one before it; the first untrusted one is
  // the client. Anything unreadable ends the walk at the last trusted hop.
  auto current = plainAddress(peer);
  std::string_view rest = forwardedFor;
  while (!rest.empty()) {
    const auto comma = rest.rfind(',');
    const auto item = trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    const auto hop = forwardedAddress(item);
    if (!hop) return current;
    current = plainAddress(*hop);
    if (!trusts(current)) return current;
  }
  return current;
}

std::string limitKey(const ip::address& raw) {
  const auto a = plainAddress(raw);
  if (a.is_v4()) return a.to_string();
  auto bytes = a.to_v6().to_bytes();
  // Keeps the first 8 bytes: 2001:db8:1:2:3:4:5:6 becomes "2001:db8:1:2::/64".
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  return ip::address_v6(bytes).to_string() + "/64";
}

std::string networkKey(const ip::address& raw) {
  const auto a = plainAddress(raw);
  if (a.is_v4()) return {};
  auto bytes = a.to_v6().to_bytes();
  for (std::size_t i = 6; i < bytes.size(); ++i) bytes[i] = 0;
  return ip::address_v6(bytes).to_string() + "/48";
}

std::string limitKey(std::string_view address) {
  boost::system::error_code ec;
  const auto a = ip::make_address(std::string(address), ec);
  // Text that is no address becomes its own key, so it is still counted.
  return ec ? std::string(address) : limitKey(a);
}

}  // namespace zaqora::http
