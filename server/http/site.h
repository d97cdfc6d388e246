// Files served to browsers: a game's web build and the release store. Every path is resolved and
// checked against its root; nothing outside it is ever opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zaqora::http {

struct FoundFile {
  std::filesystem::path path;  // canonical, inside the root
  std::uint64_t size = 0;
  std::string etag;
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

// How long browsers may keep a file of a game's web build: hashed files under assets/ forever,
// everything else (index.html, sw.js, the manifest) only after asking again.
std::string siteCacheControl(std::string_view relative);

}  // namespace zaqora::http
