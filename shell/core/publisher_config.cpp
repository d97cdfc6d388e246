// The publisher's origins as configured at build time (see shell/CMakeLists.txt).
#include "publisher_config.h"

#include "core/content_policy.h"

namespace zaqpop {

PublisherOrigins configured_publisher() { return {ZAQPOP_SERVICE_ORIGIN, ZAQPOP_SITE_ORIGIN}; }

}  // namespace zaqpop
