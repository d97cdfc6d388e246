/*
 * Opens addresses and reveals files on the desktop with blocking calls: a child process for the
 * first, a session bus request for the second. Revealing falls back to opening the parent folder,
 * so a file manager failure reaches the caller only if that fails too. Failures come back as an
 * Error with readable text, and nothing is kept between calls.
 */
#include "platform/linux/xdg_open.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

extern char** environ;

namespace zaqpop::linux_desktop {

namespace {

// Ties the spawn actions to a scope, so each return path in open() destroys them once; a copy
// would destroy them twice.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* pointer) const {
    if (pointer) Free(pointer);
  }
};
using Chars = std::unique_ptr<gchar, Freer<g_free>>;
using Reply = std::unique_ptr<GVariant, Freer<g_variant_unref>>;
using Bus = std::unique_ptr<GDBusConnection, Freer<g_object_unref>>;

// The desktop's file manager, asked on the session bus to show `item` selected in its folder.
Status show_in_file_manager(const std::filesystem::path& item) {
  GError* raw_error = nullptr;
  // Copies the GError text before g_clear_error frees it and resets the pointer to null.
  auto failed = [&raw_error](const std::string& what) -> Status {
    std::string message = what + ": " + (raw_error ? raw_error->message : "unknown error");
    g_clear_error(&raw_error);
    return Error{message};
  };
  Bus bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) return failed("no session bus");
  Chars uri(g_filename_to_uri(item.c_str(), nullptr, &raw_error));
  if (!uri) return failed("cannot name " + item.string() + " as a file address");
  const gchar* uris[] = {uri.get(), nullptr};
  constexpr int kTimeoutMs = 10000;
  // The call consumes the floating reference from g_variant_new, so only the reply needs an owner.
  // No answer within 10 seconds counts as a failure.
  Reply reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &raw_error));
  if (!reply) return failed("the file manager did not answer");
  return Ok{};
}

}  // namespace

Status XdgOpenLauncher::reveal(const std::filesystem::path& item) {
  Status shown = show_in_file_manager(item);
  if (shown) return Ok{};
  Status opened = open(item.parent_path().string());
  if (opened) return Ok{};
  return Error{shown.error() + "; " + opened.error()};
}

Status XdgOpenLauncher::open(const std::string& target) {
  // argv needs writable char pointers, so both strings are local copies that outlive the spawn.
  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};

  SpawnActions spawn;
  // The handler gets no input from us.
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  pid_t child = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  int failed = posix_spawnp(&child, program.c_str(), &spawn.actions, nullptr, argv, environ);
  if (failed != 0) {
    return Error{"cannot start xdg-open: " + std::string(std::strerror(failed))};
  }
  int status = 0;
  // A signal can interrupt the wait, so EINTR retries; a successful wait also reaps the child.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return Error{"lost track of xdg-open: " + std::string(std::strerror(errno))};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ok{};
  // An exit with code 3 reports "status 3"; death by a signal falls through to the last error.
  if (WIFEXITED(status)) {
    return Error{"xdg-open could not open the address (status " +
                 std::to_string(WEXITSTATUS(status)) + ")"};
  }
  return Error{"xdg-open ended abnormally"};
}

}  // namespace zaqpop::linux_desktop
