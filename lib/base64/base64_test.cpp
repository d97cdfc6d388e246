/*
 * Checks the encoder and the decoder against known pairs and each other, then the decoder's
 * strictness on malformed text.
 */
#include "base64/base64.h"

#include <gtest/gtest.h>

namespace zaq {
namespace {

TEST(Base64, RoundTripsEveryPaddingLengthAndAllByteValues) {
  // Contains zero bytes and bytes above 127, so a conversion that stops at a zero or mishandles
  // signed chars shows up.
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::pair<std::string, std::string> known[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xff\xfe", "//4="}};
  for (const auto& [bytes, text] : known) {
    EXPECT_EQ(encode_base64(bytes), text);
    EXPECT_EQ(decode_base64(text), bytes) << text;
  }
  EXPECT_EQ(decode_base64(encode_base64(all)), all);
}

TEST(Base64, DecodingIsStrictButSkipsLineBreaksAndSpaces) {
  EXPECT_EQ(decode_base64("Zm9v\r\nYmFy \tYQ==\n"), "foobara");
  for (const char* bad : {"Zg", "Zg=", "Zm9v!", "Zm9v-_", "Zg==Zg==x", "=Zg="}) {
    EXPECT_FALSE(decode_base64(bad)) << bad;
  }
}

}  // namespace
}  // namespace zaq
