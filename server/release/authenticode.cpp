/*
 * Recognizes Windows programs and their signature table by reading PE headers directly, and leaves
 * signing and verifying to osslsigncode. authenticode_sign and authenticode_verify build a list of
 * words, hand it to run_program and judge the outcome by the exit status; the tool's printed
 * report is then searched for a reason or for the signer. authenticode_sign never asks for a
 * passphrase, so a caller uses needs_passphrase first and puts the passphrase into the key.
 */
#include "release/authenticode.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "release/program_run.h"

namespace zaqora::release {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = "osslsigncode";

// Little-endian: the bytes 10 01 00 00 give 0x110. The caller must have checked that at + 4 lies
// within `bytes`. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Little-endian as well: 0b 02 gives 0x20b. The caller checks the bounds.
std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The offset of the PE optional header, when `bytes` is a PE file.
std::optional<std::size_t> optional_header(std::string_view bytes) {
  // 0x40 bytes is the length of the DOS header, so the four-byte offset at 0x3c can be read after
  // this test.
  if (bytes.size() < 0x40 || bytes.substr(0, 2) != "MZ") return std::nullopt;
  std::size_t pe = read_u32(bytes, 0x3c);
  // Comparing `pe` with the size first keeps the subtraction from wrapping below zero. The 24
  // bytes are the 4 of the PE signature and the 20 of the COFF header; the 2 more are the magic
  // that certificate_table reads.
  if (pe > bytes.size() || bytes.size() - pe < 24 + 2) return std::nullopt;
  // The length is given because the zero bytes would otherwise end the literal after "PE".
  if (bytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  return pe + 24;
}

// The certificate table's place and size from the optional header's data directories.
std::optional<std::pair<std::uint32_t, std::uint32_t>> certificate_table(std::string_view bytes) {
  std::optional<std::size_t> header = optional_header(bytes);
  if (!header) return std::nullopt;
  std::uint16_t magic = read_u16(bytes, *header);
  // The magic tells PE32+ (0x20b) from PE32 (0x10b). The count of data directories sits at 108 in
  // the first and at 92 in the second, as their address fields differ in width; another magic
  // gives 0 and is refused.
  std::size_t count_at = magic == 0x20b ? 108 : magic == 0x10b ? 92 : 0;
  if (count_at == 0 || bytes.size() < *header + count_at + 4) return std::nullopt;
  std::uint32_t directories = read_u32(bytes, *header + count_at);
  constexpr std::uint32_t kSecurity = 4;
  // Directories follow the count, 8 bytes each, and the certificate table is number 4: in PE32+
  // its entry is at 108 + 4 + 32 = 144 from the optional header. It exists only when the count is
  // above 4.
  std::size_t entry = *header + count_at + 4 + kSecurity * 8;
  if (directories <= kSecurity || bytes.size() < entry + 8) return std::nullopt;
  // Unlike the other directories, this one holds a plain file offset and not a memory address, so
  // has_authenticode_signature can compare it with the file's size.
  return std::make_pair(read_u32(bytes, entry), read_u32(bytes, entry + 4));
}

Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// The first "Subject:" after "Signer's certificate:" in osslsigncode's report.
std::string signer_subject(const std::string& report) {
  std::size_t section = report.find("Signer's certificate:");
  if (section == std::string::npos) return "";
  std::size_t subject = report.find("Subject:", section);
  if (subject == std::string::npos) return "";
  // Skips the 8 characters of "Subject:". When no line break follows, find gives npos and substr
  // stops at the end of the report.
  std::size_t start = subject + 8;
  return trimmed(std::string_view(report).substr(start, report.find('\n', start) - start));
}

// Why osslsigncode refused a signature, in a publisher's words.
std::string refusal(const std::string& report) {
  // The first match wins, so a report that holds several of these phrases is explained by the
  // earliest test.
  if (report.find("MISMATCH") != std::string::npos) {
    return "the file was changed after it was signed (its digest differs)";
  }
  if (report.find("No signature found") != std::string::npos ||
      report.find("Unable to extract") != std::string::npos) {
    return "it carries no signature";
  }
  if (report.find("certificate verify error") != std::string::npos ||
      report.find("unable to get local issuer certificate") != std::string::npos) {
    return "its certificate does not lead to a trusted authority (name the issuing authority "
           "with --authenticode-ca)";
  }
  // Otherwise the last line that says more than "Failed".
  std::istringstream lines(report);
  // With the lines "Error: x" and "Failed" this keeps "Error: x".
  std::string line, last;
  while (std::getline(lines, line)) {
    line = trimmed(line);
    if (!line.empty() && line != "Failed") last = line;
  }
  return last.empty() ? "osslsigncode refused it" : last;
}

// Refusing blanks and control characters keeps an address to one unbroken printable word.
bool is_web_address(std::string_view url) {
  if (!(url.starts_with("https://") || url.starts_with("http://"))) return false;
  for (char c : url) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

// Goes only by the absence of a PEM marker; the PKCS#12 structure itself is not looked at here.
bool is_pkcs12(std::string_view contents) {
  return contents.find("-----BEGIN") == std::string_view::npos;
}

// Cases go from the one that needs no file to the one that needs two: a token answers at once,
// PKCS#12 after the certificate, PEM after its key. "ENCRYPTED" appears in both common forms of a
// locked PEM key, "BEGIN ENCRYPTED PRIVATE KEY" and "Proc-Type: 4,ENCRYPTED".
Result<bool> needs_passphrase(const AuthenticodeKey& key) {
  if (key.pkcs11_module) return false;
  Result<std::string> certificate = read_whole(key.certificate);
  if (!certificate) return Error{certificate.error()};
  if (is_pkcs12(*certificate)) return true;
  if (!key.key) return Error{"a PEM certificate needs its key (--authenticode-key)"};
  Result<std::string> private_key = read_whole(*key.key);
  if (!private_key) return Error{private_key.error()};
  return private_key->find("ENCRYPTED") != std::string::npos;
}

bool is_windows_program(std::string_view bytes) { return optional_header(bytes).has_value(); }

// Tells that a table is present and fits in the file, not that the signature is valid. In a file
// of 1000 bytes, offset 900 with size 100 passes and size 101 does not; testing the offset first
// keeps the subtraction from wrapping.
bool has_authenticode_signature(std::string_view bytes) {
  auto table = certificate_table(bytes);
  return table && table->second > 0 && table->first <= bytes.size() &&
         table->second <= bytes.size() - table->first;
}

Status authenticode_sign(const AuthenticodeKey& key, const fs::path& in, const fs::path& out) {
  std::vector<std::string> words = {kTool, "sign"};
  // Read for a token too, so an unreadable certificate is reported before the tool starts.
  Result<std::string> certificate = read_whole(key.certificate);
  if (!certificate) return Error{certificate.error()};
  if (key.pkcs11_module) {
    if (!key.key) return Error{"a key in a token needs its id (--authenticode-key pkcs11:…)"};
    words.insert(words.end(), {"-pkcs11module", key.pkcs11_module->string(), "-certs",
                               key.certificate.string(), "-key", *key.key});
  } else if (is_pkcs12(*certificate)) {
    words.insert(words.end(), {"-pkcs12", key.certificate.string()});
  } else {
    if (!key.key) return Error{"a PEM certificate needs its key (--authenticode-key)"};
    words.insert(words.end(), {"-certs", key.certificate.string(), "-key", *key.key});
  }
  // The command line carries only kSecretPath; the passphrase itself goes to run_program
  // separately.
  if (key.passphrase) words.insert(words.end(), {"-readpass", kSecretPath});
  words.insert(words.end(), {"-h", "sha256"});
  if (!key.description.empty()) words.insert(words.end(), {"-n", key.description});
  if (key.timestamp_url) {
    if (!is_web_address(*key.timestamp_url)) {
      return Error{"the time-stamping server \"" + *key.timestamp_url +
                   "\" is not an http:// or https:// address"};
    }
    words.insert(words.end(), {"-ts", *key.timestamp_url});
  }
  words.insert(words.end(), {"-in", in.string(), "-out", out.string()});
  Result<ProgramRun> run = run_program(words, key.passphrase);
  if (!run) return Error{run.error() + " (install Debian's osslsigncode)"};
  if (run->status != 0) {
    std::error_code ignored;
    // A failed run must not leave a file behind that could pass for the signed program. A failed
    // removal is ignored, since the signing error matters more.
    fs::remove(out, ignored);
    // Passphrase trouble is recognized here and not in refusal, which also serves
    // authenticode_verify, where no key is involved.
    std::string why = run->output.find("Wrong password") != std::string::npos ||
                              run->output.find("bad decrypt") != std::string::npos
                          ? "wrong passphrase for the code-signing key"
                          : refusal(run->output);
    return Error{"Authenticode signing failed: " + why};
  }
  return okStatus();
}

Result<std::string> authenticode_verify(const fs::path& file,
                                        const std::optional<fs::path>& authorities) {
  std::vector<std::string> words = {kTool, "verify", "-in", file.string()};
  if (authorities) words.insert(words.end(), {"-CAfile", authorities->string()});
  Result<ProgramRun> run = run_program(words);
  if (!run) return Error{run.error() + " (install Debian's osslsigncode)"};
  if (run->status != 0) return Error{refusal(run->output)};
  // A zero exit status is not enough: callers receive the signer as the result, so a report
  // without one counts as a failure.
  std::string subject = signer_subject(run->output);
  if (subject.empty()) return Error{"osslsigncode named no signer"};
  return subject;
}

}  // namespace zaqora::release
