/*
 * Maps a path to a content type by its last extension. content_type_for cuts the path down to its
 * last segment, takes the text from the last dot and scans the table from the top. Whatever finds
 * no entry gets the generic binary type.
 */
#include "content_type/content_type.h"

#include <array>
#include <utility>

namespace zaq {
namespace {

// Suffixes are stored with their dot and in lower case, because same_ignoring_case folds just the
// other side.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
    // Release packages and their signatures.
    {".zip", "application/zip"},
    {".exe", "application/vnd.microsoft.portable-executable"},
    {".msi", "application/x-msi"},
    {".apk", "application/vnd.android.package-archive"},
    {".sig", "text/plain; charset=utf-8"},
    {".minisig", "text/plain; charset=utf-8"},
}};

bool same_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Folds ASCII letters by hand, so the locale has no say.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The search runs on the name, so the dot in "/dir.v2/readme" does not count, while "app.js.map"
  // yields ".map".
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  auto extension = name.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    if (same_ignoring_case(extension, suffix)) return type;
  }
  return "application/octet-stream";
}

}  // namespace zaq
