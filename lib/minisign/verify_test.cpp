// Our minisign verifier against signatures made by Debian's minisign tool.
#include <gtest/gtest.h>

#include "base64/base64.h"
#include "minisign/verify.h"
#include "testing/testing.h"

namespace zaq {
namespace {

using testing::Signing;

// The temporary directory and both key pairs are made once for the whole suite and shared through
// static pointers, while package_ is built anew for each test. Tests sign with the publisher's key
// unless they pass another one, and check against the publisher's public key.
class Verify : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new testing::TempDir();
    publisher_ = new testing::MinisignKey(testing::make_minisign_key(temp_->path(), "publisher"));
    other_ = new testing::MinisignKey(testing::make_minisign_key(temp_->path(), "other"));
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse of the order they were made, so the directory outlives the keys
    // created in it.
    delete other_;
    delete publisher_;
    delete temp_;
  }

  // EXPECT_TRUE does not stop the test, so after a failed parse value() throws
  // std::bad_variant_access and the test ends there.
  static PublicKey key() {
    Result<PublicKey> parsed = parse_public_key(publisher_->public_base64);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
    return parsed.value();
  }
  // A null `with` means the publisher's key; passing other_ gives a genuine signature from the
  // wrong signer.
  static std::string sign(std::string_view bytes, Signing signing = Signing::kPrehashed,
                          const testing::MinisignKey* with = nullptr) {
    return testing::sign(with ? *with : *publisher_, bytes, temp_->path(), signing);
  }

  static inline testing::TempDir* temp_ = nullptr;
  static inline testing::MinisignKey* publisher_ = nullptr;
  static inline testing::MinisignKey* other_ = nullptr;
  const std::string package_ = std::string(70000, 'z') + "the new version";
};

TEST_F(Verify, TheKeyReadsAsMinisignPrintsIt) {
  std::string file = testing::read_file(publisher_->public_file);
  // "untrusted comment: minisign public key <ID>", the id in hex without leading zeros.
  size_t at = file.find("public key ") + 11;
  // The 11 is the length of "public key ", so `at` stands on the first digit of the id and the
  // newline ends it.
  std::string printed_id = file.substr(at, file.find('\n') - at);
  std::string id = key_id_text(key().key_id);
  EXPECT_EQ(id.substr(id.find_first_not_of('0')), printed_id);
}

TEST_F(Verify, BothAlgorithmsVerify) {
  struct Case {
    Signing signing;
    SignatureAlgorithm algorithm;
  };
  // Each signing mode is tied to the algorithm the parser must report, so a record read as the
  // wrong kind fails even before verification.
  for (Case c : {Case{Signing::kPrehashed, SignatureAlgorithm::kPrehashed},
                 Case{Signing::kLegacy, SignatureAlgorithm::kPlain}}) {
    std::string signature = sign(package_, c.signing);
    // parse_signature_file wants the decoded text, whereas verify_package below takes the base64
    // form as it is.
    Result<SignatureFile> parsed = parse_signature_file(*decode_base64(signature));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->algorithm, c.algorithm);
    std::optional<VerifyFailure> failure = verify_package(package_, signature, key());
    EXPECT_FALSE(failure) << failure->message;
  }
}

TEST_F(Verify, APackageChangedAfterSigningIsRefused) {
  for (Signing signing : {Signing::kPrehashed, Signing::kLegacy}) {
    std::string signature = sign(package_, signing);
    std::string changed = package_;
    // Flips the lowest bit of one byte, turning 'z' into '{'. The length stays the same, so only
    // the content can give the change away.
    changed[1234] ^= 1;
    std::optional<VerifyFailure> failure = verify_package(changed, signature, key());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, SignatureFailure::kMismatch);
    EXPECT_EQ(failure->message,
              "signature refused: mismatch: the signature does not match the package");
    // A truncated or lengthened package is a different package too.
    EXPECT_TRUE(verify_package(package_.substr(1), signature, key()));
    EXPECT_TRUE(verify_package(package_ + "x", signature, key()));
  }
}

TEST_F(Verify, ASignatureFromAnotherKeySaysTheKeyDiffers) {
  // The package is unchanged and the signature is genuine, so kKeyDiffers here also shows that the
  // key id is compared before the signature itself.
  std::string signature = sign(package_, Signing::kPrehashed, other_);
  std::optional<VerifyFailure> failure = verify_package(package_, signature, key());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, SignatureFailure::kKeyDiffers);
  EXPECT_NE(failure->message.find("key differs"), std::string::npos) << failure->message;
}

