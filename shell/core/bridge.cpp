#include "core/bridge.h"

#include <atomic>
#include <exception>
#include <utility>

#include "core/local_origin.h"
#include "core/step_log.h"

namespace zaqpop {

namespace {

// The page's reply belongs to the main thread: on the desktop it holds the web view's reply
// handle and script context, which may be used and let go only there. The handler's thread can
// drop its copy of the completion after the main thread has answered, so the completion holds
// the reply through this slot: a main-thread task takes it out, calls it and lets it go.
class ReplySlot {
 public:
  ReplySlot(Bridge::Reply reply, Bridge::MainDispatch to_main)
      : reply_(std::move(reply)), to_main_(std::move(to_main)) {}
  // A handler that never answered: its reply still goes to the main thread to be let go.
  ~ReplySlot() {
    if (reply_) to_main_([unused = std::move(reply_)] {});
  }
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

  // Main thread only.
  Bridge::Reply take() { return std::exchange(reply_, nullptr); }

 private:
  Bridge::Reply reply_;
  Bridge::MainDispatch to_main_;
};

}  // namespace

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
  context.stop = hooks_.stop;
  context.send = [to_main = hooks_.to_main, send = hooks_.send_to_channel, window](
                     std::uint64_t channel, Json payload) {
    to_main(
        [send, window, channel, payload = std::move(payload)] { send(window, channel, payload); });
  };
  // The program ends once this command's answer has been delivered.
  auto exit_requested = std::make_shared<std::atomic<bool>>(false);
  context.request_exit = [exit_requested] { exit_requested->store(true); };

  // The page's promise settles once, whatever the handler does.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto slot = std::make_shared<ReplySlot>(std::move(reply), hooks_.to_main);
  Completion done = [to_main = hooks_.to_main, slot, answered, exit_requested,
                     exit = hooks_.request_exit](CommandResult result) {
    if (answered->exchange(true)) return;
    to_main([slot, exit, exit_requested, result = std::move(result)] {
      if (Reply reply = slot->take()) reply(result);
      if (exit_requested->load() && exit) {
        log_step("exit: the page has its answer; the program ends");
        exit();
      }
    });
  };

  // The handler is copied into the task so it outlives nothing it depends on.
  bool taken = hooks_.in_background([handler = *found, args = std::move(args),
                                     context = std::move(context), done, name] {
    try {
      handler(args, context, done);
    } catch (const std::exception& error) {
      done(CommandResult::Failure(name + " failed: " + error.what()));
    } catch (...) {
      done(CommandResult::Failure(name + " failed"));
    }
  });
  if (!taken) {
    Reply untaken = slot->take();
    untaken(CommandResult::Failure(name + " not run: the program is closing"));
  }
}

}  // namespace zaqpop
