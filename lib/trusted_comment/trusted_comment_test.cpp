/*
 * Checks that the text from release_comment_text can be read back field by field with
 * comment_field, and that check_comment_version accepts a matching or absent version and refuses a
 * different one with an exact message. It works on plain comment strings, so no key or signature
 * is needed.
 */
#include "trusted_comment/trusted_comment.h"

#include <gtest/gtest.h>

namespace zaq {
namespace {

TEST(TrustedComment, NamesTheReleaseInMinisignsFieldForm) {
  std::string text =
      release_comment_text(1767268800, "zaqpop-0.3.3.zip", {"zaqpop", "0.3.3", "linux-x86_64"});
  EXPECT_EQ(text,
            "timestamp:1767268800\tfile:zaqpop-0.3.3.zip\tgame:zaqpop\tversion:0.3.3\t"
            "platform:linux-x86_64");
  EXPECT_EQ(comment_field(text, "version"), "0.3.3");
  EXPECT_EQ(comment_field(text, "timestamp"), "1767268800");
  EXPECT_EQ(comment_field(text, "platform"), "linux-x86_64");
  // A field is matched by its whole name only.
  EXPECT_EQ(comment_field("versions:9\tversion:1.0.0", "version"), "1.0.0");
  EXPECT_EQ(comment_field("timestamp:1\tfile:x", "version"), std::nullopt);
  // An empty comment counts as one empty field, too short to match, so the search ends after a
  // single pass.
  EXPECT_EQ(comment_field("", "version"), std::nullopt);
}

TEST(TrustedComment, AVersionItNamesMustBeTheOfferedOne) {
  EXPECT_TRUE(check_comment_version("timestamp:1\tversion:0.3.3", "0.3.3").ok());
  // minisign's own default comment names no version.
  EXPECT_TRUE(check_comment_version("timestamp:1\tfile:zaqpop.zip\thashed", "0.3.3").ok());
  Status replayed = check_comment_version("timestamp:1\tversion:0.0.1", "100.0.7");
  ASSERT_FALSE(replayed.ok());
  EXPECT_EQ(replayed.error(),
            "signature refused: the package was signed for version 0.0.1 but the manifest "
            "offers it as 100.0.7");
}

}  // namespace
}  // namespace zaq
