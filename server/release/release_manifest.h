// The release manifest the service serves at /updates/<game>/windows.json, and the rules for
// adding a publication to it:
//   {"version": "0.3.3", "notes": "...", "pub_date": "2026-03-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64>"}}}
// A newer version starts a fresh manifest; the same version gains (or with force replaces) one
// platform's entry; an older version, or a platform already published for this version, is
// refused unless forced. Pure: the caller reads and writes the file.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zaqora::release {

struct Publication {
  std::string version;   // three numbers, checked by `check_release_version`
  std::string platform;  // such as "linux-x86_64"
  std::string url;
  std::string signature;  // base64 of the signature file
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, when the publisher named one
  std::string now;  // RFC 3339: the date of a fresh manifest when none was named
  bool force = false;
  // The subject of the package's Authenticode signer, for a signed Windows program; `release
  // list` shows it. The updater reads no more than `url` and `signature`.
  std::optional<std::string> authenticode;
};

// The Android wrapper's manifest, served at /updates/<game>/android.json:
//   {"version": "0.3.3", "url": "https://...zip", "sha256": "<hex>", "signature": "<base64>",
//    "pub_date": "...", "notes": "..."}
// The page reads `version`, `url` and `sha256`; `signature` is the bundle's minisign signature,
// made as for the other packages. One bundle at a time: a newer version replaces it, the same or
// an older one is refused unless forced.
constexpr std::string_view kAndroidPlatform = "android";

struct AndroidPublication {
  std::string version;
  std::string url;
  std::string sha256;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string now;
  bool force = false;
};

// Release versions are exactly three numbers without leading zeros: the updater offers no
// pre-release, so publishing one is refused here rather than silently never reaching anyone.
Status check_release_version(std::string_view version);

// Names that end up in paths and in the signature's trusted comment.
Status check_game_id(std::string_view game);
Status check_platform_key(std::string_view platform);

// The manifest after `publication`, from the current manifest's text (nothing when none).
Result<nlohmann::json> merge_manifest(const std::optional<std::string>& current,
                                      const Publication& publication);

// The Android manifest after `publication`, from the current one's text (nothing when none).
Result<nlohmann::json> android_manifest(const std::optional<std::string>& current,
                                        const AndroidPublication& publication);

}  // namespace zaqora::release
