// Cross-origin access for the desktop shell's and the Android wrapper's pages: only the
// configured origins get CORS headers; every other origin gets none.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace zaqora::http {

// The publisher's service and site origins, the desktop shell's local origin and the Android
// wrapper's origin.
std::vector<std::string> defaultOrigins();

class Cors {
 public:
  explicit Cors(std::vector<std::string> origins) : origins_(origins.begin(), origins.end()) {}

  bool allows(std::string_view origin) const { return origins_.contains(std::string(origin)); }
  // Adds the headers that let an allowed origin read the answer.
  void decorate(const Request& request, Response& response) const;
  // The answer to an OPTIONS request: 204 with the allowance for an allowed origin asking to
  // POST or GET with at most a Content-Type header, else 403 without any CORS header.
  Response preflight(const Request& request) const;

 private:
  std::set<std::string> origins_;
};

}  // namespace zaqora::http
