/*
 * Builds the local origin's addresses and takes them apart again, with origin() as the common
 * prefix.
 */
#include "core/local_origin.h"

#include <algorithm>

namespace zaqpop::local_origin {

std::string origin() {
  std::string text(kScheme);
  text += "://";
  text += kHost;
  return text;
}

std::string index_url() { return origin() + "/index.html"; }

bool contains(std::string_view url) {
  const std::string prefix = origin();
  if (url.substr(0, prefix.size()) != prefix) return false;
  // The host must end right there: "zaqpop://zaqpop.localhost.evil/" is another host.
  if (url.size() == prefix.size()) return true;
  // A ":" fails here too, so an address with a port is not local.
  char next = url[prefix.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string_view path_of(std::string_view url) {
  // Cuts by length without comparing, so check contains() first; the result points into url.
  std::string_view rest = url.substr(std::min(url.size(), origin().size()));
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string_view("/") : rest;
}

}  // namespace zaqpop::local_origin
