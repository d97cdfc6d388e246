// The script the shell places into every document of the local origin before the page's own
// scripts run. It defines the bridge object `window.__ZAQPOP__`:
//
//   __ZAQPOP__.invoke(command, args) → Promise
//       Sends {"cmd": command, "args": args} to the shell. Resolves with the command's answer
//       (any JSON value; null when it answers nothing), rejects with the failure message as a
//       string when the command is refused or fails.
//   __ZAQPOP__.channel(callback) → channel
//       A value to put into `args`; messages the command sends on it are passed to `callback`.
//
// Its presence is how the front end knows it runs inside the desktop shell. The object is
// frozen and cannot be replaced.
//
// This is the page's half, the same on every platform. It talks to the platform's half through
// two events on the document, each carrying JSON text as its `detail`:
//   "zaqpop:call"    page → platform  {"id": n, "cmd": <command>, "args": <record>}
//   "zaqpop:answer"  platform → page  {"id": n, "ok": true, "value": <JSON text of the answer>}
//                                     or {"id": n, "ok": false, "error": <message>}
// The platform's half lives where the page's scripts cannot reach it (an isolated script world,
// say), is placed only into the main frame of documents of the local origin, and sends each call
// to the shell together with the address of the document it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/commands.h"

namespace zaqpop {

inline constexpr std::string_view kBridgeObjectName = "__ZAQPOP__";

std::string bridge_script();

// The script that hands `message` to the page's callback for `channel`.
std::string channel_delivery_script(std::uint64_t channel, const Json& message);

}  // namespace zaqpop
