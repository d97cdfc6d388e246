// Verifying minisign signatures: the public key the program carries, the signature file the
// release manifest carries (base64 of the whole file), and the check of a package against them.
//
// A signature file is four lines: an untrusted comment, the signature record (algorithm, key
// id, 64-byte Ed25519 signature), the trusted comment, and the global signature, which covers
// the signature together with the trusted comment so the comment cannot be swapped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result/result.h"

namespace zaq {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
  kPlain,      // "Ed": the signature covers the package bytes
  kPrehashed,  // "ED": the signature covers the BLAKE2b-512 digest of the package
};

struct SignatureFile {
  SignatureAlgorithm algorithm = SignatureAlgorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// The three ways a signature can be refused; each message says which one it was.
enum class SignatureFailure { kNotBase64, kKeyDiffers, kMismatch };

struct VerifyFailure {
  SignatureFailure kind;
  std::string message;
};

// The key in the form the program carries it: base64 of a whole minisign public-key file.
Result<PublicKey> parse_public_key(std::string_view base64_key_file);

// The steps of a verification, in the order `verify_package` takes them.
Result<std::string> decode_signature_text(std::string_view base64_signature);
Result<SignatureFile> parse_signature_file(std::string_view file_text);
Status check_key_id(const SignatureFile& signature, const PublicKey& key);
Status check_package_signature(const SignatureFile& signature, const PublicKey& key,
                               std::string_view package);
Status check_trusted_comment(const SignatureFile& signature, const PublicKey& key);

// Answers nothing on success, or which of the three failures it was.
std::optional<VerifyFailure> verify_package(std::string_view package,
                                            std::string_view base64_signature,
                                            const PublicKey& key);

std::string key_id_text(const KeyId& id);

}  // namespace zaq
