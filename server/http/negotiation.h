// What a client asks of a file answer: which stored form (plain, brotli, gzip) it takes, which
// bytes of it (a Range), and whether the copy it holds is still current (an ETag list).
#pragma once

#include <cstdint>
#include <string_view>

namespace zaqora::http {

enum class Coding { Identity, Brotli, Gzip };

// The coding to send from the `Accept-Encoding` header and the copies on hand: the acceptable one
// (q above 0, named or through `*`) with the highest q, brotli before gzip on a tie, else none.
// Refusing identity too (`identity;q=0`) still gets the plain bytes: there is nothing else to send.
Coding pickCoding(std::string_view acceptEncoding, bool haveBrotli, bool haveGzip);

std::string_view codingName(Coding c);  // "br", "gzip"; "" for identity

struct ByteRange {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// A `Range` header against a file of `size` bytes. One range of bytes (`a-b`, `a-`, `-n`) is a
// part; one that starts past the end, is inverted or asks for nothing is unsatisfiable. Other
// units, broken syntax and lists of several ranges get the whole file, as a server may answer.
ByteRange parseRange(std::string_view header, std::uint64_t size);

// Whether an `If-None-Match` value (a list of entity tags, weak ones included, or `*`) names
// `etag`.
bool etagListMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace zaqora::http
