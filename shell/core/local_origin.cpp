#include "core/local_origin.h"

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
  char next = url[prefix.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace zaqpop::local_origin
