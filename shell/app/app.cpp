#include "app/app.h"

#include "core/bridge.h"
#include "core/bridge_script.h"
#include "core/identity.h"
#include "core/local_origin.h"
#include "core/permissions.h"
#include "core/resource_server.h"

namespace zaqpop {

namespace {

constexpr Rgb kPageColour{0x13, 0x18, 0x24};  // #131824, the front end's own background

struct Application {
  CommandRegistry registry;
  std::string policy;
  std::unique_ptr<Bridge> bridge;
};

Status build(Platform& platform, AppParts& parts, Application& app) {
  for (auto& add_plugin : parts.plugins) add_plugin(app.registry);
  if (!parts.launcher) return Error{"no address opener"};
  register_opener_plugin(app.registry, parts.launcher);
  register_core_commands(app.registry);

  Result<std::string> policy = content_policy(parts.publisher);
  if (!policy) return Error{policy.error()};
  app.policy = *policy;
  if (parts.table == nullptr || parts.table->find("/index.html") == nullptr) {
    return Error{"the front end is not compiled in (no /index.html in the resource table)"};
  }

  app.bridge = std::make_unique<Bridge>(
      app.registry, default_permissions(),
      Bridge::Hooks{
          [&platform](Bridge::Task task) { platform.dispatch_to_main(std::move(task)); },
          run_on_new_thread,
          [&platform](const std::string& window, std::uint64_t channel, const Json& message) {
            platform.run_script(window, channel_delivery_script(channel, message));
          },
          [&platform] { platform.quit(); },
      });
  return Ok{};
}

Status start(Platform& platform, AppParts& parts, const std::shared_ptr<Application>& shared) {
  Application& app = *shared;
  if (Status ready = platform.init(); !ready) return ready;

  const std::string folder(identity::kAppIdentifier);
  WebViewSetup setup;
  setup.data_directory = platform.user_data_dir() + "/" + folder;
  setup.cache_directory = platform.user_cache_dir() + "/" + folder;
  setup.scheme = std::string(local_origin::kScheme);
  setup.origin = local_origin::origin();
  // Only the local origin's host is served; any other host on the scheme gets nothing.
  setup.serve = [table = parts.table, policy = app.policy](std::string_view url) {
    if (!local_origin::contains(url)) return serve_resource(ResourceTable({}, {}), "/", policy);
    return serve_resource(*table, local_origin::path_of(url), policy);
  };
  setup.document_start_script = bridge_script();
  setup.bridge_handler_name = std::string(kBridgeHandlerName);
  // The platform keeps these beyond run_app, so they share ownership of the application.
  setup.receive = [shared](const std::string& window, std::string_view page_url,
                           std::string_view message,
                           std::function<void(const CommandResult&)> reply) {
    shared->bridge->receive(window, page_url, message, std::move(reply));
  };
  if (Status ready = platform.set_up_web_view(std::move(setup)); !ready) return ready;
  return platform.create_window(main_window_spec(parts.icons));
}

}  // namespace

WindowSettings main_window_spec(std::vector<std::span<const unsigned char>> icons) {
  WindowSettings settings;
  settings.label = "main";
  settings.title = std::string(identity::kProductName);
  settings.width = 1100;
  settings.height = 800;
  settings.min_width = 360;
  settings.min_height = 520;
  settings.centred = true;
  settings.resizable = true;
  settings.decorated = true;
  settings.background = kPageColour;
  settings.zoom_hotkeys = false;
  settings.drag_and_drop = true;
  settings.icons = std::move(icons);
  settings.url = local_origin::index_url();
  return settings;
}

int run_app(Platform& platform, AppParts parts, std::ostream& errors) {
  auto app = std::make_shared<Application>();
  Status started = build(platform, parts, *app);
  if (started) started = start(platform, parts, app);
  if (!started) {
    errors << "zaqpop could not start: " << started.error() << std::endl;
    return 1;
  }
  platform.run();
  return 0;
}

}  // namespace zaqpop
