// The release commands as a publisher runs them, in-process: keygen, publish, list, with the
// files they leave in a data folder checked by the game's own verifier and by minisign.
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "base64/base64.h"
#include "minisign/verify.h"
#include "release/cli.h"
#include "support/release_service.h"
#include "trusted_comment/trusted_comment.h"

namespace zaqora::release {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace testing = zaq::testing;
using testing::read_file;
using testing::write_file;

// Each test gets its own temporary folder, with a store inside it for keys and published files.
// `run` calls the commands in-process with a fixed clock and a scripted passphrase, and the tests
// then read the files left behind.
class ReleaseCommands : public ::testing::Test {
 protected:
  // Runs `release <words>`; the passphrase edge answers `passphrase_` (or refuses when empty).
  int run(std::vector<std::string> words) {
    // Emptied before each command, so exact comparisons with `err_` do not pick up text from an
    // earlier one.
    out_.str("");
    err_.str("");
    // The views point into `words`, which is this function's own copy and lives until the command
    // returns.
    std::vector<std::string_view> args(words.begin(), words.end());
    CliEdges edges{&out_, &err_,
                   [this](const std::string&, bool) -> Result<std::string> {
                     // An empty `passphrase_` makes any request for one fail, so tests that use an
                     // unencrypted key need not set it.
                     if (passphrase_.empty()) return Error{"no passphrase"};
                     return passphrase_;
                   },
                   [] { return 1767268800LL; },
                   // minisign's cheaper limits; the format is the same (see keys_test).
                   zaq::KdfLimits{crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE,
                             crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE}};
    return run_release_command(args, edges);
  }
  // Returns the first line printed, which is the public key. For an encrypted key, set
  // `passphrase_` before the call, as that is what the key gets locked with.
  std::string keygen(bool encrypted) {
    EXPECT_EQ(run(store_.keygen_words("keys", encrypted)), 0) << err_.str();
    std::string text = out_.str();
    return text.substr(0, text.find('\n'));
  }
  int publish(const std::string& version, const std::string& platform, std::string_view bytes,
              std::vector<std::string> extra = {}) {
    // The file is named `.zip` for each platform and holds `bytes` as given; they need not form a
    // real archive.
    fs::path package = temp_.path() / ("zaqpop-" + version + ".zip");
    write_file(package, bytes);
    std::vector<std::string> words =
        store_.publish_words(version, platform, package, "https://127.0.0.1:8443/");
    words.insert(words.end(), extra.begin(), extra.end());
    return run(words);
  }
  fs::path keys() const { return store_.key_folder(); }
  fs::path data() const { return store_.data(); }
  fs::path manifest_file() const { return store_.manifest_file(); }
  json manifest() const { return store_.manifest(); }

