/*
 * Turns three client headers into decisions about a file answer, with no state and no I/O. The
 * small parsers in the unnamed namespace work on views into the caller's text, so nothing is
 * copied. Syntax they cannot read raises no error: a bad coding item is dropped, and a bad range
 * falls back to the whole file.
 */
#include "http/negotiation.h"

#include <cctype>
#include <limits>

namespace zaqora::http {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower() is undefined for negative values, which a plain char can hold, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A q-value in thousandths: "1", "1.000", "0", "0.5", "0.25"; -1 when malformed.
int parseQ(std::string_view v) {
  if (v.empty() || v.size() > 5) return -1;
  if (v[0] == '1') {
    for (char c : v.substr(1)) {
      if (c != '.' && c != '0') return -1;
    }
    return v.size() == 2 ? -1 : 1000;
  }
  if (v[0] != '0') return -1;
  if (v.size() == 1) return 0;
  if (v[1] != '.' || v.size() == 2) return -1;
  // The digits weigh 100, 10 and 1, so "0.25" gives 200 + 50 = 250. The length limit of 5 leaves
  // at most three of them.
  int q = 0, scale = 100;
  for (char c : v.substr(2)) {
    if (c < '0' || c > '9') return -1;
    q += (c - '0') * scale;
    scale /= 10;
  }
  return q;
}

// Splits on commas, calling f(item) for every non-empty, trimmed item.
template <class F>
void eachItem(std::string_view list, F f) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    const auto item = trim(list.substr(0, comma));
    if (!item.empty()) f(item);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

bool parseNumber(std::string_view s, std::uint64_t& out) {
  // Nineteen digits reach at most 9999999999999999999, which fits 64 unsigned bits; a twentieth
  // could overflow.
  if (s.empty() || s.size() > 19) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

Coding pickCoding(std::string_view acceptEncoding, bool haveBrotli, bool haveGzip) {
  // q per coding in thousandths; -1 while the header has not named it.
  int br = -1, gzip = -1, any = -1;
  eachItem(acceptEncoding, [&](std::string_view item) {
    const auto semicolon = item.find(';');
    const auto name = trim(item.substr(0, semicolon));
    int q = 1000;
    if (semicolon != std::string_view::npos) {
      auto params = item.substr(semicolon + 1);
      q = -1;
      // Only a q parameter is defined here; anything else makes the item unusable.
      const auto eq = params.find('=');
      if (eq != std::string_view::npos && equalsNoCase(trim(params.substr(0, eq)), "q")) {
        q = parseQ(trim(params.substr(eq + 1)));
      }
      // Returning here leaves the coding as if it had not been named, so `*` can still cover it.
      if (q < 0) return;
    }
    if (equalsNoCase(name, "br")) {
      br = q;
    } else if (equalsNoCase(name, "gzip") || equalsNoCase(name, "x-gzip")) {
      gzip = q;
    } else if (name == "*") {
      any = q;
    }
  });
  // `*` speaks only for codings not named: "br;q=0, *" leaves br at 0 and gives gzip 1000, so gzip
  // is sent if there is a copy.
  if (br < 0) br = any;
  if (gzip < 0) gzip = any;
  if (!haveBrotli) br = -1;
  if (!haveGzip) gzip = -1;
  if (br > 0 && br >= gzip) return Coding::Brotli;
  if (gzip > 0) return Coding::Gzip;
  return Coding::Identity;
}

std::string_view codingName(Coding c) {
  switch (c) {
    case Coding::Brotli:
      return "br";
    case Coding::Gzip:
      return "gzip";
    case Coding::Identity:
      break;
  }
  return "";
}

ByteRange parseRange(std::string_view header, std::uint64_t size) {
  ByteRange whole;
  header = trim(header);
  const auto eq = header.find('=');
  if (eq == std::string_view::npos || !equalsNoCase(trim(header.substr(0, eq)), "bytes")) {
    return whole;
  }
  const auto wanted = trim(header.substr(eq + 1));
  if (wanted.find(',') != std::string_view::npos) return whole;
  const auto dash = wanted.find('-');
  if (dash == std::string_view::npos) return whole;
  const auto a = trim(wanted.substr(0, dash));
  const auto b = trim(wanted.substr(dash + 1));
  ByteRange unsatisfiable{ByteRange::Unsatisfiable};
  std::uint64_t first = 0, last = 0;
  // With 1000 bytes, "-200" gives first 800 and length 200; asking for the last 5000 is cut to all
  // 1000.
  if (a.empty()) {  // the last n bytes
    if (!parseNumber(b, last)) return whole;
    if (last == 0 || size == 0) return unsatisfiable;
    const auto n = std::min(last, size);
    return {ByteRange::Part, size - n, n};
  }
  if (!parseNumber(a, first)) return whole;
  if (b.empty()) {
    last = std::numeric_limits<std::uint64_t>::max();
  } else if (!parseNumber(b, last)) {
    return whole;
  }
  // An empty file ends here too, since first >= 0 holds for every first, so size - 1 below cannot
  // wrap. With 1000 bytes, "900-" becomes last 999 and length 100.
  if (last < first || first >= size) return unsatisfiable;
  last = std::min(last, size - 1);
  return {ByteRange::Part, first, last - first + 1};
}

bool etagListMatches(std::string_view ifNoneMatch, std::string_view etag) {
  bool matched = false;
  eachItem(ifNoneMatch, [&](std::string_view tag) {
    if (tag == "*") matched = true;
    // Weak tags compare by what follows W/. Only the list's side is stripped, so `etag` has to
    // come without that prefix.
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == etag) matched = true;
  });
  return matched;
}

}  // namespace zaqora::http
