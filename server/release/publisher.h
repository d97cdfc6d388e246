// The release store on disk, under the service's data folder:
//   <data>/updates/<game>/windows.json                       the desktop programs' manifest
//   <data>/updates/<game>/android.json                       the Android wrapper's manifest
//   <data>/updates/<game>/<game>-<version>-<platform>-<hash>.<ext>   packages, named by content
// Publishing copies the package in, signs it, and replaces the manifest atomically (written
// beside, synced, renamed), so the service never serves half a manifest. A refusal writes
// nothing.
//
// A Windows program (the installer) is also given an Authenticode signature when the publisher
// names a code-signing certificate, or keeps the one it was built with; either is checked before
// anything is published. The Android platform ("android") takes the web build's folder and
// publishes it as the live-update bundle.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "minisign/sign.h"
#include "release/authenticode.h"

namespace zaqora::release {

struct PublishRequest {
  std::filesystem::path data;
  std::string game;
  std::string version;
  std::string platform;
  std::filesystem::path package;  // for android: the web build's folder, or a bundle made before
  std::string base_url;  // HTTPS origin (and optional path) the service is reached at
  std::optional<std::string> notes;
  std::optional<std::string> date;
  bool force = false;
  long long now = 0;  // seconds since 1970, for the trusted comment and a default date
  // Signs a Windows program with Authenticode before it is published.
  std::optional<AuthenticodeKey> authenticode;
  // The authorities an Authenticode signature is checked against; the system's when none.
  std::optional<std::filesystem::path> authenticode_ca;
};

struct Published {
  std::filesystem::path manifest;
  std::filesystem::path package;
  std::string url;
  std::string trusted_comment;
  // For a Windows program: its Authenticode signer's subject, or nothing when it is unsigned.
  bool windows_program = false;
  std::optional<std::string> signer;
  std::string sha256;  // for the Android bundle
};

Result<Published> publish_release(const PublishRequest& request, const zaq::KeyPair& keys);

// What `release list` prints: the manifest's version, date and platforms, and each stored
// package with its size, marking packages the manifest names that are missing.
Result<std::string> describe_releases(const std::filesystem::path& data, const std::string& game);

std::filesystem::path manifest_path(const std::filesystem::path& data, const std::string& game);
std::filesystem::path android_manifest_path(const std::filesystem::path& data,
                                            const std::string& game);

// Writes `bytes` to `path` through a temporary file in the same folder: synced, renamed over
// the old file, and the folder synced.
Status replace_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                               unsigned mode = 0644);

}  // namespace zaqora::release
