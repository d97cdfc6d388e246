// Our keys and signatures against Debian's minisign, in both directions: minisign verifies what
// we sign and signs with the secret keys we write; we sign with keys minisign made.
#include <gtest/gtest.h>
#include <sodium.h>

#include "base64/base64.h"
#include "minisign/sign.h"
#include "minisign/verify.h"
#include "testing/testing.h"

namespace zaq {
namespace {

using testing::minisign;
using testing::read_file;
using testing::write_file;

constexpr std::string_view kComment =
    "timestamp:1767268800\tfile:zaqpop.zip\tgame:zaqpop\tversion:0.3.3\tplatform:linux-x86_64";

class MinisignCompatibility : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = temp_.path() / "zaqpop.zip";
    write_file(package_, "PK\x03\x04 a package of some bytes " + std::string(5000, 'z'));
  }
  std::string path(const char* name) const { return (temp_.path() / name).string(); }

  testing::TempDir temp_;
  std::filesystem::path package_;
};

TEST_F(MinisignCompatibility, MinisignVerifiesOurSignatureAndItsTrustedComment) {
  KeyPair keys = generate_key_pair();
  write_file(path("our.pub"), public_key_file(keys));
  EXPECT_EQ(public_key_text(keys).size(), 152u);
  write_file(path("zaqpop.zip.minisig"), sign_prehashed(keys, read_file(package_), kComment));

  testing::Run good =
      minisign(temp_.path(), "-V -p " + path("our.pub") + " -m " + package_.string());
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find(std::string(kComment)), std::string::npos) << good.output;

  // A changed package, or a changed trusted comment, is refused by minisign too.
  std::string signature = read_file(path("zaqpop.zip.minisig"));
  write_file(package_, read_file(package_) + "!");
  EXPECT_NE(minisign(temp_.path(), "-V -p " + path("our.pub") + " -m " + package_.string()).status,
            0);
  write_file(package_, read_file(package_).substr(0, read_file(package_).size() - 1));
  std::string forged = signature;
  forged.replace(forged.find("version:0.3.3"), 13, "version:0.3.4");
  write_file(path("zaqpop.zip.minisig"), forged);
  EXPECT_NE(minisign(temp_.path(), "-V -p " + path("our.pub") + " -m " + package_.string()).status,
            0);
}

// minisign signs with the secret-key files we write, plain and passphrase-encrypted, and what
// it signs verifies with the game's own check against our public key.
TEST_F(MinisignCompatibility, MinisignSignsWithOurSecretKeys) {
  struct Case {
    std::optional<std::string> passphrase;
  } cases[] = {{std::nullopt}, {"correct horse"}};
  for (const Case& c : cases) {
    KeyPair keys = generate_key_pair();
    // The cheap scrypt limits keep the test quick; minisign reads them from the file.
    Result<std::string> secret =
        secret_key_file(keys, c.passphrase,
                        {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE,
                         crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE});
    ASSERT_TRUE(secret.ok()) << secret.error();
    write_file(path("our.key"), *secret);
    std::filesystem::remove(path("zaqpop.zip.minisig"));
    testing::Run run =
        minisign(temp_.path(), "-S -s " + path("our.key") + " -m " + package_.string(),
                 c.passphrase.value_or("") + "\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string signature = encode_base64(read_file(path("zaqpop.zip.minisig")));
    auto key = parse_public_key(public_key_text(keys));
    ASSERT_TRUE(key.ok()) << key.error();
    auto refused = verify_package(read_file(package_), signature, key.value());
    EXPECT_FALSE(refused) << refused->message;

    // And we read the file back: the same key, or a clear word about the passphrase.
    Result<SecretKeyFile> file = parse_secret_key_file(*secret);
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->encrypted, c.passphrase.has_value());
    Result<KeyPair> opened = open_secret_key(*file, c.passphrase);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->secret_key, keys.secret_key);
    EXPECT_EQ(opened->key_id, keys.key_id);
    if (c.passphrase) {
      Result<KeyPair> wrong = open_secret_key(*file, std::string("wrong horse"));
      ASSERT_FALSE(wrong.ok());
      EXPECT_EQ(wrong.error(), "wrong passphrase for the secret key");
    }
  }
}

TEST_F(MinisignCompatibility, WeSignWithAKeyMinisignMade) {
  testing::Run made =
      minisign(temp_.path(), "-G -W -f -p " + path("debian.pub") + " -s " + path("debian.key"));
  ASSERT_EQ(made.status, 0) << made.output;
  Result<SecretKeyFile> file = parse_secret_key_file(read_file(path("debian.key")));
  ASSERT_TRUE(file.ok()) << file.error();
  Result<KeyPair> keys = open_secret_key(*file, std::nullopt);
  ASSERT_TRUE(keys.ok()) << keys.error();
  // The public key we derive is the file minisign wrote, byte for byte.
  EXPECT_EQ(public_key_file(*keys), read_file(path("debian.pub")));

  write_file(path("zaqpop.zip.minisig"), sign_prehashed(*keys, read_file(package_), kComment));
  testing::Run verified =
      minisign(temp_.path(), "-V -p " + path("debian.pub") + " -m " + package_.string());
  EXPECT_EQ(verified.status, 0) << verified.output;
}

TEST(PublicKeyFile, NamesTheKeyIdAsMinisignDoesWithoutLeadingZeros) {
  KeyPair keys = generate_key_pair();
  keys.key_id = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
  EXPECT_EQ(public_key_file(keys).substr(0, 54),
            "untrusted comment: minisign public key 123456789ABCDEF");
  EXPECT_EQ(public_key_file(keys)[54], '\n');
}

TEST(SecretKeyFile, DamagedFilesAreRefusedWithTheirReason) {
  KeyPair keys = generate_key_pair();
  std::string good = *secret_key_file(keys, std::nullopt, sensitive_kdf_limits());
  std::string line = good.substr(good.find('\n') + 1);
  std::string record = *decode_base64(line);
  std::string flipped = record;
  flipped[60] ^= 1;  // inside the secret key: the checksum no longer matches
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"no comment\n" + line, "not a minisign secret-key file: no comment line"},
      {"untrusted comment: x\nAAAA\n",
       "not a minisign secret-key file: the key line is not a 158-byte record"},
      {"untrusted comment: x\n" + encode_base64(flipped) + "\n",
       "the secret key is damaged: its checksum does not match"},
  };
  for (const Case& c : cases) {
    Result<SecretKeyFile> file = parse_secret_key_file(c.text);
    std::string error = file ? open_secret_key(*file, std::nullopt).error() : file.error();
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zaq
