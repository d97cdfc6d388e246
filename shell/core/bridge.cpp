#include "core/bridge.h"

#include <atomic>
#include <exception>
#include <thread>

#include "core/local_origin.h"

namespace zaqpop {

void Bridge::receive(const std::string& window, std::string_view page_url, std::string_view message,
                     Reply reply) const {
  Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    return reply(CommandResult::Failure("malformed bridge message"));
  }
  const std::string name = parsed["cmd"].get<std::string>();
  Json args = parsed.value("args", Json::object());
  if (args.is_null()) args = Json::object();
  if (!args.is_object())
    return reply(CommandResult::Failure(name + ": arguments must be a record"));

  if (!local_origin::contains(page_url)) {
    return reply(CommandResult::Failure(name + " not allowed: the page is not the application's"));
  }
  if (!permissions_.allows(window, name)) {
    return reply(CommandResult::Failure(name + " not allowed on window " + window));
  }
  const CommandHandler* found = registry_.find(name);
  if (found == nullptr) return reply(CommandResult::Failure(name + " is not available"));

  CommandContext context;
  context.window = window;
  context.send = [to_main = hooks_.to_main, send = hooks_.send_to_channel, window](
                     std::uint64_t channel, Json payload) {
    to_main(
        [send, window, channel, payload = std::move(payload)] { send(window, channel, payload); });
  };
  context.request_exit = [to_main = hooks_.to_main, exit = hooks_.request_exit] { to_main(exit); };

  // The page's promise settles once, whatever the handler does.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Completion done = [to_main = hooks_.to_main, reply = std::move(reply),
                     answered](CommandResult result) {
    if (answered->exchange(true)) return;
    to_main([reply, result = std::move(result)] { reply(result); });
  };

  // The handler is copied into the task so it outlives nothing it depends on.
  hooks_.in_background([handler = *found, args = std::move(args), context = std::move(context),
                        done = std::move(done), name] {
    try {
      handler(args, context, done);
    } catch (const std::exception& error) {
      done(CommandResult::Failure(name + " failed: " + error.what()));
    } catch (...) {
      done(CommandResult::Failure(name + " failed"));
    }
  });
}

void run_on_new_thread(Bridge::Task task) { std::thread(std::move(task)).detach(); }

}  // namespace zaqpop
