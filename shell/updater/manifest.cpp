/*
 * Turns the text of a release manifest into a release to offer, an empty answer, or a failure that
 * names the faulty field. The checks run in a fixed order: the version, the optional texts, the
 * comparison with the running version, and last the package's address and signature. So a manifest
 * with nothing newer counts as no update even when its package entry is missing, while malformed
 * notes or a bad date still fail it.
 */
#include "updater/manifest.h"

#include "rfc3339/rfc3339.h"
#include "updater/url.h"
#include "version/version.h"

namespace zaqpop::updater {
namespace {

using nlohmann::json;

Failure manifest_failure(const std::string& what) { return {"the update manifest " + what}; }

// An optional text field; null counts as absent.
Result<std::optional<std::string>> optional_text(const json& object, const char* field) {
  auto it = object.find(field);
  // The iterator is compared with end() first, since it may not be dereferenced when the field is
  // absent.
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return manifest_failure("field \"" + std::string(field) + "\" is not text");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_text(const json& object, const char* field, const std::string& where) {
  Result<std::optional<std::string>> value = optional_text(object, field);
  if (!value) return value.failure();
  // Absence and null both end here; an empty string is text and passes as present.
  if (!value.value()) {
    return manifest_failure("has no \"" + std::string(field) + "\" field" + where);
  }
  return *value.value();
}

// The object holding `url` and `signature`: the platform's entry, or the manifest itself.
Result<const json*> package_fields(const json& manifest, std::string_view platform_key) {
  // The answer points into `manifest` or at it, so it is usable only while the caller's object
  // lives and stays unchanged.
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || platforms->is_null()) return &manifest;
  if (!platforms->is_object()) return manifest_failure("field \"platforms\" is not an object");
  auto entry = platforms->find(platform_key);
  if (entry == platforms->end()) {
    return Failure{"the platform \"" + std::string(platform_key) +
                   "\" was not found in the response's \"platforms\" object"};
  }
  if (!entry->is_object()) {
    return manifest_failure("entry \"" + std::string(platform_key) + "\" is not an object");
  }
  return &*entry;
}

}  // namespace

Result<std::optional<Release>> read_release_manifest(std::string_view body, const zaq::Version& running,
                                                     std::string_view platform_key) {
  // With exceptions off, bad JSON comes back as a discarded value, which must be tested before any
  // field is looked up.
  json manifest = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (manifest.is_discarded()) return manifest_failure("is not valid JSON");
  if (!manifest.is_object()) return manifest_failure("is not a JSON object");

  Result<std::string> version_text = required_text(manifest, "version", "");
  if (!version_text) return version_text.failure();
  // A pre-release is never offered to players: it is not an update for them.
  if (zaq::is_pre_release(version_text.value())) return std::optional<Release>();
  std::optional<zaq::Version> version = zaq::parse_version(version_text.value());
  if (!version) {
    return manifest_failure("version \"" + version_text.value() +
                            "\" is not three numeric parts such as 0.3.3");
  }
  Result<std::optional<std::string>> notes = optional_text(manifest, "notes");
  if (!notes) return notes.failure();
  Result<std::optional<std::string>> pub_date = optional_text(manifest, "pub_date");
  if (!pub_date) return pub_date.failure();
  if (pub_date.value() && !zaq::is_rfc3339_date_time(*pub_date.value())) {
    return manifest_failure("pub_date \"" + *pub_date.value() +
                            "\" is not an RFC 3339 date and time");
  }

  // No downgrades: an equal or lower version is simply not an update.
  if (!zaq::is_newer(*version, running)) return std::optional<Release>();

  Result<const json*> fields = package_fields(manifest, platform_key);
  if (!fields) return fields.failure();
  // Comparing addresses tells which object was chosen, so a message can end in `has no "url" field
  // for windows-x86_64` or leave the platform out.
  bool from_platforms = fields.value() != &manifest;
  std::string where = from_platforms ? " for " + std::string(platform_key) : "";
  Result<std::string> url = required_text(*fields.value(), "url", where);
  if (!url) return url.failure();
  Result<std::string> signature = required_text(*fields.value(), "signature", where);
  if (!signature) return signature.failure();
  if (!is_https_url(url.value())) {
    return manifest_failure("names a package address that is not HTTPS: " + url.value());
  }

  Release release;
  release.version = version_text.value();
  release.notes = std::move(notes.value());
  release.pub_date = std::move(pub_date.value());
  release.url = std::move(url.value());
  release.signature = std::move(signature.value());
  // Moved last: `fields` may point at this object, and the strings taken from it above are copies.
  release.raw = std::move(manifest);
  return std::optional<Release>(std::move(release));
}

}  // namespace zaqpop::updater
