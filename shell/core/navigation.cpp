/*
 * Runs ordered checks on a navigation; the first that applies decides.
 */
#include "core/navigation.h"

#include "core/local_origin.h"
#include "core/opener.h"

namespace zaqpop {

NavigationVerdict judge_navigation(const NavigationRequest& request) {
  if (request.new_window) return NavigationVerdict::kRefuse;
  if (local_origin::contains(request.url)) return NavigationVerdict::kAllow;
  if (!request.link_click) return NavigationVerdict::kRefuse;
  Result<std::string> scheme = check_openable_url(request.url);
  // check_openable_url also accepts mailto and tel, so the scheme is narrowed to web addresses
  // here.
  if (scheme && (*scheme == "http" || *scheme == "https")) return NavigationVerdict::kOpenOutside;
  return NavigationVerdict::kRefuse;
}

}  // namespace zaqpop
