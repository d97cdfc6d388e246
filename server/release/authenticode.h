// Authenticode, the signature Windows itself reads from a program: SmartScreen and the user
// account dialog name its signer as the publisher. Made and checked with Debian's osslsigncode
// (SHA-256), from a code-signing certificate with its key in a PEM file, a PKCS#12 file, or a
// hardware token reached through a PKCS#11 module. The updater's trust rests on the minisign
// signature; this one is for Windows and the player.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zaqora::release {

struct AuthenticodeKey {
  // PEM (the certificate, then any intermediate authorities) or PKCS#12 (.p12, .pfx).
  std::filesystem::path certificate;
  // The PEM private key beside a PEM certificate; with `pkcs11_module`, the key's id in the token
  // (a pkcs11: address). Nothing for PKCS#12, which holds its key.
  std::optional<std::string> key;
  std::optional<std::filesystem::path> pkcs11_module;
  // For the PKCS#12 file, an encrypted PEM key or the token's PIN. Goes to osslsigncode on its
  // standard input, never on a command line.
  std::optional<std::string> passphrase;
  // An RFC 3161 time-stamping server, so the signature outlives the certificate.
  std::optional<std::string> timestamp_url;
  // The name the signature carries for the program ("zaqpop").
  std::string description;
};

// Whether the certificate file is PKCS#12 (binary) rather than PEM text.
bool is_pkcs12(std::string_view certificate_file_contents);
// Whether signing with `key` needs a passphrase: a PKCS#12 file or an encrypted PEM key does; a
// token's PIN is optional.
Result<bool> needs_passphrase(const AuthenticodeKey& key);

// Whether `bytes` are a Windows program (a PE file), and whether it carries an Authenticode
// signature (its certificate table is not empty).
bool is_windows_program(std::string_view bytes);
bool has_authenticode_signature(std::string_view bytes);

// Signs the program `in` into `out` (a new file).
Status authenticode_sign(const AuthenticodeKey& key, const std::filesystem::path& in,
                         const std::filesystem::path& out);

// Checks the signature of `file`: its digest against the bytes, and its certificate chain
// against `authorities` (a PEM file; the system's authorities when none). Answers the signer's
// subject, as in "/CN=zaqora/O=zaqora".
Result<std::string> authenticode_verify(const std::filesystem::path& file,
                                        const std::optional<std::filesystem::path>& authorities);

}  // namespace zaqora::release
