// zaqpop-update-shell: the zaqpop program with its updater pointed at a test's publisher. It is
// the shipped program's parts with one difference: the updater's endpoint, public key and
// trusted certificate authority come from the command line instead of the build configuration.
// Only the desktop update test builds and runs it; the shipped executable has no such inputs.
//   zaqpop-update-shell <endpoint> <public key, base64> <authority certificate file>
#include <iostream>

#include "app/product.h"
#include "platform/gtk/gtk_platform.h"
#include "updater/plugin.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: zaqpop-update-shell <endpoint> <public key> <ca.pem>\n";
    return 2;
  }
  zaqpop::updater::UpdaterSettings settings = zaqpop::updater::compiled_settings();
  settings.endpoint = argv[1];
  settings.public_key = argv[2];
  zaqpop::updater::Updater::Edges edges;
  edges.https.ca_bundle_path = argv[3];
  auto updater = std::make_shared<zaqpop::updater::Updater>(settings, edges);

  zaqpop::AppParts parts = zaqpop::product_parts();
  parts.plugins.clear();
  parts.plugins.emplace_back([updater](zaqpop::CommandRegistry& registry) {
    zaqpop::updater::register_plugin(registry, updater);
  });
  zaqpop::gtk::GtkPlatform platform;
  return zaqpop::run_app(platform, std::move(parts));
}
