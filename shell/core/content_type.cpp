/*
 * Finds a content type by scanning a small table for the path's extension, ignoring ASCII case.
 * The returned views point at string literals, so they stay valid after the path is gone.
 */
#include "core/content_type.h"

#include <array>
#include <utility>

namespace zaqpop {

namespace {

// Extensions must be written in lower case with their dot, because only the path's letters are
// folded before comparing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  // Dropping the folders first keeps their dots from counting: "/v1.2/readme" gives "readme",
  // which has no extension.
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  auto ext = name.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    // Equal lengths keep suffix[i] in range and stop ".woff" from matching ".woff2".
    if (ext.size() != suffix.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ext.size(); ++i) {
      char c = ext[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != suffix[i]) {
        same = false;
        break;
      }
    }
    if (same) return type;
  }
  return "application/octet-stream";
}

}  // namespace zaqpop
