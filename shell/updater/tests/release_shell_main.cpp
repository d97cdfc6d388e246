// zaqpop-release-shell: the zaqpop program for the release test, with its updater pointed at a
// test's service. It differs from the shipped program in three inputs, read from the
// environment so that the version it installs and starts reads them too:
//   ZAQPOP_TEST_UPDATE_ENDPOINT  the manifest's HTTPS address
//   ZAQPOP_TEST_UPDATE_PUBKEY    the publisher's public key (base64 of the minisign file)
//   ZAQPOP_TEST_UPDATE_CA        the test's certificate authority
// and it appends what happened to ZAQPOP_TEST_REPORT, one line each: "started <version> pid
// <pid>" at start and "<command> ok" or "<command> failed: <message>" for each updater
// command the page calls. Only the release test builds and runs it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/product.h"
#include "core/step_log.h"
#include "platform/gtk/gtk_platform.h"
#include "updater/plugin.h"

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One line per write with O_APPEND, so the old and the new program never interleave.
void report(const std::string& line) {
  std::string path = variable("ZAQPOP_TEST_REPORT");
  if (path.empty()) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

int main() {
  zaqpop::log_process_end();
  zaqpop::updater::UpdaterSettings settings = zaqpop::updater::compiled_settings();
  settings.endpoint = variable("ZAQPOP_TEST_UPDATE_ENDPOINT");
  settings.public_key = variable("ZAQPOP_TEST_UPDATE_PUBKEY");
  if (settings.endpoint.empty() || settings.public_key.empty()) {
    std::cerr << "zaqpop-release-shell: ZAQPOP_TEST_UPDATE_ENDPOINT and _PUBKEY must be set\n";
    return 2;
  }
  zaqpop::updater::Updater::Edges edges;
  edges.https.ca_bundle_path = variable("ZAQPOP_TEST_UPDATE_CA");
  auto updater = std::make_shared<zaqpop::updater::Updater>(settings, edges);
  report("started " + settings.current_version + " pid " + std::to_string(::getpid()));

  zaqpop::AppParts parts = zaqpop::product_parts();
  parts.plugins.clear();
  parts.plugins.emplace_back([updater](zaqpop::CommandRegistry& registry) {
    zaqpop::CommandRegistry inner;
    zaqpop::updater::register_plugin(inner, updater);
    for (std::string_view name :
         {zaqpop::command::kUpdaterCheck, zaqpop::command::kUpdaterDownload,
          zaqpop::command::kUpdaterInstall, zaqpop::command::kUpdaterDownloadAndInstall}) {
      const zaqpop::CommandHandler* handler = inner.find(name);
      if (!handler) continue;
      std::string short_name(name.substr(name.find('|') + 1));
      registry.add(std::string(name),
                   [handler = *handler, short_name](const zaqpop::Json& args,
                                                    const zaqpop::CommandContext& context,
                                                    zaqpop::Completion done) {
                     handler(args, context, [done, short_name](zaqpop::CommandResult result) {
                       report(short_name + (result.ok ? " ok" : " failed: " + result.error));
                       done(std::move(result));
                     });
                   });
    }
  });
  zaqpop::gtk::GtkPlatform platform;
  int status = zaqpop::run_app(platform, std::move(parts));
  zaqpop::log_step("exit: status " + std::to_string(status));
  return status;
}
