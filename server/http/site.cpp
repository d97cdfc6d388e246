/*
 * Turns the path part of a request into an open regular file under a root folder, or a reason for
 * refusing it. The name is decoded once and checked as text, then resolved on disk and checked
 * again by its real path, since a link can leave the root under a harmless name. findFile runs
 * both halves, while StaticFiles calls them separately so that it can look in its cache between
 * them. No state is kept between calls.
 */
#include "http/site.h"

#include <fcntl.h>
#include <sys/stat.h>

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

// The '/' after the prefix is what separates a child from a sibling: under /srv/site, the path
// /srv/site-old matches all nine characters but has '-' next, so it fails. The root itself fails
// too.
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
    // A '%' needs two characters after it: in "%4", i + 2 is 2 and the size is 2, so it is refused
    // before in[i + 2] is read.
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

bool siteName(std::string_view relative, std::string& name, Refusal& refusal) {
  refusal = Refusal::NotFound;
  // Decoding comes before every check, so "%2e%2e" is judged as ".." and "%2f" splits segments
  // like a plain '/'.
  if (!percentDecode(relative, name)) return false;
  if (name.empty() || name.back() == '/') name += "index.html";
  if (name.find('\\') != std::string::npos) {
    refusal = Refusal::Forbidden;
    return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const auto segment = std::string_view(name).substr(start, end - start);
    if (segment.empty() || segment.front() == '.') {
      refusal = segment == ".." || segment == "." ? Refusal::Forbidden : Refusal::NotFound;
      return false;
    }
    start = end + 1;
  }
  return true;
}

FileLookup findName(const fs::path& root, const std::string& name) {
  FileLookup out;
  std::error_code ec;
  const auto real = fs::canonical(root / name, ec);
  if (ec) return out;
  if (!within(root, real)) {
    out.refusal = Refusal::Forbidden;
    return out;
  }
  // Non-blocking, so that a FIFO put in place of a file never holds a thread; the descriptor is
  // used only for pread, on which the flag has no effect for a regular file.
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return out;
  auto open = std::make_shared<const OpenFile>(fd);
  struct stat st {};
  // The descriptor is examined, not the path, so size, time and inode belong to the file that was
  // opened even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return out;
  FoundFile f;
  f.path = real;
  f.size = static_cast<std::uint64_t>(st.st_size);
  f.modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  f.device = static_cast<std::uint64_t>(st.st_dev);
  f.inode = static_cast<std::uint64_t>(st.st_ino);
  // Three 64-bit values take at most 48 hex digits; with hyphens, quotes and the NUL that is 53
  // bytes. StaticFiles::load inserts its suffix before the closing quote, so the tag must end in
  // one.
  char etag[80];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(f.size),
                static_cast<unsigned long long>(f.modified),
                static_cast<unsigned long long>(f.inode));
  f.etag = etag;
  f.open = std::move(open);
  out.found = true;
  out.file = std::move(f);
  return out;
}

FileLookup findFile(const fs::path& root, std::string_view relative) {
  FileLookup out;
  std::string name;
  if (!siteName(relative, name, out.refusal)) return out;
  return findName(root, name);
}

std::string siteCacheControl(std::string_view relative) {
  // Tested first, so assets/logo.png gets the year-long lifetime and not the five minutes for
  // pictures.
  if (relative.substr(0, 7) == "assets/") return "public, max-age=31536000, immutable";
  // Pictures keep their names across releases: a page may use what it loaded for a few minutes,
  // and through an outage, before it checks the validators again.
  for (std::string_view picture : {".webp", ".png", ".svg"}) {
    if (relative.ends_with(picture)) return "public, max-age=300, stale-if-error=86400";
  }
  return "no-cache";
}

}  // namespace zaqora::http
