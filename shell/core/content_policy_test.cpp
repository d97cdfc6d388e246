/*
 * Pins the exact policy text, the origins the build supplies, the origin check and the errors for
 * bad origins. PublisherOrigins is filled by position with the service first, whereas the policy
 * lists the site first, so the two swap places between input and expected text.
 */
#include "core/content_policy.h"

#include <gtest/gtest.h>

namespace zaqpop {
namespace {

TEST(ContentPolicy, HasExactlyTheSixDirectivesWithTheConfiguredOrigins) {
  auto policy = content_policy({"https://play.zaqora.example", "https://www.zaqora.example"});
  ASSERT_TRUE(policy) << policy.error();
  EXPECT_EQ(*policy,
            "default-src 'self'; script-src 'self'; style-src 'self'; "
            "img-src 'self' data: blob:; font-src 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost https://www.zaqora.example "
            "https://play.zaqora.example");
}

TEST(ContentPolicy, UsesTheOriginsThisBuildWasConfiguredWith) {
  PublisherOrigins configured = configured_publisher();
  EXPECT_EQ(configured.service, ZAQPOP_TEST_SERVICE_ORIGIN);
  EXPECT_EQ(configured.site, ZAQPOP_TEST_SITE_ORIGIN);
  auto policy = content_policy(configured);
  ASSERT_TRUE(policy) << policy.error();
  // Only the tail is compared, since the fixed directives are matched in full above. The leading
  // space makes sure the site stands as a separate source.
  EXPECT_TRUE(policy->ends_with(std::string(" ") + ZAQPOP_TEST_SITE_ORIGIN + " " +
                                ZAQPOP_TEST_SERVICE_ORIGIN));
}

TEST(ContentPolicy, AcceptsOnlyBareHttpsOrigins) {
  const std::pair<const char*, bool> cases[] = {
      {"https://play.zaqora.example", true},
      {"https://127.0.0.1:8443", true},
      {"https://a-b.example:1", true},
      {"http://play.zaqora.example", false},
      {"https://play.zaqora.example/", false},
      {"https://play.zaqora.example/path", false},
      {"https://play.zaqora.example; script-src *", false},
      {"https://play.zaqora.example *", false},
      {"https://", false},
      {"https://:443", false},
      {"https://host:", false},
      {"https://host:123456", false},
      {"https://user@host", false},
      {"*", false},
      {"", false},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed origin shows which row failed.
  for (const auto& [origin, accepted] : cases)
    EXPECT_EQ(is_https_origin(origin), accepted) << origin;
}

TEST(ContentPolicy, RefusesToBuildAroundAnOriginThatWouldWidenIt) {
  // The service is valid here, so the error must come from the site. The second call needs a valid
  // site, because a bad one would be reported first and hide the service error.
  auto policy = content_policy({"https://play.zaqora.example", "https://x.example; script-src *"});
  ASSERT_FALSE(policy);
  EXPECT_NE(policy.error().find("web site origin"), std::string::npos);
  policy = content_policy({"http://play.zaqora.example", "https://www.zaqora.example"});
  ASSERT_FALSE(policy);
  EXPECT_NE(policy.error().find("service origin"), std::string::npos);
}

}  // namespace
}  // namespace zaqpop
