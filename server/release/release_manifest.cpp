/*
 * Works out what a manifest should say after a publication, from the current text and the new
 * details, without touching the disk. merge_manifest serves the manifest shared by several
 * platforms and android_manifest the one with a single bundle. Both accept a newer version and
 * refuse an older or unreadable state unless forced. They part on an equal version: the first can
 * add another platform, the second refuses.
 */
#include "release/release_manifest.h"

#include <algorithm>

#include "rfc3339/rfc3339.h"
#include "version/version.h"

namespace zaqora::release {
namespace {

using nlohmann::json;


// Accepts 1 to 40 characters, with `extra` naming the punctuation allowed. "chess-2" passes with
// "-" and "-chess" does not. The emptiness test comes first because front() needs a character.
bool is_name(std::string_view text, std::string_view extra) {
  return !text.empty() && text.size() <= 40 &&
         std::all_of(text.begin(), text.end(),
                     [extra](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              extra.find(c) != std::string_view::npos;
                     }) &&
         text.front() != '-' && text.front() != '_';
}

json entry(const Publication& p) {
  json e = {{"url", p.url}, {"signature", p.signature}};
  // The key is left out for an unsigned package, and describe_releases takes its absence as having
  // no signer.
  if (p.authenticode) e["authenticode"] = *p.authenticode;
  return e;
}

json fresh_manifest(const Publication& p) {
  json manifest = {{"version", p.version}};
  if (p.notes) manifest["notes"] = *p.notes;
  std::string date = p.pub_date ? *p.pub_date : p.now;
  if (!date.empty()) manifest["pub_date"] = date;
  // nlohmann reads the inner pair as a key and its value, giving an object with one platform. The
  // other platforms' entries belong to a different version, so they are not carried over.
  manifest["platforms"] = {{p.platform, entry(p)}};
  return manifest;
}

}  // namespace

Status check_release_version(std::string_view version) {
  // The updater's reading takes three plain numbers only, so pre-releases and build suffixes fail.
  if (!zaq::parse_version(version)) {
    return Error{"the version \"" + std::string(version) +
                 "\" is not a release version of three numbers such as 0.3.3"};
  }
  return okStatus();
}

Status check_game_id(std::string_view game) {
  if (is_name(game, "-")) return okStatus();
  return Error{"the game id \"" + std::string(game) + "\" is not lower-case letters and digits"};
}

Status check_platform_key(std::string_view platform) {
  if (platform == kAndroidPlatform) return okStatus();
  // The hyphen is required: "linux-x86_64" passes and "linux" does not. That is why android, which
  // has none, is let through above.
  if (is_name(platform, "-_") && platform.find('-') != std::string_view::npos) return okStatus();
  return Error{"the platform \"" + std::string(platform) +
               "\" is not a key such as linux-x86_64 or windows-x86_64, nor android"};
}

Result<json> merge_manifest(const std::optional<std::string>& current,
                            const Publication& publication) {
  if (Status version = check_release_version(publication.version); !version) {
    return Error{version.error()};
  }
  // Only a date given by the publisher is checked; `now` is used as the caller made it.
  if (publication.pub_date && !zaq::is_rfc3339_date_time(*publication.pub_date)) {
    return Error{"the date \"" + *publication.pub_date +
                 "\" is not an RFC 3339 date and time such as 2026-03-01T12:00:00Z"};
  }
  if (!current) return fresh_manifest(publication);

  json manifest = json::parse(*current, nullptr, /*allow_exceptions=*/false);
  std::optional<zaq::Version> published;
  if (manifest.is_object() && manifest.contains("version") && manifest["version"].is_string()) {
    published = zaq::parse_version(manifest["version"].get<std::string>());
  }
  // Replacing an unreadable manifest could lose other platforms' entries, so it takes an explicit
  // force.
  if (!published) {
    if (publication.force) return fresh_manifest(publication);
    return Error{
        "the current manifest cannot be read (not JSON or no version); --force "
        "replaces it"};
  }
  std::string published_text = manifest["version"].get<std::string>();
  // Dereferencing is sound because check_release_version has already parsed this same text.
  zaq::Version offered = *zaq::parse_version(publication.version);
  std::strong_ordering order = zaq::compare_versions(offered, *published);
  if (order > 0) return fresh_manifest(publication);
  if (order < 0) {
    // Forcing an older version starts a fresh manifest, so the entries of all other platforms go
    // with the newer one.
    if (publication.force) return fresh_manifest(publication);
    return Error{"version " + publication.version + " is older than the published " +
                 published_text + "; --force publishes it anyway"};
  }

  // The same version: add or replace this platform's entry, keep the others.
  json& platforms = manifest["platforms"];
  if (!platforms.is_object()) platforms = json::object();
  if (platforms.contains(publication.platform) && !publication.force) {
    return Error{"version " + publication.version + " is already published for " +
                 publication.platform + "; --force replaces it"};
  }
  platforms[publication.platform] = entry(publication);
  // Notes and date change only when given. Adding a second platform without a date keeps the first
  // one's pub_date and does not use `now`.
  if (publication.notes) manifest["notes"] = *publication.notes;
  if (publication.pub_date) manifest["pub_date"] = *publication.pub_date;
  return manifest;
}

Result<json> android_manifest(const std::optional<std::string>& current,
                              const AndroidPublication& publication) {
  if (Status version = check_release_version(publication.version); !version) {
    return Error{version.error()};
  }
  if (publication.pub_date && !zaq::is_rfc3339_date_time(*publication.pub_date)) {
    return Error{"the date \"" + *publication.pub_date +
                 "\" is not an RFC 3339 date and time such as 2026-03-01T12:00:00Z"};
  }
  json fresh = {{"version", publication.version},
                {"url", publication.url},
                {"sha256", publication.sha256},
                {"signature", publication.signature}};
  if (publication.notes) fresh["notes"] = *publication.notes;
  std::string date = publication.pub_date ? *publication.pub_date : publication.now;
  if (!date.empty()) fresh["pub_date"] = date;
  // Force returns before the current text is parsed, so it replaces even an unreadable manifest.
  // The version and date checks above still apply.
  if (!current || publication.force) return fresh;

  json manifest = json::parse(*current, nullptr, /*allow_exceptions=*/false);
  std::optional<zaq::Version> published;
  if (manifest.is_object() && manifest.contains("version") && manifest["version"].is_string()) {
    published = zaq::parse_version(manifest["version"].get<std::string>());
  }
  if (!published) {
    return Error{"the current Android manifest cannot be read (not JSON or no version); --force "
                 "replaces it"};
  }
  std::string published_text = manifest["version"].get<std::string>();
  std::strong_ordering order =
      zaq::compare_versions(*zaq::parse_version(publication.version), *published);
  if (order < 0) {
    return Error{"version " + publication.version + " is older than the published " +
                 published_text + "; --force publishes it anyway"};
  }
  // There is one bundle and no platform list to extend, so an equal version can only be a
  // replacement and needs force.
  if (order == 0) {
    return Error{"version " + publication.version +
                 " is already published for android; --force replaces it"};
  }
  return fresh;
}

}  // namespace zaqora::release
