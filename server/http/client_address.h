// Who a request comes from: the peer, or behind a trusted proxy the right-most address in
// X-Forwarded-For that is not itself a trusted proxy (an entry may carry a port, as some proxies
// send it: "203.0.113.5:4711", "[2001:db8::1]:4711"); and the key under which limits count it
// (an IPv6 client by its /64, since one household gets a whole /64).
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zaqora::http {

struct Cidr {
  boost::asio::ip::address network;
  unsigned prefix = 0;
  bool contains(const boost::asio::ip::address& a) const;
};

// "10.0.0.0/8", "2001:db8::/32", or a plain address (the whole address).
Result<Cidr> parseCidr(std::string_view text);

class TrustedProxies {
 public:
  TrustedProxies() = default;
  explicit TrustedProxies(std::vector<Cidr> ranges) : ranges_(std::move(ranges)) {}
  bool trusts(const boost::asio::ip::address& a) const;
  // The client's address: the peer unless the peer is trusted and the header names one.
  boost::asio::ip::address client(const boost::asio::ip::address& peer,
                                  std::string_view forwardedFor) const;
  bool empty() const { return ranges_.empty(); }

 private:
  std::vector<Cidr> ranges_;
};

// The address with an IPv4-mapped IPv6 form turned back into IPv4.
boost::asio::ip::address plainAddress(const boost::asio::ip::address& a);
// The text limits count under: an IPv4 address whole, an IPv6 address cut to its /64.
std::string limitKey(const boost::asio::ip::address& a);
std::string limitKey(std::string_view address);
// The IPv6 /48 an address belongs to, counted by a connection cap of its own (one site is often
// given a /48, a home a /56: many /64s); empty for IPv4.
std::string networkKey(const boost::asio::ip::address& a);

}  // namespace zaqora::http
