/*
 * Runs content_type_for over a table of paths and the types they should get. The first rows reach
 * each suffix in the lookup table at least once. The later ones cover upper case, backslashes, and
 * names whose extension is unlisted, empty or absent, which fall back to the generic type.
 */
#include "content_type/content_type.h"

#include <gtest/gtest.h>

namespace zaq {
namespace {

TEST(ContentType, FollowsTheExtension) {
  // A suffix added to the lookup table needs a row here to be covered. Double extensions come in
  // both outcomes: "zaqpop.zip.sig" takes the type of ".sig", and "archive.zip.part" is generic
  // because ".part" is not listed.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app-1a2b3c4d.js", "text/javascript; charset=utf-8"},
      {"/sw.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/app-1a2b3c4d.css", "text/css; charset=utf-8"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/seasons.json", "application/json"},
      {"/assets/app-1a2b3c4d.js.map", "application/json"},
      {"/fonts/OFL.txt", "text/plain; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/icon-192.png", "image/png"},
      {"/photo.jpg", "image/jpeg"},
      {"/art/map/tower.webp", "image/webp"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/fredoka-latin-600-normal-1a2b.woff", "font/woff"},
      {"/assets/fredoka-latin-600-normal-1a2b.woff2", "font/woff2"},
      {"/assets/rules.wasm", "application/wasm"},
      {"/updates/zaqpop/zaqpop-0.3.3-linux-x86_64-1a2b.zip", "application/zip"},
      {"/updates/zaqpop/zaqpop-setup.exe", "application/vnd.microsoft.portable-executable"},
      {"/updates/zaqpop/zaqpop.msi", "application/x-msi"},
      {"/updates/zaqpop/zaqpop.apk", "application/vnd.android.package-archive"},
      {"/updates/zaqpop/zaqpop.zip.sig", "text/plain; charset=utf-8"},
      {"/updates/zaqpop/zaqpop.zip.minisig", "text/plain; charset=utf-8"},
      // Case does not matter; only the last segment's last extension counts.
      {"/ART/T0.WEBP", "image/webp"},
      {"C:\\Games\\zaqpop\\site\\INDEX.HTML", "text/html; charset=utf-8"},
      {"/LICENSE", "application/octet-stream"},
      {"/notes.bin", "application/octet-stream"},
      {"/dir.v2/readme", "application/octet-stream"},
      {"/archive.zip.part", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // The path is printed on failure, since the loop shares one line for all rows.
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace zaq
