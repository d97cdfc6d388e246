#include "http/site.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace zaqora::http {
namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool within(const fs::path& root, const fs::path& p) {
  const auto r = root.native();
  const auto s = p.native();
  return s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/';
}

}  // namespace

bool percentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    const char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return false;
    out.push_back(c);
    i += 2;
  }
  return true;
}

FileLookup findFile(const fs::path& root, std::string_view relative) {
  FileLookup out;
  std::string decoded;
  if (!percentDecode(relative, decoded)) return out;
  if (decoded.empty() || decoded.back() == '/') decoded += "index.html";
  if (decoded.find('\\') != std::string::npos) {
    out.refusal = Refusal::Forbidden;
    return out;
  }
  std::size_t start = 0;
  while (start <= decoded.size()) {
    const auto end = std::min(decoded.find('/', start), decoded.size());
    const auto segment = std::string_view(decoded).substr(start, end - start);
    if (segment.empty() || segment.front() == '.') {
      out.refusal = segment == ".." || segment == "." ? Refusal::Forbidden : Refusal::NotFound;
      return out;
    }
    start = end + 1;
  }
  std::error_code ec;
  const auto real = fs::canonical(root / decoded, ec);
  if (ec) return out;
  if (!within(root, real)) {
    out.refusal = Refusal::Forbidden;
    return out;
  }
  const auto status = fs::status(real, ec);
  if (ec || !fs::is_regular_file(status)) return out;
  const auto size = fs::file_size(real, ec);
  if (ec) return out;
  const auto time = fs::last_write_time(real, ec);
  if (ec) return out;
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(time.time_since_epoch().count()));
  out.found = true;
  out.file = FoundFile{real, size, etag};
  return out;
}

std::string siteCacheControl(std::string_view relative) {
  if (relative.substr(0, 7) == "assets/") return "public, max-age=31536000, immutable";
  return "no-cache";
}

}  // namespace zaqora::http
