// The publisher's origins as configured at build time (see shell/CMakeLists.txt).
#include "core/content_policy.h"
#include "publisher_config.h"

namespace zaqpop {

PublisherOrigins configured_publisher() {
  return {ZAQPOP_SERVICE_ORIGIN, ZAQPOP_SITE_ORIGIN};
}

}  // namespace zaqpop
