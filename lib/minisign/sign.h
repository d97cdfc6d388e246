// Release-signing keys and signatures in minisign's file formats, so the publisher's keys and
// signatures work with the minisign tool as well as with the game's updater.
//
// Public-key file: an untrusted comment line, then base64 of "Ed" + 8-byte key id + 32-byte
// Ed25519 public key. Secret-key file: an untrusted comment line, then base64 of "Ed", the
// key-derivation tag ("Sc" for scrypt, two zero bytes when unencrypted), "B2", a 32-byte salt,
// the scrypt operation and memory limits (little-endian 64-bit), and 104 bytes of key id,
// Ed25519 secret key and a BLAKE2b-256 checksum, XORed with the scrypt output when encrypted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result/result.h"

namespace zaq {

struct KeyPair {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};  // libsodium's form: seed, then public key
};

// scrypt's cost for the secret key's passphrase; minisign's default is the "sensitive" pair.
struct KdfLimits {
  std::uint64_t opslimit;
  std::uint64_t memlimit;
};
KdfLimits sensitive_kdf_limits();

KeyPair generate_key_pair();

// The public-key file, and the one-line form the game is built with (base64 of that file).
std::string public_key_file(const KeyPair& keys);
std::string public_key_text(const KeyPair& keys);

// The secret-key file; encrypted with `passphrase` unless it is nothing.
Result<std::string> secret_key_file(const KeyPair& keys,
                                    const std::optional<std::string>& passphrase, KdfLimits limits);

struct SecretKeyFile {
  bool encrypted = false;
  std::string record;  // the decoded 158-byte record
};
Result<SecretKeyFile> parse_secret_key_file(std::string_view text);
// Decrypts (when encrypted) and checks the checksum: a wrong passphrase is reported as such.
Result<KeyPair> open_secret_key(const SecretKeyFile& file,
                                const std::optional<std::string>& passphrase);

// A minisign signature file for `bytes`, in the prehashed form (the signature covers the
// BLAKE2b-512 digest), with `trusted_comment` bound to it by the global signature.
std::string sign_prehashed(const KeyPair& keys, std::string_view bytes,
                           std::string_view trusted_comment);

}  // namespace zaq
