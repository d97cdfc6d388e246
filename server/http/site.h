// Files served to browsers: a game's web build and the release store. Every path is resolved and
// checked against its root; nothing outside it is ever opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http/open_file.h"

namespace zaqora::http {

// A file found and opened; everything here was read from the open file itself.
struct FoundFile {
  std::filesystem::path path;  // canonical, inside the root
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Size, modification time and inode: a file replaced by another of the same size and time (as
  // `rsync -a` or a reproducible build leaves it) still gets a new tag.
  std::string etag;
  std::shared_ptr<const OpenFile> open;

  bool sameAs(const FoundFile& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified == o.modified;
  }
};

enum class Refusal { NotFound, Forbidden };

struct FileLookup {
  bool found = false;
  FoundFile file;
  Refusal refusal = Refusal::NotFound;
};

// Decodes %XX escapes; false for a broken escape or a decoded NUL.
bool percentDecode(std::string_view in, std::string& out);

// Looks up `relative` (URL-encoded, without a leading '/') under the canonical `root`. A name
// ending in '/' (or empty) means its index.html. Refused: broken escapes, backslashes, empty,
// '.' or '..' segments, segments starting with '.', and anything whose real path leaves the root
// (a symbolic link pointing out of it included).
FileLookup findFile(const std::filesystem::path& root, std::string_view relative);

// The first half of findFile: the decoded name `relative` stands for (index.html for a folder), or
// false with `refusal` set when the name itself is refused.
bool siteName(std::string_view relative, std::string& name, Refusal& refusal);

// The second half: `name` (decoded, already checked by siteName) under `root`, by its real path,
// opened (only a regular file is).
FileLookup findName(const std::filesystem::path& root, const std::string& name);

// How long browsers may keep a file of a game's web build: hashed files under assets/ forever,
// everything else (index.html, sw.js, the manifest) only after asking again.
std::string siteCacheControl(std::string_view relative);

}  // namespace zaqora::http
