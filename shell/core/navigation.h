// Where a window's view may go. The game is one page on the local origin: a navigation that
// stays on it goes ahead; a link the player clicked to an outside web address opens in the
// browser instead, leaving the game where it was; everything else (other schemes, addresses the
// page sets itself, dropped links and files, new windows) is refused and goes nowhere.
#pragma once

#include <string_view>

namespace zaqpop {

struct NavigationRequest {
  std::string_view url;
  bool link_click = false;  // the player clicked a link (not a script, a drop or a redirect)
  bool new_window = false;  // the page asked for another window or tab
};

enum class NavigationVerdict { kAllow, kOpenOutside, kRefuse };

NavigationVerdict judge_navigation(const NavigationRequest& request);

}  // namespace zaqpop
