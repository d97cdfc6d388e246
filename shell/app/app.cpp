#include "app/app.h"

#include <exception>

#include "core/bridge.h"
#include "core/bridge_script.h"
#include "core/identity.h"
#include "core/local_origin.h"
#include "core/main_dispatcher.h"
#include "core/navigation.h"
#include "core/permissions.h"
#include "core/resource_server.h"
#include "core/step_log.h"
#include "core/worker_pool.h"

namespace zaqpop {

namespace {

constexpr Rgb kPageColour{0x13, 0x18, 0x24};  // #131824, the front end's own background

// Commands wait on the network or on child processes; two threads keep a slow download from
// holding up an address the player asked to open.
constexpr std::size_t kWorkerThreads = 2;

// Everything the running program is made of beside the platform. The dispatcher is made first
// and closed last of the parts that answer the page; the pool is stopped (its threads joined)
// before anything it might touch goes away.
struct Application {
  explicit Application(Platform& platform)
      : dispatcher([&platform](MainDispatcher::Task task) {
          platform.dispatch_to_main(std::move(task));
        }),
        pool(kWorkerThreads) {}
  ~Application() { shut_down(); }

  // Main thread, once the event loop has ended (or never ran): late answers are dropped, running
  // transfers are told to stop, and every worker is joined.
  void shut_down() {
    if (dispatcher.closed()) return;  // done before
    log_step("exit: late answers to the page are dropped from here");
    dispatcher.close();
    pool.stop();
    log_step("exit: background work stopped and joined");
  }

  MainDispatcher dispatcher;
  WorkerPool pool;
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
          [&app](Bridge::Task task) { app.dispatcher.post(std::move(task)); },
          [&app](Bridge::Task task) { return app.pool.post(std::move(task)); },
          [&platform](const std::string& window, std::uint64_t channel, const Json& message) {
            platform.run_script(window, channel_delivery_script(channel, message));
          },
          [&platform] { platform.quit(); },
          app.pool.stop_token(),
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
  // The platform keeps these beyond run_app, so they share ownership of the application.
  setup.receive = [shared](const std::string& window, std::string_view page_url,
                           std::string_view message,
                           std::function<void(const CommandResult&)> reply) {
    shared->bridge->receive(window, page_url, message, std::move(reply));
  };
  // Outside web addresses the player clicked go to the browser, on a worker: opening may wait.
  setup.navigate = [weak = std::weak_ptr<Application>(shared),
                    launcher = parts.launcher](const NavigationRequest& request) {
    NavigationVerdict verdict = judge_navigation(request);
    auto app = weak.lock();
    if (verdict == NavigationVerdict::kOpenOutside && app) {
      app->pool.post([launcher, url = std::string(request.url)] { (void)launcher->open(url); });
    }
    return verdict == NavigationVerdict::kAllow;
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

int run_app(Platform& platform, AppParts parts) {
  std::shared_ptr<Application> app;
  Status started = Ok{};
  // Whatever goes wrong on the way up, thrown or answered, ends in the same message.
  try {
    app = std::make_shared<Application>(platform);
    started = build(platform, parts, *app);
    if (started) started = start(platform, parts, app);
  } catch (const std::exception& error) {
    started = Error{error.what()};
  } catch (...) {
    started = Error{"an unknown error"};
  }
  if (!started) {
    if (app) app->shut_down();
    report_start_failure(platform, started.error());
    return 1;
  }
  platform.run();
  log_step("exit: event loop left");
  app->shut_down();
  return platform.exit_status();
}

void report_start_failure(Platform& platform, const std::string& reason) {
  platform.report_start_failure(std::string(kStartFailure) + ": " + reason);
}

}  // namespace zaqpop
