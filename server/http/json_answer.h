// The service's JSON answers: a body with its status, never cached, and an error as
// {"error": "..."}. One home for every handler that answers JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "http/message.h"

namespace zaqora::http {

inline Response jsonAnswer(int status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  r.set("Content-Type", "application/json");
  r.set("Cache-Control", "no-store");
  r.body = body.dump();
  return r;
}

inline Response jsonError(int status, std::string_view message) {
  return jsonAnswer(status, {{"error", message}});
}

}  // namespace zaqora::http
