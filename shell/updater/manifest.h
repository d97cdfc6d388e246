// The release manifest the update endpoint answers:
//   {"version": "0.3.3", "notes": "...", "pub_date": "2026-03-01T12:00:00Z",
//    "platforms": {"windows-x86_64": {"url": "https://...", "signature": "<base64>"}}}
// or the same `url` and `signature` at the top level for a manifest serving one platform.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "updater/result.h"
#include "version/version.h"

namespace zaqpop::updater {

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // the package, always an HTTPS address
  std::string signature;  // base64 of the package's minisign signature file
  nlohmann::json raw;     // the whole manifest as received
};

// A release newer than `running` for `platform_key` (such as "windows-x86_64"), nothing when
// the manifest offers no newer version, or a failure naming what is missing or malformed.
Result<std::optional<Release>> read_release_manifest(std::string_view body, const zaq::Version& running,
                                                     std::string_view platform_key);

}  // namespace zaqpop::updater
