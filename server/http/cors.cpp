/*
 * Decides by exact match against the configured origins which cross-origin pages may use the
 * service: decorate marks ordinary answers and preflight answers the browser's question
 * beforehand.
 */
#include "http/cors.h"

#include <algorithm>
#include <cctype>

namespace zaqora::http {

std::vector<std::string> defaultOrigins() {
  return {ZAQORA_SERVICE_ORIGIN, ZAQORA_SITE_ORIGIN, "zaqpop://zaqpop.localhost",
          "https://localhost"};
}

void Cors::decorate(const Request& request, Response& response) const {
  // Set for refused origins too, since the answer depends on Origin and a cache must not reuse it
  // for another one.
  response.vary("Origin");
  const auto origin = request.header("origin");
  if (!origin.empty() && allows(origin)) {
    response.set("Access-Control-Allow-Origin", std::string(origin));
  }
}

Response Cors::preflight(const Request& request) const {
  Response r;
  r.vary("Origin");
  const auto origin = request.header("origin");
  const auto method = request.header("access-control-request-method");
  // Lowercased and stripped of spaces, the list must be empty or exactly "content-type";
  // "Content-Type, X-Other" becomes "content-type,x-other" and is refused.
  std::string asked(request.header("access-control-request-headers"));
  std::transform(asked.begin(), asked.end(), asked.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  asked.erase(std::remove_if(asked.begin(), asked.end(), [](char c) { return c == ' '; }),
              asked.end());
  const bool headersOk = asked.empty() || asked == "content-type";
  if (origin.empty() || !allows(origin) || (method != "POST" && method != "GET") || !headersOk) {
    r.status = 403;
    return r;
  }
  r.status = 204;
  r.set("Access-Control-Allow-Origin", std::string(origin));
  r.set("Access-Control-Allow-Methods", "POST, GET");
  r.set("Access-Control-Allow-Headers", "Content-Type");
  r.set("Access-Control-Max-Age", "600");
  return r;
}

}  // namespace zaqora::http
