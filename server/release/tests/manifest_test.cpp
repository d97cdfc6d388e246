// Adding a publication to the release manifest: what is kept, what is replaced, what is refused.
#include <gtest/gtest.h>

#include "release/release_manifest.h"

namespace zaqora::release {
namespace {

using nlohmann::json;

// The values follow the member order of `Publication`. No publication date is named, so a fresh
// manifest takes the date in `now`; `authenticode` is left out and stays empty.
Publication linux_033(bool force = false) {
  return {"0.3.3",
          "linux-x86_64",
          "https://s.example/updates/zaqpop/l",
          "c2ln-l",
          "Rounder",
          std::nullopt,
          "2026-03-01T12:00:00Z",
          force};
}

// Holds Windows alone, with notes and a date that differ from those of `linux_033`, so a merged
// result shows which side each value came from.
const json kPublished033 = {
    {"version", "0.3.3"},
    {"notes", "Old notes"},
    {"pub_date", "2026-02-01T00:00:00Z"},
    {"platforms",
     {{"windows-x86_64",
       {{"url", "https://s.example/updates/zaqpop/w"}, {"signature", "c2ln-w"}}}}}};

TEST(MergeManifest, ANewerVersionStartsAFreshManifest) {
  json fresh = {{"version", "0.3.3"},
                {"notes", "Rounder"},
                {"pub_date", "2026-03-01T12:00:00Z"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", "https://s.example/updates/zaqpop/l"}, {"signature", "c2ln-l"}}}}}};
  // Its Windows entry, notes and date must all be gone afterwards, since the version is older than
  // the one being published.
  json older = kPublished033;
  older["version"] = "0.3.2";
  // No manifest and an outdated one must lead to the same result.
  for (const std::optional<std::string>& current :
       {std::optional<std::string>(), std::optional<std::string>(older.dump())}) {
    Result<json> merged = merge_manifest(current, linux_033());
    ASSERT_TRUE(merged.ok()) << merged.error();
    EXPECT_EQ(*merged, fresh) << current.value_or("none");
  }
}

TEST(MergeManifest, TheSameVersionGainsAPlatformAndKeepsTheOthers) {
  Publication p = linux_033();
  // With neither notes nor a date named, the manifest keeps its own; `now` must not replace the
  // date.
  p.notes.reset();
  Result<json> merged = merge_manifest(kPublished033.dump(), p);
  ASSERT_TRUE(merged.ok()) << merged.error();
  json expected = kPublished033;
  expected["platforms"]["linux-x86_64"] = {{"url", p.url}, {"signature", p.signature}};
  // Comparing the whole document also catches a lost Windows entry or an added field.
  EXPECT_EQ(*merged, expected);
}

TEST(MergeManifest, RefusalsAndWhatForceDoes) {
  json linux_published = kPublished033;
  linux_published["platforms"]["linux-x86_64"] = {{"url", "u"}, {"signature", "s"}};
  json newer = kPublished033;
  newer["version"] = "0.4.0";
  struct Case {
    std::optional<std::string> current;
    Publication publication;
    std::string refusal;  // without --force
  } cases[] = {
      {newer.dump(), linux_033(),
       "version 0.3.3 is older than the published 0.4.0; --force publishes it anyway"},
      {linux_published.dump(), linux_033(),
       "version 0.3.3 is already published for linux-x86_64; --force replaces it"},
      {"{not json", linux_033(),
       "the current manifest cannot be read (not JSON or no version); --force replaces it"},
  };
  // Each case runs twice, first refused with its exact reason, then accepted with force. That
  // includes text that is not JSON, which force simply replaces.
  for (const Case& c : cases) {
    Result<json> refused = merge_manifest(c.current, c.publication);
    ASSERT_FALSE(refused.ok()) << *c.current;
    EXPECT_EQ(refused.error(), c.refusal);
    Publication forced = c.publication;
    forced.force = true;
    Result<json> merged = merge_manifest(c.current, forced);
    ASSERT_TRUE(merged.ok()) << merged.error();
    // Force can also take the version down, from 0.4.0 to 0.3.3.
    EXPECT_EQ((*merged)["version"], "0.3.3");
    EXPECT_EQ((*merged)["platforms"]["linux-x86_64"]["signature"], "c2ln-l");
  }
}

TEST(MergeManifest, BadInputIsRefusedWhateverTheForce) {
  struct Case {
    std::string version;
    std::optional<std::string> date;
  } cases[] = {{"0.3.3-rc.1", std::nullopt}, {"0.4", std::nullopt},
               {"0.3.3+7", std::nullopt},    {"00.3.3", std::nullopt},
               {"0.3.3", "yesterday"},       {"0.3.3", "2026-02-30T00:00:00Z"}};
  for (const Case& c : cases) {
    // Force is on and there is no current manifest, so a refusal can come only from the version or
    // the date. "2026-02-30T00:00:00Z" has the right form but names a day that does not exist.
    Publication p = linux_033(/*force=*/true);
    p.version = c.version;
    p.pub_date = c.date;
    EXPECT_FALSE(merge_manifest(std::nullopt, p).ok()) << c.version << " " << c.date.value_or("");
  }
  for (const char* game : {"zaqpop", "zaq-pop2"}) EXPECT_TRUE(check_game_id(game).ok()) << game;
  for (const char* game : {"", "../etc", "Zaqpop", "zaq/pop", "-x"}) {
    EXPECT_FALSE(check_game_id(game).ok()) << game;
  }
  for (const char* key : {"linux-x86_64", "windows-x86_64"})
    EXPECT_TRUE(check_platform_key(key).ok());
  // A lone word, a slash, a tab and a path upwards. The signature's trusted comment separates its
  // fields with tabs, so a tab in a key would blur them.
  for (const char* key : {"linux", "linux/x86", "win\tx", "../a-b"}) {
    EXPECT_FALSE(check_platform_key(key).ok()) << key;
  }
}

}  // namespace
}  // namespace zaqora::release
