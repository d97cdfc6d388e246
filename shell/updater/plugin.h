// The updater's commands for the page:
//   plugin:updater|check                 {}                      → null or the Update record
//   plugin:updater|download              {rid, onEvent?}         → handle of the verified bytes
//   plugin:updater|install               {rid: <download handle>} → null, then the program ends
//   plugin:updater|download_and_install  {rid, onEvent?}         → null, then the program ends
//   plugin:updater|release               {rid}                   → null; the update or the
//                                                                  downloaded bytes are dropped
// onEvent is a channel that hears {"event": "Progress", "data": {"received", "total"}} per
// received chunk and {"event": "Finished"} when the download is complete.
#pragma once

#include <memory>

#include "core/commands.h"
#include "updater/updater.h"

namespace zaqpop::updater {

// Registers the commands with an updater made from the compiled-in settings.
void register_plugin(CommandRegistry& registry);

// Registers the commands with the given updater (tests hand in one with their own settings).
void register_plugin(CommandRegistry& registry, const std::shared_ptr<Updater>& updater);

}  // namespace zaqpop::updater
