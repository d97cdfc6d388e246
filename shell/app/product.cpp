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
  parts.publisher = configured_publisher();
#ifdef ZAQPOP_WITH_UPDATER
  parts.plugins.emplace_back([](CommandRegistry& registry) { updater::register_plugin(registry); });
#endif
  parts.launcher = make_launcher();
  return parts;
}

}  // namespace zaqpop
