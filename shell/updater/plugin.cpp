/*
 * Binds the page's updater commands to one shared updater. Handlers take what they need from the
 * JSON arguments, call the updater and turn its result into a success or failure, which `guarded`
 * hands to the completion. A download takes an update's handle and answers a second handle, for
 * the bytes, and install expects that second one. The combined command runs both steps and keeps
 * the second handle to itself.
 */
#include "updater/plugin.h"

#include <exception>
#include <limits>

namespace zaqpop::updater {
namespace {

Result<Handle> handle_argument(const Json& args) {
  auto rid = args.find("rid");
  // The range is checked before the cast below, which could otherwise turn a negative or too large
  // number into some other, valid-looking handle.
  if (rid == args.end() || !rid->is_number_integer() || rid->get<std::int64_t>() < 0 ||
      rid->get<std::int64_t>() > std::numeric_limits<Handle>::max()) {
    return Failure{"the argument \"rid\" is missing or not a handle"};
  }
  return static_cast<Handle>(rid->get<std::int64_t>());
}

// Progress for the page's channel, when it passed one.
ProgressCallback progress_to_channel(const Json& args, const CommandContext& context) {
  auto on_event = args.find("onEvent");
  // Progress is optional: a missing or unusable channel gives an empty callback, not a failed
  // command.
  if (on_event == args.end() || !context.send) return {};
  std::optional<std::uint64_t> channel = channel_id(*on_event);
  if (!channel) return {};
  // The callback holds its own copies of the sender and the channel number, so it does not depend
  // on `args` or `context`.
  auto send = context.send;
  std::uint64_t id = *channel;
  return [send, id](std::uint64_t received, std::optional<std::uint64_t> total) {
    // An unknown total is sent as null, as in {"received": 4096, "total": null}.
    Json data = {{"received", received}, {"total", total ? Json(*total) : Json(nullptr)}};
    send(id, Json{{"event", "Progress"}, {"data", std::move(data)}});
  };
}

// Called only after a download has succeeded, so the page does not hear "Finished" for a failed
// one.
void finish_progress(const Json& args, const CommandContext& context) {
  auto on_event = args.find("onEvent");
  if (on_event == args.end() || !context.send) return;
  if (std::optional<std::uint64_t> channel = channel_id(*on_event)) {
    context.send(*channel, Json{{"event", "Finished"}});
  }
}

// `value` is built by the caller before the result is tested here, so it must be something that
// can be made even on failure.
template <class T>
CommandResult answer(const Result<T>& result, Json value) {
  if (!result) return CommandResult::Failure(result.error());
  return CommandResult::Success(std::move(value));
}

// Runs a command body; whatever it throws becomes the command's failure, so the completion
// is called exactly once and nothing escapes into the shell's worker thread.
CommandHandler guarded(std::function<CommandResult(const Json&, const CommandContext&)> body) {
  return [body = std::move(body)](const Json& args, const CommandContext& context,
                                  const Completion& done) {
    CommandResult result;
    try {
      result = body(args, context);
    } catch (const std::exception& error) {
      result = CommandResult::Failure(std::string("the updater failed: ") + error.what());
    } catch (...) {
      result = CommandResult::Failure("the updater failed");
    }
    // Kept outside the try block: an exception thrown by the completion itself would otherwise
    // lead to a second call.
    done(std::move(result));
  };
}

}  // namespace

void register_plugin(CommandRegistry& registry) {
  register_plugin(registry, std::make_shared<Updater>(compiled_settings()));
}

// Each handler captures its own shared pointer, so the updater lives at least as long as the
// registered commands.
void register_plugin(CommandRegistry& registry, const std::shared_ptr<Updater>& updater) {
  registry.add(std::string(command::kUpdaterCheck),
               guarded([updater](const Json&, const CommandContext& context) {
                 Result<std::optional<UpdateRecord>> found = updater->check(context.stop);
                 if (!found) return CommandResult::Failure(found.error());
                 // No update is a success with null, which the page can tell apart from a failed
                 // check.
                 if (!found.value()) return CommandResult::Success(nullptr);
                 return CommandResult::Success(found.value()->to_json());
               }));

  registry.add(std::string(command::kUpdaterDownload),
               guarded([updater](const Json& args, const CommandContext& context) {
                 Result<Handle> update = handle_argument(args);
                 if (!update) return CommandResult::Failure(update.error());
                 Result<Handle> bytes = updater->download(
                     update.value(), progress_to_channel(args, context), context.stop);
                 if (bytes) finish_progress(args, context);
                 // The handle may be read only on success; on failure an empty value stands in and
                 // `answer` ignores it.
                 return answer(bytes, bytes ? Json(bytes.value()) : Json());
               }));

  registry.add(std::string(command::kUpdaterInstall),
               guarded([updater](const Json& args, const CommandContext& context) {
                 // This `rid` is the handle that download answered, not the update's.
                 Result<Handle> bytes = handle_argument(args);
                 if (!bytes) return CommandResult::Failure(bytes.error());
                 Status installed = updater->install(bytes.value(), context.request_exit);
                 return answer(installed, nullptr);
               }));

  registry.add(std::string(command::kUpdaterDownloadAndInstall),
               guarded([updater](const Json& args, const CommandContext& context) {
                 Result<Handle> update = handle_argument(args);
                 if (!update) return CommandResult::Failure(update.error());
                 ProgressCallback progress = progress_to_channel(args, context);
                 Result<Handle> bytes = updater->download(update.value(), progress, context.stop);
                 if (!bytes) return CommandResult::Failure(bytes.error());
                 // Sent before the install begins, since "Finished" speaks of the download alone.
                 finish_progress(args, context);
                 Status installed = updater->install(bytes.value(), context.request_exit);
                 // After a failed install the update is not released here.
                 if (installed) updater->release(update.value());
                 return answer(installed, nullptr);
               }));

  // The page is done with an update or a download: its bytes are dropped.
  registry.add(std::string(command::kUpdaterRelease),
               guarded([updater](const Json& args, const CommandContext&) {
                 Result<Handle> handle = handle_argument(args);
                 if (!handle) return CommandResult::Failure(handle.error());
                 // Releasing a handle that holds nothing is reported as a failure rather than
                 // ignored.
                 if (!updater->release(handle.value())) {
                   return CommandResult::Failure("nothing is held under handle " +
                                                 std::to_string(handle.value()));
                 }
                 return CommandResult::Success(nullptr);
               }));
}

}  // namespace zaqpop::updater
