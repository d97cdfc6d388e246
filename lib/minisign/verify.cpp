/*
 * Checks a package against a minisign signature and a public key. verify_package runs the stages
 * in order: decode the base64 wrapper, parse the lines into a SignatureFile, compare key ids,
 * verify the package signature, then the signature over the trusted comment. The first stage that
 * fails decides the result. The parsers check layout and sizes without any cryptography, so a
 * parsed trusted comment proves nothing until check_trusted_comment has passed.
 */
#include "minisign/verify.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "base64/base64.h"
#include "sodium/sodium_init.h"

namespace zaq {
namespace {

// No trailing space here, unlike kTrustedPrefix, whose length is also used to cut out the comment
// itself.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

constexpr std::string_view kNotBase64 = "signature refused: not valid base64";
constexpr std::string_view kKeyDiffers = "signature refused: key differs";
constexpr std::string_view kMismatch = "signature refused: mismatch";

// Splits at "\n", dropping a "\r" before it, so files written on Windows read the same.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the input text, which has to outlive them. A final line break adds no
  // empty line: "a\nb\n" gives two lines, and an empty text gives none.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  // Reads N bytes unconditionally, so callers check the record's size first.
  std::memcpy(to.data(), from.data(), N);
}

Failure mismatch(std::string_view detail) {
  return {std::string(kMismatch) + ": " + std::string(detail)};
}

Failure bad_key(std::string_view detail) {
  return {"the update key is not a minisign public key: " + std::string(detail)};
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign shows the id as a little-endian number, so the last byte comes first.
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Leading zeros stay, giving 16 characters: the bytes EF CD AB 89 67 45 23 01 read
  // "0123456789ABCDEF".
  std::string text;
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    text += kHex[*it >> 4];
    text += kHex[*it & 0xF];
  }
  return text;
}

Result<PublicKey> parse_public_key(std::string_view base64_key_file) {
  // The key is wrapped twice: this decode gives the key file's text, and the one below turns its
  // second line into the record.
  std::optional<std::string> file = decode_base64(base64_key_file);
  if (!file) return bad_key("not valid base64");
  std::vector<std::string_view> lines = split_lines(*file);
  if (lines.size() < 2) return bad_key("fewer than two lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) return bad_key("no comment line");
  std::optional<std::string> record = decode_base64(lines[1]);
  if (!record || record->size() != 42) return bad_key("the key line is not a 42-byte record");
  if (record->substr(0, 2) != "Ed") return bad_key("not an Ed25519 key");
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*record).substr(2, 8));
  copy_bytes(key.key, std::string_view(*record).substr(10, 32));
  return key;
}

Result<std::string> decode_signature_text(std::string_view base64_signature) {
  std::optional<std::string> text = decode_base64(base64_signature);
  if (!text) return Failure{std::string(kNotBase64)};
  return *std::move(text);
}

Result<SignatureFile> parse_signature_file(std::string_view file_text) {
  // The order is untrusted comment, signature record, trusted comment, global signature; further
  // lines are ignored.
  std::vector<std::string_view> lines = split_lines(file_text);
  if (lines.size() < 4) return mismatch("the signature file has fewer than four lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) {
    return mismatch("the signature file does not start with its comment line");
  }
  std::optional<std::string> record = decode_base64(lines[1]);
  // The tag, 8 bytes of key id and 64 of signature make 74; this check keeps the copies below
  // within the record.
  if (!record || record->size() != 74) {
    return mismatch("the signature line is not a 74-byte record");
  }
  SignatureFile signature;
  std::string_view tag = std::string_view(*record).substr(0, 2);
  // The two tags differ in case alone, and decide whether check_package_signature hands libsodium
  // the whole package or its digest.
  if (tag == "Ed") {
    signature.algorithm = SignatureAlgorithm::kPlain;
  } else if (tag == "ED") {
    signature.algorithm = SignatureAlgorithm::kPrehashed;
  } else {
    return mismatch("unknown signature algorithm");
  }
  copy_bytes(signature.key_id, std::string_view(*record).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*record).substr(10, 64));
  if (!lines[2].starts_with(kTrustedPrefix)) {
    return mismatch("the signature file has no trusted comment");
  }
  // Kept exactly as it stands after the prefix, without the line ending, because
  // check_trusted_comment verifies these very bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::optional<std::string> global = decode_base64(lines[3]);
  if (!global || global->size() != 64) {
    return mismatch("the global signature is not a 64-byte record");
  }
  copy_bytes(signature.global_signature, *global);
  return signature;
}

Status check_key_id(const SignatureFile& signature, const PublicKey& key) {
  // The ids are plain data in the file, so a match proves nothing by itself; the comparison lets a
  // wrong key be reported apart from a changed package.
  if (signature.key_id == key.key_id) return success();
  return Failure{std::string(kKeyDiffers) + ": signed with key " + key_id_text(signature.key_id) +
                 ", the update key is " + key_id_text(key.key_id)};
}

Status check_package_signature(const SignatureFile& signature, const PublicKey& key,
                               std::string_view package) {
  ensure_sodium();
  const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
  int rc;
  if (signature.algorithm == SignatureAlgorithm::kPrehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    static_assert(crypto_generichash_BYTES_MAX == 64, "minisign prehashes with BLAKE2b-512");
    // The same unkeyed 64-byte digest that sign_prehashed signs; another length would give a
    // different hash, and its signatures would stop matching.
    crypto_generichash(digest.data(), digest.size(), bytes, package.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                     key.key.data());
  } else {
    rc = crypto_sign_verify_detached(signature.signature.data(), bytes, package.size(),
                                     key.key.data());
  }
  if (rc == 0) return success();
  return mismatch("the signature does not match the package");
}

Status check_trusted_comment(const SignatureFile& signature, const PublicKey& key) {
  ensure_sodium();
  // Rebuilds the signed bytes in the order sign_prehashed used: signature first, then comment.
  // Changing "version:0.3.3" to "version:0.3.4" in the comment fails here even though the package
  // signature still matches.
  std::string signed_text(signature.signature.begin(), signature.signature.end());
  signed_text += signature.trusted_comment;
  int rc = crypto_sign_verify_detached(signature.global_signature.data(),
                                       reinterpret_cast<const unsigned char*>(signed_text.data()),
                                       signed_text.size(), key.key.data());
  if (rc == 0) return success();
  return mismatch("the trusted comment's signature does not match");
}

std::optional<VerifyFailure> verify_package(std::string_view package,
                                            std::string_view base64_signature,
                                            const PublicKey& key) {
  Result<std::string> text = decode_signature_text(base64_signature);
  if (!text) return VerifyFailure{SignatureFailure::kNotBase64, text.error()};
  Result<SignatureFile> signature = parse_signature_file(text.value());
  if (!signature) return VerifyFailure{SignatureFailure::kMismatch, signature.error()};
  if (Status id = check_key_id(signature.value(), key); !id) {
    return VerifyFailure{SignatureFailure::kKeyDiffers, id.error()};
  }
  if (Status body = check_package_signature(signature.value(), key, package); !body) {
    return VerifyFailure{SignatureFailure::kMismatch, body.error()};
  }
  if (Status comment = check_trusted_comment(signature.value(), key); !comment) {
    return VerifyFailure{SignatureFailure::kMismatch, comment.error()};
  }
  // No value means accepted, so a caller testing the result as a condition sees true on refusal.
  return std::nullopt;
}

}  // namespace zaq
