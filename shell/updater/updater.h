// The self-updater: check the release manifest, download the package it names, verify its
// signature with the compiled-in key, and hand over to the installer. Every step answers a
// value or a message; nothing is written or started after a failure.
//
// Updates and downloads live under numeric handles until they are installed or released. The
// methods may be called from any thread; network work runs on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "updater/https_client.h"
#include "updater/install.h"
#include "updater/manifest.h"
#include "minisign/verify.h"
#include "updater/result.h"
#include "updater/settings.h"

namespace zaqpop::updater {

using Handle = std::uint32_t;

// What the page receives from a check that found a newer release.
struct UpdateRecord {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;  // the manifest's pub_date
  std::optional<std::string> body;  // the manifest's notes
  nlohmann::json raw_json;
  Handle rid = 0;

  // {"available": true, "currentVersion", "version", "date", "body", "rawJson", "rid"}
  nlohmann::json to_json() const;
};

class Updater {
 public:
  using InstallLayerFactory = std::function<Result<std::unique_ptr<InstallLayer>>()>;

  // The edges a test may replace.
  struct Edges {
    HttpsOptions https;
    TransferLimits manifest_limits = kManifestLimits;
    TransferLimits package_limits = kPackageLimits;
    // Made when an install starts; by default the platform's layer with the system starter.
    InstallLayerFactory install_layer;
    // Why this program cannot replace itself, or nothing when it can; by default the
    // platform's answer (on Linux: whether the executable's folder is writable).
    std::function<std::optional<std::string>()> replace_check;
    // Where the updater says why it stays quiet; by default the standard error stream.
    std::function<void(const std::string&)> log;
  };

  explicit Updater(UpdaterSettings settings);
  Updater(UpdaterSettings settings, Edges edges);

  // Nothing when no newer release is offered, and nothing when this program could not replace
  // itself (a package-managed install), which is logged once per run. `stop` ends the request
  // early.
  Result<std::optional<UpdateRecord>> check(std::stop_token stop = {});

  // Downloads and verifies the update's package; answers the handle of the verified bytes.
  Result<Handle> download(Handle update, const ProgressCallback& progress,
                          std::stop_token stop = {});

  // Installs verified bytes; on success `request_exit` has been called and the program should
  // end so the new version can take over.
  Status install(Handle download, const std::function<void()>& request_exit);

  // On success the update itself is released too.
  Status download_and_install(Handle update, const ProgressCallback& progress,
                              const std::function<void()>& request_exit,
                              std::stop_token stop = {});

  // Forgets an update or a download, dropping downloaded bytes; false when nothing was held.
  bool release(Handle handle);

  // How many updates and downloads are held.
  std::size_t held() const;

 private:
  struct Downloaded {
    std::string version;
    std::string bytes;  // verified
  };

  Handle keep(std::variant<Release, Downloaded> entry);
  // The steps themselves; the public methods log what they asked and how it ended.
  Result<std::optional<UpdateRecord>> check_manifest(std::stop_token stop);
  Result<Handle> download_verified(Handle update, const ProgressCallback& progress,
                                   std::stop_token stop);
  Status install_verified(Handle download, const std::function<void()>& request_exit);

  UpdaterSettings settings_;
  Edges edges_;
  Result<zaq::PublicKey> key_;
  mutable std::mutex mutex_;
  Handle next_handle_ = 1;
  bool told_cannot_replace_ = false;
  std::map<Handle, std::variant<Release, Downloaded>> held_;
};

}  // namespace zaqpop::updater
