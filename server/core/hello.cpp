/*
 * Checks the three fields of a hello one after the other and returns the first problem as an
 * Error, or the filled Hello.
 */
#include "core/hello.h"

#include <nlohmann/json.hpp>

namespace zaqora {

Result<Hello> parseHello(std::string_view body, const GameSet& games) {
  const auto j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Error{"the body is not JSON"};
  if (!j.is_object()) return Error{"the body must be a JSON object"};
  Hello h;
  // The order of the tests matters: a const object may only be indexed with a key it has, and get
  // throws on a value that is not text.
  if (!j.contains("g") || !j["g"].is_string() || !games.contains(j["g"].get<std::string>())) {
    return Error{"g is not a game of this service"};
  }
  h.game = j["g"].get<std::string>();
  if (!j.contains("p") || !j["p"].is_string()) return Error{"p must be a platform"};
  h.platform = j["p"].get<std::string>();
  if (h.platform != "windows" && h.platform != "android" && h.platform != "web") {
    return Error{"p must be windows, android or web"};
  }
  // Only the whole numbers 0 and 1 pass; true and 1.0 are refused.
  if (!j.contains("n") || !j["n"].is_number_integer() ||
      (j["n"].get<std::int64_t>() != 0 && j["n"].get<std::int64_t>() != 1)) {
    return Error{"n must be 0 or 1"};
  }
  h.isNew = j["n"].get<std::int64_t>() == 1;
  return h;
}

}  // namespace zaqora
