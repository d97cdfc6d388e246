// Where the window's view may go.
#include "core/navigation.h"

#include <gtest/gtest.h>

#include "core/local_origin.h"

namespace zaqpop {
namespace {

TEST(Navigation, OnlyTheLocalOriginLoadsAndOnlyClickedWebLinksGoOutside) {
  using V = NavigationVerdict;
  struct Case {
    const char* url;
    bool link_click;
    bool new_window;
    V verdict;
  };
  const Case cases[] = {
      {ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/index.html", false, false, V::kAllow},
      {ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/index.html?debug#top", true, false, V::kAllow},
      {ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost.evil/index.html", false, false, V::kRefuse},
      {"zaqpop://elsewhere.localhost/index.html", true, false, V::kRefuse},
      {"https://www.zaqora.example/games/", true, false, V::kOpenOutside},
      {"http://www.zaqora.example/", true, false, V::kOpenOutside},
      // The page setting its own address, a dropped link and a redirect are not clicks.
      {"https://www.zaqora.example/games/", false, false, V::kRefuse},
      // A dropped file, other schemes, and web addresses without a host go nowhere.
      {"file:///home/player/picture.png", true, false, V::kRefuse},
      {"mailto:hello@zaqora.example", true, false, V::kRefuse},
      {"javascript:alert(1)", true, false, V::kRefuse},
      {"data:text/html,hi", true, false, V::kRefuse},
      {"about:blank", false, false, V::kRefuse},
      {"https:///nohost", true, false, V::kRefuse},
      // New windows are refused, even for the local origin.
      {"https://www.zaqora.example/", true, true, V::kRefuse},
      {ZAQPOP_LOCAL_SCHEME "://zaqpop.localhost/index.html", true, true, V::kRefuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_navigation({c.url, c.link_click, c.new_window}), c.verdict)
        << c.url << " click " << c.link_click << " new window " << c.new_window;
  }
}

}  // namespace
}  // namespace zaqpop
