/*
 * Judges an address by its scheme and the first character after it; the rest is not examined.
 */
#include "updater/url.h"

#include <cctype>

namespace zaqpop::updater {

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  // Requiring more than the scheme's 8 characters makes the read of url[8] below valid.
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  char host_start = url[kScheme.size()];
  return host_start != '/' && host_start != '?' && host_start != '#';
}

}  // namespace zaqpop::updater
