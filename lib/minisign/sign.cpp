/*
 * Creates Ed25519 key pairs, writes them as minisign public and secret key files, reads secret
 * keys back and signs packages. A stored secret key is read in two steps: parse_secret_key_file
 * checks the layout and keeps the raw record, then open_secret_key decrypts it and checks the
 * checksum, so a caller can learn whether a passphrase is needed before asking for one. Encryption
 * and decryption share one XOR routine. sign_prehashed makes two signatures, the second over the
 * first plus the trusted comment.
 */
#include "minisign/sign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "base64/base64.h"
#include "minisign/verify.h"
#include "sodium/sodium_init.h"

namespace zaq {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
// 2 bytes of "Ed", 2 of key-derivation tag, 2 of "B2", 32 of salt, 8 and 8 of limits and 104 of
// key material make 158.
constexpr std::size_t kSecretRecordSize = 158;
constexpr std::size_t kKeynumSize = 104;  // key id, secret key, checksum
// Each offset is the end of the field before it: 6 + 32 = 38, 38 + 8 = 46, 46 + 8 = 54, and 54 +
// 104 reaches the record's end.
constexpr std::size_t kSaltOffset = 6;
constexpr std::size_t kOpsOffset = 38;
constexpr std::size_t kMemOffset = 46;
constexpr std::size_t kKeynumOffset = 54;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string as_text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Lowest byte first, whatever the machine's byte order: 258 becomes 02 01 and six zero bytes.
void put_le64(std::string& to, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Starts from the highest byte, so each shift makes room for the next lower one; the input must
// hold at least 8 bytes.
std::uint64_t get_le64(std::string_view from) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(from[i]);
  return value;
}

// BLAKE2b-256 of "Ed", the key id and the secret key: how minisign tells a wrong passphrase.
std::array<unsigned char, 32> key_checksum(std::string_view key_id, std::string_view secret) {
  std::string input = "Ed";
  input.append(key_id);
  input.append(secret);
  std::array<unsigned char, 32> sum{};
  crypto_generichash(sum.data(), sum.size(), bytes_of(input), input.size(), nullptr, 0);
  return sum;
}

// scrypt's output for the passphrase, XORed over the key id, secret key and checksum.
Status xor_with_passphrase(std::string& keynum, const std::string& passphrase,
                           std::string_view salt, std::uint64_t opslimit, std::uint64_t memlimit) {
  // XOR undoes itself, so the same call with the same salt and limits encrypts in secret_key_file
  // and decrypts in open_secret_key. On failure keynum is left as it was.
  std::string stream(kKeynumSize, '\0');
  if (crypto_pwhash_scryptsalsa208sha256(
          reinterpret_cast<unsigned char*>(stream.data()), stream.size(), passphrase.data(),
          passphrase.size(), bytes_of(salt), opslimit, static_cast<std::size_t>(memlimit)) != 0) {
    return Failure{"the passphrase's key derivation failed (out of memory?)"};
  }
  for (std::size_t i = 0; i < kKeynumSize; ++i) keynum[i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
  return success();
}

}  // namespace

KdfLimits sensitive_kdf_limits() {
  return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
          crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

KeyPair generate_key_pair() {
  ensure_sodium();
  KeyPair keys;
  crypto_sign_keypair(keys.public_key.data(), keys.secret_key.data());
  randombytes_buf(keys.key_id.data(), keys.key_id.size());
  return keys;
}

std::string public_key_file(const KeyPair& keys) {
  std::string record = "Ed" + as_text(keys.key_id.data(), 8) + as_text(keys.public_key.data(), 32);
  // minisign prints the id as a plain hexadecimal number, without leading zeros.
  std::string id = key_id_text(keys.key_id);
  // An id text of "0123456789ABCDEF" loses its first zero. If all 16 digits are zero the search
  // yields npos, and the cap of 15 leaves a single "0".
  id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
  return std::string(kUntrusted) + "minisign public key " + id + "\n" + encode_base64(record) +
         "\n";
}

// The file already holds a base64 line, so the key ends up encoded twice, and parse_public_key
// decodes twice in turn.
std::string public_key_text(const KeyPair& keys) { return encode_base64(public_key_file(keys)); }

Result<std::string> secret_key_file(const KeyPair& keys,
                                    const std::optional<std::string>& passphrase,
                                    KdfLimits limits) {
  ensure_sodium();
  std::string key_id = as_text(keys.key_id.data(), 8);
  std::string secret = as_text(keys.secret_key.data(), 64);
  std::array<unsigned char, 32> sum = key_checksum(key_id, secret);
  // The checksum is taken over the plain key and encrypted along with it, which is what lets
  // open_secret_key recognise a wrong passphrase.
  std::string keynum = key_id + secret + as_text(sum.data(), sum.size());

  std::string record = "Ed";
  std::string salt(32, '\0');
  if (passphrase) {
    record += "Sc";
    randombytes_buf(salt.data(), salt.size());
  } else {
    record += std::string(2, '\0');
    // Without a passphrase the caller's limits are dropped and the salt stays zero, but the
    // checksum is still written.
    limits = {0, 0};
  }
  record += "B2";
  record += salt;
  // The limits have to be stored as used, since open_secret_key derives the stream from the values
  // in the record.
  put_le64(record, limits.opslimit);
  put_le64(record, limits.memlimit);
  if (passphrase) {
    Status encrypted =
        xor_with_passphrase(keynum, *passphrase, salt, limits.opslimit, limits.memlimit);
    if (!encrypted) {
      sodium_memzero(keynum.data(), keynum.size());
      return Failure{encrypted.error()};
    }
  }
  record += keynum;
  std::string text = std::string(kUntrusted) + "minisign " + (passphrase ? "encrypted " : "") +
                     "secret key\n" + encode_base64(record) + "\n";
  sodium_memzero(secret.data(), secret.size());
  sodium_memzero(keynum.data(), keynum.size());
  sodium_memzero(record.data(), record.size());
  return text;
}

Result<SecretKeyFile> parse_secret_key_file(std::string_view text) {
  std::size_t first_end = text.find('\n');
  if (!text.starts_with(kUntrusted) || first_end == std::string_view::npos) {
    return Failure{"not a minisign secret-key file: no comment line"};
  }
  std::string_view line = text.substr(first_end + 1);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::optional<std::string> record = decode_base64(line);
  if (!record || record->size() != kSecretRecordSize) {
    return Failure{"not a minisign secret-key file: the key line is not a 158-byte record"};
  }
  std::string_view view = *record;
  if (view.substr(0, 2) != "Ed") return Failure{"not an Ed25519 secret key"};
  if (view.substr(4, 2) != "B2") return Failure{"unknown secret-key checksum algorithm"};
  SecretKeyFile file;
  // The unencrypted tag is two zero bytes, so the comparison below gives its length; a plain
  // literal would end at the first zero.
  std::string_view kdf = view.substr(2, 2);
  if (kdf == "Sc") {
    file.encrypted = true;
  } else if (kdf != std::string_view("\0\0", 2)) {
    return Failure{"unknown secret-key encryption"};
  }
  file.record = *std::move(record);
  return file;
}

Result<KeyPair> open_secret_key(const SecretKeyFile& file,
                                const std::optional<std::string>& passphrase) {
  ensure_sodium();
  // A copy, so that decryption leaves file.record untouched and the caller may try again with
  // another passphrase.
  std::string keynum = file.record.substr(kKeynumOffset, kKeynumSize);
  if (file.encrypted) {
    if (!passphrase) return Failure{"the secret key is encrypted and no passphrase was given"};
    std::string_view record = file.record;
    std::uint64_t opslimit = get_le64(record.substr(kOpsOffset, 8));
    std::uint64_t memlimit = get_le64(record.substr(kMemOffset, 8));
    // minisign's own keys ask for 1 GiB; refuse a file that would ask for absurd amounts.
    if (memlimit > (std::uint64_t{4} << 30) || opslimit > (std::uint64_t{1} << 34)) {
      return Failure{"the secret key asks for an unreasonable key-derivation cost"};
    }
    Status decrypted = xor_with_passphrase(keynum, *passphrase, record.substr(kSaltOffset, 32),
                                           opslimit, memlimit);
    if (!decrypted) return Failure{decrypted.error()};
  }
  std::string_view view = keynum;
  std::array<unsigned char, 32> sum = key_checksum(view.substr(0, 8), view.substr(8, 64));
  bool matches = sodium_memcmp(sum.data(), view.data() + 72, 32) == 0;
  // minisign leaves the checksum of an unencrypted key all zeros.
  if (!file.encrypted && !matches) {
    matches = sodium_is_zero(reinterpret_cast<const unsigned char*>(view.data()) + 72, 32) == 1;
  }
  KeyPair keys;
  if (matches) {
    std::memcpy(keys.key_id.data(), view.data(), 8);
    std::memcpy(keys.secret_key.data(), view.data() + 8, 64);
    // The record has no public-key field of its own; the second half of libsodium's 64-byte secret
    // key is the public key.
    std::memcpy(keys.public_key.data(), view.data() + 8 + 32, 32);
  }
  sodium_memzero(keynum.data(), keynum.size());
  if (!matches) {
    return Failure{file.encrypted ? "wrong passphrase for the secret key"
                                : "the secret key is damaged: its checksum does not match"};
  }
  return keys;
}

std::string sign_prehashed(const KeyPair& keys, std::string_view bytes,
                           std::string_view trusted_comment) {
  ensure_sodium();
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), bytes_of(bytes), bytes.size(), nullptr, 0);
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(),
                       keys.secret_key.data());

  // The global signature covers the 64 signature bytes followed by the comment, so neither can be
  // replaced alone without the check failing.
  std::string global_input = as_text(signature.data(), signature.size());
  global_input.append(trusted_comment);
  std::array<unsigned char, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, bytes_of(global_input), global_input.size(),
                       keys.secret_key.data());

  // 2 + 8 + 64 = 74 bytes, the size parse_signature_file expects. The trusted comment has to be a
  // single line, because that parser reads the fourth line as the global signature.
  std::string record =
      "ED" + as_text(keys.key_id.data(), 8) + as_text(signature.data(), signature.size());
  return std::string(kUntrusted) + "signature from zaqora-service release key\n" +
         encode_base64(record) + "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         encode_base64(as_text(global.data(), global.size())) + "\n";
}

}  // namespace zaq
