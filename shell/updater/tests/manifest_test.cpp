// Reading the release manifest: pure functions, no network.
#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace zaqpop::updater {
namespace {

// Gives manifest texts to read_release_manifest, with the running version fixed at 0.3.2 and the
// platform at windows-x86_64. The tests go from which versions count as updates, through where a
// release's fields are taken from, to the exact message for each malformed manifest. No state is
// shared apart from the two constants, so each text stands alone.
const zaq::Version kRunning = *zaq::parse_version("0.3.2");
constexpr std::string_view kPlatform = "windows-x86_64";

// The answer has two layers: ok() tells whether the manifest could be read, and the optional
// inside whether it offers an update. An older version is thus a success with no release, not a
// failure.
Result<std::optional<Release>> read(std::string_view body) {
  return read_release_manifest(body, kRunning, kPlatform);
}

TEST(ReleaseManifest, OnlyANewerVersionIsAnUpdate) {
  // Parts compare as numbers: 0.3.10 is newer than 0.3.2 because 10 > 2, although as text it would
  // sort first.
  const std::pair<const char*, bool> cases[] = {
      {"0.3.2", false},  {"0.3.1", false}, {"0.2.9", false}, {"0.3.3", true},
      {"0.4.0", true},   {"0.3.10", true}, {"1.0.0", true},
      // A pre-release is never offered, however new.
      {"0.3.3-rc.1", false}, {"1.0.0-beta", false}, {"0.3.2-rc.1", false},
  };
  for (const auto& [version, newer] : cases) {
    // The address and signature are well formed in every case, so the version alone decides.
    std::string body = std::string(R"({"version":")") + version +
                       R"(","url":"https://u.example/p.exe","signature":"c2ln"})";
    Result<std::optional<Release>> release = read(body);
    ASSERT_TRUE(release.ok()) << version << ": " << release.error();
    EXPECT_EQ(release.value().has_value(), newer) << version;
  }
}

TEST(ReleaseManifest, ANewerReleaseCarriesItsFieldsFromThePlatformEntry) {
  // The top level and the Linux entry hold other addresses and signatures, so a value taken from
  // the wrong place would show.
  std::string body = R"({
    "version": "0.3.3", "notes": "Faster bubbles", "pub_date": "2026-03-01T12:00:00Z",
    "url": "https://top.example/ignored.exe", "signature": "dG9w",
    "platforms": {
      "linux-x86_64": {"url": "https://u.example/linux", "signature": "bGludXg="},
      "windows-x86_64": {"url": "https://u.example/zaqpop-setup.exe", "signature": "d2lu"}
    }})";
  Result<std::optional<Release>> release = read(body);
  ASSERT_TRUE(release.ok()) << release.error();
  ASSERT_TRUE(release.value());
  const Release& r = *release.value();
  EXPECT_EQ(r.version, "0.3.3");
  EXPECT_EQ(r.notes, "Faster bubbles");
  EXPECT_EQ(r.pub_date, "2026-03-01T12:00:00Z");
  EXPECT_EQ(r.url, "https://u.example/zaqpop-setup.exe");
  EXPECT_EQ(r.signature, "d2lu");
  // The raw field keeps the whole manifest, including the entries that were not chosen.
  EXPECT_EQ(r.raw, nlohmann::json::parse(body));
}

// A null counts as absent: null "platforms" leads to the top-level address and signature, and null
// "notes" gives no notes, just as the missing pub_date gives no date.
TEST(ReleaseManifest, TopLevelFieldsServeAManifestWithoutPlatforms) {
  Result<std::optional<Release>> release =
      read(R"({"version":"0.3.3","url":"https://u.example/p.zip","signature":"c2ln",
               "notes":null,"platforms":null})");
  ASSERT_TRUE(release.ok()) << release.error();
  ASSERT_TRUE(release.value());
  EXPECT_EQ(release.value()->url, "https://u.example/p.zip");
  EXPECT_FALSE(release.value()->notes);
  EXPECT_FALSE(release.value()->pub_date);
}

TEST(ReleaseManifest, FailuresNameWhatIsMissingOrMalformed) {
  // Messages about a platform entry end in "for windows-x86_64"; those about the top level do not.
  // The order of checks shows too: the case with a list as "notes" also lacks an address and
  // signature, yet "notes" is what gets reported. A build suffix such as "+build.7" is an error,
  // while a pre-release suffix is readable and merely not offered.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version":"0.3.3","platforms":{"linux-x86_64":{"url":"https://a/b","signature":"c"}}})",
       R"(the platform "windows-x86_64" was not found in the response's "platforms" object)"},
      {R"({"version":"0.3.3","platforms":{"windows-x86_64":{"signature":"c"}}})",
       R"(the update manifest has no "url" field for windows-x86_64)"},
      {R"({"version":"0.3.3","platforms":{"windows-x86_64":{"url":"https://a/b"}}})",
       R"(the update manifest has no "signature" field for windows-x86_64)"},
      {R"({"version":"0.3.3","signature":"c"})", R"(the update manifest has no "url" field)"},
      {R"({"version":"0.3.3","url":"https://a/b"})",
       R"(the update manifest has no "signature" field)"},
      {R"({"version":"0.3.3","url":"https://a/b","signature":7})",
       R"(the update manifest field "signature" is not text)"},
      {R"({"version":"0.3.3","platforms":[]})",
       R"(the update manifest field "platforms" is not an object)"},
      {R"({"version":"0.3.3","platforms":{"windows-x86_64":"https://a/b"}})",
       R"(the update manifest entry "windows-x86_64" is not an object)"},
      {R"({"version":"0.3.3","url":"http://a/b","signature":"c"})",
       "the update manifest names a package address that is not HTTPS: http://a/b"},
      {R"({"version":"0.3.3","pub_date":"yesterday","url":"https://a/b","signature":"c"})",
       R"(the update manifest pub_date "yesterday" is not an RFC 3339 date and time)"},
      // The date is part of the manifest's form, so it fails even when no update is offered.
      {R"({"version":"0.3.2","pub_date":"2026-02-30T00:00:00Z"})",
       R"(the update manifest pub_date "2026-02-30T00:00:00Z" is not an RFC 3339 date and time)"},
      {R"({"url":"https://a/b","signature":"c"})", R"(the update manifest has no "version" field)"},
      {R"({"version":"0.4"})",
       R"(the update manifest version "0.4" is not three numeric parts such as 0.3.3)"},
      {R"({"version":"0.3.3+build.7"})",
       R"(the update manifest version "0.3.3+build.7" is not three numeric parts such as 0.3.3)"},
      {R"({"version":"0.3.3","notes":["x"]})", R"(the update manifest field "notes" is not text)"},
      {R"(["0.3.3"])", "the update manifest is not a JSON object"},
      {"<html>busy</html>", "the update manifest is not valid JSON"},
      {"", "the update manifest is not valid JSON"},
  };
  for (const auto& [body, message] : cases) {
    Result<std::optional<Release>> release = read(body);
    // Stops at the first body that is accepted, since there would be no error to compare.
    ASSERT_FALSE(release.ok()) << body;
    // The whole message is compared, so any change to its wording has to be made here as well.
    EXPECT_EQ(release.error(), message);
  }
}

}  // namespace
}  // namespace zaqpop::updater
