/*
 * Joins fixed directives with the two configured origins into one policy string. The origins are
 * pasted in unescaped, so both must pass is_https_origin first; the site is checked before the
 * service, and its error is the one returned when both are bad.
 */
#include "core/content_policy.h"

#include "core/local_origin.h"

namespace zaqpop {

namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

}  // namespace

bool is_https_origin(std::string_view text) {
  constexpr std::string_view kPrefix = "https://";
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = text.substr(kPrefix.size());
  // Without a colon this takes all of rest, which the size comparison below uses to tell that no
  // port was given.
  std::string_view host = rest.substr(0, rest.find(':'));
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    if (!is_host_char(c)) return false;
  }
  if (host.size() == rest.size()) return true;
  std::string_view port = rest.substr(host.size() + 1);
  if (port.empty() || port.size() > 5) return false;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Result<std::string> content_policy(const PublisherOrigins& origins) {
  if (!is_https_origin(origins.site)) {
    return Error{"the publisher's web site origin is not an HTTPS origin: " + origins.site};
  }
  if (!is_https_origin(origins.service)) {
    return Error{"the publisher's service origin is not an HTTPS origin: " + origins.service};
  }
  std::string policy =
      "default-src 'self'; "
      "script-src 'self'; "
      "style-src 'self'; "
      "img-src 'self' data: blob:; "
      "font-src 'self'; "
      "connect-src 'self' ipc: ";
  // The connect-src directive is still open here, so these three become its sources; a directive
  // added after them must start with ";".
  policy += local_origin::kBridgeHost;
  policy += ' ';
  policy += origins.site;
  policy += ' ';
  policy += origins.service;
  return policy;
}

}  // namespace zaqpop
