/*
 * Gathers what run_app needs into one AppParts; build switches decide whether the origins come
 * from macros or from the configuration, and whether the updater's commands are included.
 */
#include "app/product.h"

#include "platform/factory.h"
#include "resources/embedded.h"

#ifdef ZAQPOP_WITH_UPDATER
#include "updater/plugin.h"
#endif

namespace zaqpop {

AppParts product_parts() {
  AppParts parts;
  parts.table = &site_table();
  for (const EmbeddedIcon& icon : window_icons()) parts.icons.emplace_back(icon.data, icon.length);
#ifdef ZAQPOP_PRODUCT_SERVICE_ORIGIN
  // The desktop tests' build: its front end was made for these origins.
  parts.publisher = {ZAQPOP_PRODUCT_SERVICE_ORIGIN, ZAQPOP_PRODUCT_SITE_ORIGIN};
#else
  parts.publisher = configured_publisher();
#endif
#ifdef ZAQPOP_WITH_UPDATER
  // Only stored here; run_app calls it once there is a registry.
  parts.plugins.emplace_back([](CommandRegistry& registry) { updater::register_plugin(registry); });
#endif
  parts.launcher = make_launcher();
  return parts;
}

}  // namespace zaqpop