TEST_F(Verify, ASignatureThatIsNotBase64SaysSo) {
  // Characters outside the alphabet, padding followed by more text, and a stray "=" after a
  // complete group of four.
  for (std::string text : {"not base64 at all!", "RWQ=extra",
                           "QUJD"
                           "=" /* bad padding */}) {
    std::optional<VerifyFailure> failure = verify_package(package_, text, key());
    ASSERT_TRUE(failure) << text;
    EXPECT_EQ(failure->kind, SignatureFailure::kNotBase64) << text;
    EXPECT_EQ(failure->message, "signature refused: not valid base64");
  }
}

// The global signature binds the trusted comment: editing the comment breaks it, while the
// package signature alone would still hold.
TEST_F(Verify, AnEditedTrustedCommentIsRefused) {
  std::string file = *decode_base64(sign(package_));
  // "untrusted comment: " contains the searched text too, so the search starts at the first
  // newline to skip line one.
  size_t at = file.find("trusted comment: ", file.find('\n'));
  ASSERT_NE(at, std::string::npos);
  // The 17 is the length of "trusted comment: ". Inserting after the prefix keeps the file well
  // formed, so the global signature is what has to refuse it.
  file.insert(at + 17, "edited ");
  std::optional<VerifyFailure> failure = verify_package(package_, encode_base64(file), key());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, SignatureFailure::kMismatch);
  EXPECT_NE(failure->message.find("trusted comment"), std::string::npos) << failure->message;
}

TEST_F(Verify, MalformedSignatureFilesAreMismatches) {
  std::string good = *decode_base64(sign(package_));
  std::string lines[4];
  {
    size_t start = 0;
    // `end` is the newline itself: it is left out of the line and stepped over for the next one.
    for (std::string& line : lines) {
      size_t end = good.find('\n', start);
      line = good.substr(start, end - start);
      start = end + 1;
    }
  }
  auto join = [](std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += part + "\n";
    return text;
  };
  std::string unknown_algorithm = *decode_base64(lines[1]);
  // The second byte belongs to the algorithm tag. Changing it keeps the record at 2 + 8 + 64 = 74
  // bytes, so the length check passes and the tag check is reached.
  unknown_algorithm[1] = 'X';
  // Past the two short files, each case spoils one line and keeps the other three valid, so the
  // expected words name the check that refused it.
  const std::pair<std::string, std::string> cases[] = {
      {"", "fewer than four lines"},
      {join({lines[0], lines[1], lines[2]}), "fewer than four lines"},
      {join({"comment", lines[1], lines[2], lines[3]}), "comment line"},
      {join({lines[0], "QUJD", lines[2], lines[3]}), "74-byte"},
      {join({lines[0], encode_base64(unknown_algorithm), lines[2], lines[3]}),
       "unknown signature algorithm"},
      {join({lines[0], lines[1], "comment: x", lines[3]}), "no trusted comment"},
      {join({lines[0], lines[1], lines[2], "QUJD"}), "64-byte"},
  };
  for (const auto& [file, detail] : cases) {
    std::optional<VerifyFailure> failure = verify_package(package_, encode_base64(file), key());
    ASSERT_TRUE(failure) << detail;
    // The outer encoding is valid in these cases, so even a bad inner line counts as kMismatch and
    // not kNotBase64.
    EXPECT_EQ(failure->kind, SignatureFailure::kMismatch) << detail;
    EXPECT_NE(failure->message.find(detail), std::string::npos) << failure->message;
  }
  // Windows line endings read the same.
  std::string crlf = join({lines[0] + "\r", lines[1] + "\r", lines[2] + "\r", lines[3] + "\r"});
  // The global signature was made over the comment without "\r", so this passes only if the "\r"
  // is removed before the check.
  EXPECT_FALSE(verify_package(package_, encode_base64(crlf), key()));
}

TEST_F(Verify, PublicKeysThatAreNotMinisignKeysAreRefused) {
  std::string file = testing::read_file(publisher_->public_file);
  // 56 characters are the base64 of 42 bytes: a 2-byte tag, the 8-byte id and the 32-byte key.
  std::string record_line = file.substr(file.find('\n') + 1, 56);
  std::string record = *decode_base64(record_line);
  std::string wrong_tag = record;
  wrong_tag[1] = 'D';
  // In order: not base64, no second line, a record that is too short, a wrong tag, and a valid
  // record whose first line is not a comment.
  for (const std::string& text :
       {std::string("not base64!"), encode_base64("just one line\n"),
        encode_base64("untrusted comment: x\nQUJD\n"),
        encode_base64("untrusted comment: x\n" + encode_base64(wrong_tag) + "\n"),
        encode_base64(record_line + "\n" + record_line + "\n")}) {
    Result<PublicKey> parsed = parse_public_key(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_TRUE(parsed.error().starts_with("the update key is not a minisign public key"));
  }
}

}  // namespace
}  // namespace zaq
