// Serving the local origin from the table: content types, the index, unknown and damaged paths.
#include "core/resource_server.h"

#include <gtest/gtest.h>

#include "resources/pack.h"

namespace zaqpop {
namespace {

// The value of the first header with exactly this name, or nullptr. The pointer leads into
// `response` and is valid only as long as that is.
const char* header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value.c_str();
  }
  return nullptr;
}

class Serving : public ::testing::Test {
 protected:
  // Builds a table of two good values and one damaged one. `blobs` points into the strings of
  // `stored`, so `stored` must be filled completely first: a later push_back could move the
  // strings and leave those pointers dangling.
  void SetUp() override {
    for (const auto& [key, text] : files) {
      std::string compressed = pack::brotli_encode(text);
      stored.push_back(compressed);
    }
    // Lands at index 2, past the end of `files`, so the loop below gives it the made-up
    // decompressed size 99.
    stored.push_back("this is not a brotli stream");
    for (std::size_t i = 0; i < stored.size(); ++i) {
      blobs.push_back({reinterpret_cast<const unsigned char*>(stored[i].data()), stored[i].size(),
                       i < files.size() ? files[i].second.size() : 99});
    }
    // Sorted by key.
    entries = {{"/art/t 3.webp", 1}, {"/broken.js", 2}, {"/index.html", 0}};
  }
  // The table only views the fixture's vectors, so returning it by value is cheap, but it must not
  // outlive the fixture.
  ResourceTable table() const { return ResourceTable(entries, blobs); }

  // Not in key order on purpose of the lookup: the entries are sorted by path and refer back by
  // index, so "/index.html" is blob 0 but comes last.
  std::vector<std::pair<std::string, std::string>> files{{"/index.html", "<!doctype html>"},
                                                         {"/art/t 3.webp", "RIFF....WEBP"}};
  std::vector<std::string> stored;
  std::vector<ResourceBlob> blobs;
  std::vector<ResourceEntry> entries;
  const std::string policy = "default-src 'self'";
};

TEST_F(Serving, AKnownPathIsDecompressedWithItsTypeAndThePolicy) {
  SchemeResponse response = serve_resource(table(), "/index.html", policy);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "<!doctype html>");
  EXPECT_EQ(response.content_type, "text/html; charset=utf-8");
  // An ASSERT, because the next line would otherwise compare a null pointer with a string.
  ASSERT_NE(header(response, "Content-Security-Policy"), nullptr);
  EXPECT_EQ(header(response, "Content-Security-Policy"), policy);
}

TEST_F(Serving, TheSiteRootIsTheIndexDocument) {
  EXPECT_EQ(serve_resource(table(), "/", policy).body, "<!doctype html>");
  // An empty path is treated like "/".
  EXPECT_EQ(serve_resource(table(), "", policy).body, "<!doctype html>");
}

TEST_F(Serving, PercentEscapesAreUndoneBeforeTheLookup) {
  SchemeResponse response = serve_resource(table(), "/art/t%203.webp", policy);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "RIFF....WEBP");
  EXPECT_EQ(response.content_type, "image/webp");
}

TEST_F(Serving, UnknownPathsAre404WithThePolicyAndNeverReachTheDisk) {
  // Keys are matched exactly and paths are not normalised: a trailing or doubled slash makes a
  // different key, and "%2e%2e" merely decodes to ".." and is looked up as text.
  for (const char* path : {"/missing.js", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                           "/index.html/", "//index.html", "/art/", "/etc/passwd"}) {
    SchemeResponse response = serve_resource(table(), path, policy);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.body, "Not Found") << path;
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8") << path;
    EXPECT_NE(header(response, "Content-Security-Policy"), nullptr) << path;
  }
}

TEST_F(Serving, BrokenEscapesAre400) {
  // In turn: no digits after the sign, only one digit, two characters that are not hex digits, and
  // an encoded NUL.
  for (const char* path : {"/index.html%", "/index%2", "/%zz", "/index.html%00"}) {
    EXPECT_EQ(serve_resource(table(), path, policy).status, 400) << path;
  }
}

TEST_F(Serving, ADamagedValueIs500NotGarbage) {
  // The key is in the table but its bytes are not a brotli stream, so find() succeeds where read()
  // fails.
  SchemeResponse response = serve_resource(table(), "/broken.js", policy);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
}

// The text is 17 bytes long. With 16 the output does not fit; with 18 decoding succeeds but yields
// 17 bytes, which the size comparison refuses.
TEST(BrotliDecode, RefusesAStreamThatDoesNotMatchItsRecordedSize) {
  std::string compressed = pack::brotli_encode("hello hello hello");
  std::span<const unsigned char> stream(reinterpret_cast<const unsigned char*>(compressed.data()),
                                        compressed.size());
  EXPECT_EQ(*brotli_decode(stream, 17), "hello hello hello");
  EXPECT_FALSE(brotli_decode(stream, 16));
  EXPECT_FALSE(brotli_decode(stream, 18));
  // Without its last byte the stream is incomplete, so the decoder does not report success even
  // though the size given is right.
  EXPECT_FALSE(brotli_decode(stream.first(stream.size() - 1), 17));
}

}  // namespace
}  // namespace zaqpop