  // Stays ahead of `store_`, which is built from its path.
  testing::TempDir temp_;
  testing::ReleaseStore store_{temp_.path()};
  std::ostringstream out_;
  std::ostringstream err_;
  std::string passphrase_;
};

// Follows one package from keygen to the store, then checks it twice: with the verifier the game
// uses and with the separate minisign program.
TEST_F(ReleaseCommands, PublishedPackagesVerifyInTheGameAndWithMinisign) {
  std::string public_text = keygen(false);
  ASSERT_EQ(public_text.size(), 152u);
  // The mask keeps just the read, write and execute bits. What must remain is read and write for
  // the owner, with nothing for the group or others.
  EXPECT_EQ(fs::status(keys() / "zaqora-release.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::string package = "PK\x03\x04 zaqpop 0.3.3 for linux";
  ASSERT_EQ(publish("0.3.3", "linux-x86_64", package, {"--notes", "Rounder bubbles"}), 0)
      << err_.str();

  json m = manifest();
  EXPECT_EQ(m["version"], "0.3.3");
  EXPECT_EQ(m["notes"], "Rounder bubbles");
  // No date was named, so this is the fixed clock in `run`: 1767268800 seconds is noon UTC on that
  // day.
  EXPECT_EQ(m["pub_date"], "2026-01-01T12:00:00Z");
  std::string url = m["platforms"]["linux-x86_64"]["url"];
  std::string signature = m["platforms"]["linux-x86_64"]["signature"];
  const std::string base = "https://127.0.0.1:8443/updates/zaqpop/zaqpop-0.3.3-linux-x86_64-";
  ASSERT_TRUE(url.starts_with(base) && url.ends_with(".zip")) << url;
  fs::path stored = store_.stored_package("linux-x86_64");
  // The package is stored unchanged, so checking `package` against the signature below also speaks
  // for the stored file.
  ASSERT_EQ(read_file(stored), package);

  // The game's check with the key keygen printed, version included.
  auto key = zaq::parse_public_key(public_text);
  ASSERT_TRUE(key.ok()) << key.error();
  auto refused = zaq::verify_package(package, signature, key.value());
  // An empty result means accepted; `refused` holds the reason otherwise.
  EXPECT_FALSE(refused) << refused->message;
  EXPECT_TRUE(zaq::check_signed_version(signature, "0.3.3").ok());
  // The version is part of what was signed, so the signature for 0.3.3 must not pass for 0.3.4.
  EXPECT_FALSE(zaq::check_signed_version(signature, "0.3.4").ok());

  // Debian's minisign, from the files as published.
  write_file(temp_.path() / "package.minisig", *zaq::decode_base64(signature));
  // The manifest carries the signature file as base64, while minisign wants the file itself, so
  // the decoded copy just written is passed with `-x`.
  testing::Run verified = testing::minisign(
      temp_.path(), "-V -p " + (keys() / "zaqora-release.pub").string() + " -m " + stored.string() +
                        " -x " + (temp_.path() / "package.minisig").string());
  EXPECT_EQ(verified.status, 0) << verified.output;
  // The trusted comment names game, version and platform, separated by tabs. minisign prints it
  // once the signature holds.
  EXPECT_NE(verified.output.find("game:zaqpop\tversion:0.3.3\tplatform:linux-x86_64"),
            std::string::npos)
      << verified.output;
}

TEST_F(ReleaseCommands, ASecondPlatformJoinsAndOlderOrRepeatedVersionsAreRefused) {
  keygen(false);
  ASSERT_EQ(publish("0.3.3", "linux-x86_64", "linux bytes"), 0) << err_.str();
  ASSERT_EQ(publish("0.3.3", "windows-x86_64", "windows bytes"), 0) << err_.str();
  json both = manifest();
  EXPECT_EQ(both["platforms"].size(), 2u);
  // Taken as raw text, so even a rewrite with the same content in another layout would be noticed.
  std::string before = read_file(manifest_file());

  struct Case {
    std::string version;
    std::string platform;
    std::string refusal;
  } cases[] = {
      {"0.3.2", "linux-x86_64",
       "not published: version 0.3.2 is older than the published 0.3.3; --force publishes it "
       "anyway\n"},
      {"0.3.3", "linux-x86_64",
       "not published: version 0.3.3 is already published for linux-x86_64; --force replaces "
       "it\n"},
      {"0.3.4-rc.1", "linux-x86_64",
       "not published: the version \"0.3.4-rc.1\" is not a release version of three numbers such "
       "as 0.3.3\n"},
      {"0.3.4", "../x",
       "not published: the platform \"../x\" is not a key such as linux-x86_64 "
       "or windows-x86_64, nor android\n"},
  };
  // The refusals cover an older version, a repeated one, a malformed version and a malformed
  // platform. None may touch the manifest, so the cases do not affect each other.
  for (const Case& c : cases) {
    EXPECT_EQ(publish(c.version, c.platform, "other bytes " + c.version), 1);
    EXPECT_EQ(err_.str(), c.refusal);
    EXPECT_EQ(read_file(manifest_file()), before);
  }
  // Nothing was stored for the refused ones: two packages and the manifest.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(data() / "updates/zaqpop"), fs::directory_iterator()),
      3);

  // Forcing an older version starts a fresh manifest instead of adding to the current one. The
  // Windows entry of 0.3.3 goes with it, which leaves one platform.
  ASSERT_EQ(publish("0.3.2", "linux-x86_64", "rollback", {"--force"}), 0) << err_.str();
  EXPECT_EQ(manifest()["version"], "0.3.2");
  EXPECT_EQ(manifest()["platforms"].size(), 1u);

  ASSERT_EQ(run({"list", "--data", data().string(), "--game", "zaqpop"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("zaqpop 0.3.2, published 2026-01-01T12:00:00Z\n  linux-x86_64  "
                            "https://127.0.0.1:8443/updates/zaqpop/zaqpop-0.3.2-linux-x86_64-"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(out_.str().find("missing"), std::string::npos) << out_.str();
}

TEST_F(ReleaseCommands, AnEncryptedKeyNeedsItsPassphrase) {
  // Set before keygen, which locks the secret key with it.
  passphrase_ = "a long publisher passphrase";
  keygen(true);
  EXPECT_NE(read_file(keys() / "zaqora-release.key").find("encrypted secret key"),
            std::string::npos);
  // A second keygen into the same folder must refuse and not overwrite the key; the last publish
  // of this test still needs the first one.
  EXPECT_EQ(run({"keygen", "--out", keys().string()}), 1);
  EXPECT_NE(err_.str().find("already exists"), std::string::npos) << err_.str();

  passphrase_ = "not it";
  EXPECT_EQ(publish("0.3.3", "linux-x86_64", "bytes"), 1);
  EXPECT_EQ(err_.str(), "wrong passphrase for the secret key\n");
  // The wrong passphrase stops the command before anything is stored, not even an empty folder.
  EXPECT_FALSE(fs::exists(data() / "updates"));

  passphrase_ = "a long publisher passphrase";
  // The same key file works once the right passphrase is given, so the failed attempt did it no
  // harm.
  EXPECT_EQ(publish("0.3.3", "linux-x86_64", "bytes"), 0) << err_.str();
}

// These commands fail before anything is published, so no key or store is prepared for them.
TEST_F(ReleaseCommands, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    std::string first_line;
  } cases[] = {
      {{"publish", "--data", "d"}, "--game is required"},
      {{"keygen", "--out"}, "--out needs a value"},
      {{"list", "--data", "d", "--game", "x", "--game", "y"}, "--game is given twice"},
      {{"sign"}, "unknown release command \"sign\""},
      {{"publish", "--data", "d", "--game", "zaqpop", "--version", "0.3.3", "--platform",
        "linux-x86_64", "--package", "p", "--secret-key", "/nonexistent/k"},
       "cannot read the secret key /nonexistent/k"},
  };
  for (const Case& c : cases) {
    // Any nonzero status will do here; the wording is what gets compared.
    EXPECT_NE(run(c.words), 0);
    // Just the first line is compared, so more text may follow it. Without a line break, `find`
    // gives `npos` and the whole text is taken.
    EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')), c.first_line);
  }
}

}  // namespace
}  // namespace zaqora::release
