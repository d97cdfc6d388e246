/*
 * Checks parse_version, is_newer and is_pre_release on fixed texts: an ascending list compared
 * neighbour by neighbour in both directions, then malformed texts that must give no version.
 */
#include "version/version.h"

#include <gtest/gtest.h>

#include <iterator>

namespace zaq {
namespace {

TEST(Versions, AreThreeNumbersComparedPartByPart) {
  // As text "0.3.10" would sort before "0.3.2", so this pair shows that parts compare as numbers.
  const char* ascending[] = {"0.0.0", "0.3.2", "0.3.10", "0.4.0", "1.0.0", "10.0.0", "10.0.1"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    std::optional<Version> lower = parse_version(ascending[i]);
    std::optional<Version> higher = parse_version(ascending[i + 1]);
    // Stops the test when either text fails to parse, since the next lines dereference both.
    ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_TRUE(is_newer(*higher, *lower)) << ascending[i + 1] << " > " << ascending[i];
    EXPECT_FALSE(is_newer(*lower, *higher)) << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_FALSE(is_newer(*parse_version("0.3.2"), *parse_version("0.3.2")));
  for (const char* bad : {"", "1", "0.4", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-",
                          "1.2.3-rc.1", "1.2.3+build.7", "1..3", "1.2.", " 1.2.3", "1.2.3 ",
                          "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
  EXPECT_TRUE(is_pre_release("0.3.3-rc.1"));
  EXPECT_FALSE(is_pre_release("0.3.3"));
  EXPECT_FALSE(is_pre_release("0.3.3-"));
  EXPECT_FALSE(is_pre_release("0.3-rc.1"));
}

}  // namespace
}  // namespace zaq
