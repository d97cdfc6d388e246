/*
 * Takes a self-update from the manifest request through the verified download to the started
 * installer. A check and a download each leave their result in one map guarded by a mutex and
 * answer a handle, which the next step looks up; a download therefore needs a check's handle, and
 * an install needs a download's. The map is locked only while it is read or changed, so network
 * transfers, verification and installing do not block other callers. Package bytes enter the map
 * only after their signature and signed version have passed.
 */
#include "updater/updater.h"

#include <iostream>

#include "core/step_log.h"
#include "trusted_comment/trusted_comment.h"
#include "updater/url.h"
#include "version/version.h"

namespace zaqpop::updater {

nlohmann::json UpdateRecord::to_json() const {
  // The date and body keys are left out altogether when the manifest had none, rather than being
  // written as null.
  nlohmann::json record = {
      {"available", true},  {"currentVersion", current_version},
      {"version", version}, {"rawJson", raw_json},
      {"rid", rid},
  };
  if (date) record["date"] = *date;
  if (body) record["body"] = *body;
  return record;
}

Updater::Updater(UpdaterSettings settings) : Updater(std::move(settings), Edges()) {}

// The key is parsed once here, but a key that does not parse does not stop construction: key_
// keeps the failure and download_verified answers it. Edges left empty get their defaults, so the
// other methods call them without testing for null.
Updater::Updater(UpdaterSettings settings, Edges edges)
    : settings_(std::move(settings)),
      edges_(std::move(edges)),
      key_(zaq::parse_public_key(settings_.public_key)) {
  if (!edges_.install_layer) {
    InstallMode mode = settings_.install_mode;
    // Captures a copy of the mode rather than this object, and makes a new layer for each install.
    edges_.install_layer = [mode] {
      return make_platform_install_layer(mode, make_system_process_starter());
    };
  }
  if (!edges_.replace_check) edges_.replace_check = why_program_cannot_replace_itself;
  if (!edges_.log) edges_.log = [](const std::string& line) { std::cerr << line << "\n"; };
}

// Updates and downloads draw from one sequence starting at 1, so a first check may answer 1 and
// its download 2. Releasing a handle does not make its number available again. Takes the lock
// itself, so callers must not hold it.
Handle Updater::keep(std::variant<Release, Downloaded> entry) {
  std::lock_guard lock(mutex_);
  Handle handle = next_handle_++;
  held_.emplace(handle, std::move(entry));
  return handle;
}

bool Updater::release(Handle handle) {
  // Declared outside the locked block so that its destructor, which may free a whole package, runs
  // after the mutex is unlocked.
  std::variant<Release, Downloaded> dropped;
  {
    std::lock_guard lock(mutex_);
    auto it = held_.find(handle);
    if (it == held_.end()) return false;
    dropped = std::move(it->second);  // freed outside the lock
    held_.erase(it);
  }
  return true;
}

std::size_t Updater::held() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

Result<std::optional<UpdateRecord>> Updater::check(std::stop_token stop) {
  log_step("update: check asked");
  Result<std::optional<UpdateRecord>> answer = check_manifest(stop);
  // There are three outcomes: a failure, a success holding no record, and a success holding one.
  // The outer result must be tested before the optional inside it.
  if (!answer) {
    log_step("update: check failed: " + answer.error());
  } else if (!answer.value()) {
    log_step("update: check answered: nothing newer");
  } else {
    log_step("update: check answered: " + answer.value()->version + " offered");
  }
  return answer;
}

Result<std::optional<UpdateRecord>> Updater::check_manifest(std::stop_token stop) {
  // Asked before any request goes out, so a copy that cannot replace itself makes no network
  // traffic.
  if (std::optional<std::string> reason = edges_.replace_check()) {
    // The lock guards the flag, so threads checking at once log the reason a single time. The log
    // function runs under this lock and must not call back into the updater.
    std::lock_guard lock(mutex_);
    if (!told_cannot_replace_) {
      told_cannot_replace_ = true;
      edges_.log("zaqpop: updates are left to whoever installed this copy: " + *reason);
    }
    // An empty success, not a failure: the caller sees the same answer as when nothing newer is
    // offered.
    return std::optional<UpdateRecord>();
  }
  if (!is_https_url(settings_.endpoint)) {
    return Failure{"refused: the update endpoint " + settings_.endpoint + " is not HTTPS"};
  }
  std::optional<zaq::Version> running = zaq::parse_version(settings_.current_version);
  if (!running) {
    return Failure{"the running version \"" + settings_.current_version +
                   "\" is not three numeric parts"};
  }
  Result<HttpsResponse> response =
      https_get(settings_.endpoint, edges_.https, edges_.manifest_limits, {}, stop);
  if (!response) return Failure{"the update check failed: " + response.error()};
  // A response that arrived can still carry an error status such as 404, whose body must not be
  // read as a manifest.
  if (!is_success_status(response->status)) {
    return Failure{"the update check failed: " + settings_.endpoint + " answered status " +
                   std::to_string(response->status)};
  }
  Result<std::optional<Release>> release =
      read_release_manifest(response->body, *running, settings_.platform_key);
  if (!release) return release.failure();
  if (!release.value()) return std::optional<UpdateRecord>();

  UpdateRecord record;
  record.current_version = settings_.current_version;
  record.version = release.value()->version;
  record.date = release.value()->pub_date;
  record.body = release.value()->notes;
  record.raw_json = release.value()->raw;
  // Comes last because it moves the release away; the fields above are copied from it first.
  record.rid = keep(std::move(*release.value()));
  return std::optional<UpdateRecord>(std::move(record));
}

Result<Handle> Updater::download(Handle update, const ProgressCallback& progress,
                                 std::stop_token stop) {
  log_step("update: download asked");
  Result<Handle> downloaded = download_verified(update, progress, stop);
  if (!downloaded) log_step("update: download failed: " + downloaded.error());
  return downloaded;
}

Result<Handle> Updater::download_verified(Handle update, const ProgressCallback& progress,
                                          std::stop_token stop) {
  Release release;
  {
    std::lock_guard lock(mutex_);
    auto it = held_.find(update);
    // A handle of the wrong kind is refused like an unknown one, so a download's handle cannot be
    // downloaded again.
    if (it == held_.end() || !std::holds_alternative<Release>(it->second)) {
      return Failure{"no update is held under handle " + std::to_string(update)};
    }
    // Copied so the transfer runs without the lock. The update stays held for another attempt, and
    // releasing it meanwhile does not disturb this download.
    release = std::get<Release>(it->second);
  }
  Result<HttpsResponse> response =
      https_get(release.url, edges_.https, edges_.package_limits, progress, stop);
  if (!response) return Failure{"the download failed: " + response.error()};
  if (!is_success_status(response->status)) {
    return Failure{"the download failed: " + release.url + " answered status " +
                   std::to_string(response->status)};
  }
  // Reports the transfer only; the bytes have not been verified yet and can still be refused
  // below.
  log_step("update: download done: " + std::to_string(response->body.size()) + " bytes");
  if (!key_) return key_.failure();
  if (std::optional<zaq::VerifyFailure> refused =
          zaq::verify_package(response->body, release.signature, key_.value())) {
    return Failure{refused->message};
  }
  // A good signature shows that the key signed these bytes, not which release they are. This ties
  // them to the version the manifest offered, and runs once the signature has been accepted.
  if (Status named = zaq::check_signed_version(release.signature, release.version); !named) {
    return named.failure();
  }
  log_step("update: signature verified for version " + release.version);
  // The verified bytes get a handle of their own, beside the update's.
  return keep(Downloaded{release.version, std::move(response->body)});
}

Status Updater::install(Handle download, const std::function<void()>& request_exit) {
  log_step("update: install asked");
  Status installed = install_verified(download, request_exit);
  if (!installed) log_step("update: install failed: " + installed.error());
  return installed;
}

Status Updater::install_verified(Handle download, const std::function<void()>& request_exit) {
  // Tested before the entry is taken, so this failure leaves the download held.
  if (!request_exit) return Failure{"no way to end the program after the install"};
  Downloaded downloaded;
  {
    std::lock_guard lock(mutex_);
    auto it = held_.find(download);
    if (it == held_.end() || !std::holds_alternative<Downloaded>(it->second)) {
      return Failure{"nothing to install: handle " + std::to_string(download) +
                     " holds no downloaded update"};
    }
    // Taking the entry out under the lock means two installs of one handle cannot both proceed. It
    // also means that any failure from here on uses up the download, and a retry has to download
    // again.
    downloaded = std::move(std::get<Downloaded>(it->second));
    held_.erase(it);
  }
  // Made before unpacking because the layer decides which archive entry is the installer. It lives
  // until the function returns, which keeps the reference below valid.
  Result<std::unique_ptr<InstallLayer>> layer = edges_.install_layer();
  if (!layer) return Failure{"the install failed: " + layer.error()};
  InstallLayer& installer_layer = *layer.value();
  Result<Installer> installer =
      unpack_installer(std::move(downloaded.bytes), [&installer_layer](std::string_view name) {
        return installer_layer.is_installer_entry(name);
      });
  if (!installer) return Failure{"the install failed: " + installer.error()};
  Status installed = installer_layer.install(installer.value(), downloaded.version);
  if (!installed) return Failure{"the install failed: " + installed.error()};
  log_step("update: installer started for version " + downloaded.version);
  // Reached only after the layer reports success, so a failed install leaves the program running.
  request_exit();
  log_step("update: exit asked for once the page has its answer");
  return success();
}

Status Updater::download_and_install(Handle update, const ProgressCallback& progress,
                                     const std::function<void()>& request_exit,
                                     std::stop_token stop) {
  // Checked here as well as in install_verified, so that a missing callback fails before a package
  // is downloaded for nothing.
  if (!request_exit) return Failure{"no way to end the program after the install"};
  Result<Handle> downloaded = download(update, progress, stop);
  if (!downloaded) return downloaded.failure();
  Status installed = install(downloaded.value(), request_exit);
  // After a failure the update stays held, so the caller can try again with the same handle.
  if (installed) release(update);
  return installed;
}

}  // namespace zaqpop::updater
