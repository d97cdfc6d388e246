// The content security policy every document of the local origin runs under. The page loads
// nothing from outside; its requests reach only its own origin, the bridge and the publisher's
// web site and service host.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace zaqpop {

struct PublisherOrigins {
  std::string service;  // the service host, e.g. "https://play.zaqora.example"
  std::string site;     // the web site, e.g. "https://www.zaqora.example"
};

// Whether `text` is an HTTPS origin: "https://" host [":" port], nothing else. Anything more
// (a path, a space, a ";") would change what the policy allows.
bool is_https_origin(std::string_view text);

// The policy text, or an error naming an origin that is not a bare HTTPS origin.
Result<std::string> content_policy(const PublisherOrigins& origins);

// The origins this build was configured with (config/publisher.json or $ZAQPOP_PUBLISHER).
PublisherOrigins configured_publisher();

}  // namespace zaqpop
