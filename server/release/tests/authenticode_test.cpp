// Authenticode on the Windows release and the Android live-update bundle, as a publisher
// publishes them: a throwaway authority and code-signing certificate made with openssl, the
// signature checked afterwards by osslsigncode on its own against that authority, and the
// bundle read back with libzip and checked with minisign as the game would.
#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base64/base64.h"
#include "minisign/verify.h"
#include "release/cli.h"
#include "release/program_run.h"
#include "trusted_comment/trusted_comment.h"
#include "support/release_service.h"

namespace zaqora::release {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace testing = zaq::testing;
using testing::read_file;
using testing::write_file;

// The subject as osslsigncode and the release commands print it. `make_code_signing` spells the
// same text out for its request, so both must change together or the signer checks fail.
const std::string kSigner = "/CN=zaqora test publisher/O=zaqora";

// A failed `Result` is thrown, while a nonzero exit status is handed back for the caller to judge:
// the tampering checks expect one.
ProgramRun run_or_throw(const std::vector<std::string>& words) {
  Result<ProgramRun> run = run_program(words);
  if (!run) throw std::runtime_error(run.error());
  return *run;
}

// A nonzero exit throws with openssl's output, so a broken certificate step shows up here and not
// later as a puzzling signing failure.
void openssl(const std::vector<std::string>& words) {
  std::vector<std::string> all = {"openssl"};
  all.insert(all.end(), words.begin(), words.end());
  ProgramRun run = run_or_throw(all);
  if (run.status != 0) throw std::runtime_error("openssl failed:\n" + run.output);
}

// An authority, and a code-signing certificate it issued: PEM files, and the same as a PKCS#12
// file locked with `passphrase`.
struct CodeSigning {
  // `ca` is the authority's certificate, `cert` and `key` the publisher's pair in PEM, and `p12`
  // the same pair in one locked file.
  fs::path ca, cert, key, p12;
};

// Each step feeds the next: the authority, the publisher's key and request, the certificate the
// authority issues from it, then the PKCS#12 file. The publisher's subject is the same whatever
// `authority` is called, so the authority's name is not what identifies the signer.
CodeSigning make_code_signing(const fs::path& folder, const std::string& authority,
                              const std::string& passphrase) {
  // The order follows the fields of `CodeSigning`; all four are paths, so a swapped pair would
  // still compile.
  CodeSigning made{folder / "ca.pem", folder / "sign.pem", folder / "sign.key",
                   folder / "sign.p12"};
  fs::create_directories(folder);
  fs::path ca_key = folder / "ca.key", request = folder / "sign.csr";
  fs::path extensions = folder / "sign.ext", pass = folder / "p12.pass";
  // `-x509` makes the certificate self-signed, and `-nodes` leaves the key unencrypted, so openssl
  // does not stop to ask for a passphrase. `CA:TRUE` and `keyCertSign` are what let it issue the
  // next certificate.
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", made.ca,
           "-days", "2", "-subj", "/CN=" + authority, "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", made.key, "-out", request, "-subj",
           "/CN=zaqora test publisher/O=zaqora"});
  // These go in a file because `openssl x509 -req` reads extensions through `-extfile`.
  // `codeSigning` is the usage that marks the certificate as one for signing programs.
  write_file(extensions,
             "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
             "extendedKeyUsage=codeSigning\n");
  // The folder starts without a serial number file for the authority, so `-CAcreateserial` has
  // openssl make one.
  openssl({"x509", "-req", "-in", request, "-CA", made.ca, "-CAkey", ca_key, "-CAcreateserial",
           "-out", made.cert, "-days", "2", "-extfile", extensions});
  // The passphrase is written without a line end, and `file:` has openssl take it from there,
  // which keeps it off the command line.
  write_file(pass, passphrase);
  openssl({"pkcs12", "-export", "-in", made.cert, "-inkey", made.key, "-out", made.p12,
           "-passout", "file:" + pass.string()});
  return made;
}

// Low byte first, as PE files store numbers: 0x8664 becomes the bytes 64 86. Nothing checks the
// range, so `at + 1` must lie inside `b`.
void put_u16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8);
}
// Low byte first again: 0x80 at 0x3c becomes 80 00 00 00. The caller must leave room for four
// bytes from `at`.
void put_u32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The smallest Windows program osslsigncode takes: PE32+ headers and one code section.
std::string tiny_windows_program(std::string_view marker) {
  // 0x200 bytes of headers and 0x200 of code, both whole multiples of the file alignment set
  // below. The zero fill supplies the fields that are not written.
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  // The DOS header's field at 0x3c holds the offset of the PE header, which the next line puts at
  // 0x80.
  put_u32(b, 0x3c, 0x80);
  // The length is passed because a plain literal would end at its first null byte and leave out
  // the two zeros.
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  // The COFF header follows the 4-byte signature, 0x80 + 4 = 0x84, and is 20 bytes long, so the
  // optional header begins at 0x98.
  const std::size_t coff = 0x84, opt = 0x98;
  put_u16(b, coff, 0x8664);       // x86-64
  put_u16(b, coff + 2, 1);        // one section
  // The fixed part of a PE32+ optional header takes 112 bytes and its 16 data directories 8 bytes
  // each: 112 + 128 = 240. The section table's place below depends on the same figure.
  put_u16(b, coff + 16, 240);     // optional header size
  put_u16(b, coff + 18, 0x22);    // executable, large addresses
  put_u16(b, opt, 0x20b);         // PE32+
  put_u32(b, opt + 4, 0x200);     // size of code
  put_u32(b, opt + 16, 0x1000);   // entry point
  put_u32(b, opt + 20, 0x1000);   // base of code
  // The image base is a 64-bit field written in two halves, the low one first.
  put_u32(b, opt + 24, 0x40000000);
  put_u32(b, opt + 28, 0x1);      // image base 0x140000000
  put_u32(b, opt + 32, 0x1000);   // section alignment
  put_u32(b, opt + 36, 0x200);    // file alignment
  put_u16(b, opt + 40, 6);
  put_u16(b, opt + 48, 6);
  // One 0x1000 page for the headers and one for the code, whose 0x200 bytes round up to the
  // section alignment.
  put_u32(b, opt + 56, 0x2000);   // size of image
  put_u32(b, opt + 60, 0x200);    // size of headers
  put_u16(b, opt + 68, 2);        // windowed
  put_u32(b, opt + 72, 0x100000);
  put_u32(b, opt + 80, 0x1000);
  put_u32(b, opt + 88, 0x100000);
  put_u32(b, opt + 96, 0x1000);
  // The directories themselves stay zero, the certificate table among them, so the program starts
  // out unsigned.
  put_u32(b, opt + 108, 16);      // data directories
  // 0x98 + 240 = 0x188. The 40-byte section header ends at 0x1b0, still within the 0x200 bytes of
  // headers.
  const std::size_t section = opt + 240;
  b.replace(section, 5, ".text");
  // In order: size in memory, address in memory, size in the file and offset in the file. Address
  // 0x1000 therefore maps to file offset 0x200.
  put_u32(b, section + 8, 0x200);
  put_u32(b, section + 12, 0x1000);
  put_u32(b, section + 16, 0x200);
  put_u32(b, section + 20, 0x200);
  put_u32(b, section + 36, 0x60000020);
  // This is the byte at the entry point, address 0x1000 in memory and offset 0x200 in the file.
  b[0x200] = static_cast<char>(0xc3);
  // The marker tells one test program from another. Up to 0x1ff bytes it overwrites zeros and the
  // file keeps its length; a longer one would make the file outgrow the sizes in its headers.
  b.replace(0x201, marker.size(), marker);
  return b;
}

// osslsigncode on its own, against `ca`: its exit status and what it printed.
ProgramRun verify_independently(const fs::path& file, const fs::path& ca) {
  return run_or_throw({"osslsigncode", "verify", "-in", file.string(), "-CAfile", ca.string()});
}

// A file with its folders made first.
void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  write_file(path, bytes);
}

// Flips one bit and keeps the file's length, so a check that then fails does so over content. `at`
// must lie inside the file; a second call with the same offset would restore it.
void change_byte(const fs::path& file, std::size_t at) {
  std::string bytes = read_file(file);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  write_file(file, bytes);
}

// The certificates are made once and shared by the suite's tests, while the temporary folder, the
// store and the minisign key are new for each test. Commands run in-process through `run`, which
// leaves their output in `out_` and `err_` for the test to read.
class ReleaseSigning : public ::testing::Test {
 protected:
  // Each call of `make_code_signing` runs openssl four times and generates two RSA keys, which is
  // repeated work if done for each test. `folder_` comes first because the certificates are
  // written inside it.
  static void SetUpTestSuite() {
    folder_ = new testing::TempDir;
    signing_ = new CodeSigning(make_code_signing(folder_->path() / "trusted", "zaqora test authority",
                                                 "p12 passphrase"));
    stranger_ = new CodeSigning(
        make_code_signing(folder_->path() / "stranger", "an authority nobody trusts", "x"));
  }
  static void TearDownTestSuite() {
    delete signing_;
    delete stranger_;
    delete folder_;
  }
  void SetUp() override {
    // The release key is made without encryption, as the passphrase edge in `run` refuses to
    // answer.
    std::vector<std::string> keygen = store_.keygen_words("keys", false);
    ASSERT_EQ(run(keygen), 0) << err_.str();
    // keygen prints the public key as its first line. It is copied here because the next `run`
    // clears `out_`.
    public_key_ = out_.str().substr(0, out_.str().find('\n'));
  }

  // The streams are emptied first, so an expectation sees the output of the latest command alone.
  // `words` is taken by value and outlives the call, which keeps the views in `args` valid. The
  // clock is fixed at 2026-01-01T12:00:00Z, the date the list is later expected to show.
  int run(std::vector<std::string> words) {
    out_.str("");
    err_.str("");
    std::vector<std::string_view> args(words.begin(), words.end());
    CliEdges edges{&out_, &err_, [](const std::string&, bool) -> Result<std::string> {
                     return Error{"no passphrase"};
                   },
                   [] { return 1767268800LL; }};
    // Stands for the publisher typing the code-signing passphrase; an empty `code_passphrase_`
    // means nobody answers.
    edges.authenticode_passphrase = [this](const std::string&, bool) -> Result<std::string> {
      if (code_passphrase_.empty()) return Error{"no passphrase for the code-signing key"};
      return code_passphrase_;
    };
    return run_release_command(args, edges);
  }
  // Publishes `bytes` for `platform` with the extra words, as a publisher would.
  int publish(const std::string& version, const std::string& platform, std::string_view bytes,
              std::vector<std::string> extra) {
    fs::path package = temp_.path() / ("zaqpop-" + version + "-setup.exe");
    write_file(package, bytes);
    return publish_path(version, platform, package, std::move(extra));
  }
  // Takes a path as it stands, for packages that are folders or were prepared earlier; `publish`
  // writes its bytes to a file and ends up here.
  int publish_path(const std::string& version, const std::string& platform,
                   const fs::path& package, std::vector<std::string> extra) {
    std::vector<std::string> words =
        store_.publish_words(version, platform, package, "https://127.0.0.1:8443/");
    words.insert(words.end(), extra.begin(), extra.end());
    return run(words);
  }
  // The authority is named too, because the throwaway one is not among those a system trusts by
  // default.
  std::vector<std::string> pem_words() const {
    return {"--authenticode-cert", signing_->cert.string(), "--authenticode-key",
            signing_->key.string(), "--authenticode-ca", signing_->ca.string()};
  }
  // Goes through `run`, so it replaces what `out_` and `err_` held: read the output of an earlier
  // command before calling it.
  std::string list() {
    EXPECT_EQ(run({"list", "--data", store_.data().string(), "--game", "zaqpop"}), 0)
        << err_.str();
    return out_.str();
  }

  static testing::TempDir* folder_;
  static CodeSigning* signing_;
  static CodeSigning* stranger_;
  // Must be declared before `store_`, whose initializer reads its path; members are initialized in
  // the order they are declared.
  testing::TempDir temp_;
  testing::ReleaseStore store_{temp_.path()};
  std::ostringstream out_, err_;
  std::string public_key_;
  // Empty at the start of each test, so a PKCS#12 key without a passphrase file is refused until
  // the test fills this in.
  std::string code_passphrase_;
};
testing::TempDir* ReleaseSigning::folder_ = nullptr;
CodeSigning* ReleaseSigning::signing_ = nullptr;
CodeSigning* ReleaseSigning::stranger_ = nullptr;

// Two signatures are checked on one stored file: the Authenticode one inside the program, and the
// minisign one made over the result. Signing in the other order would leave the minisign signature
// covering bytes that no longer exist.
TEST_F(ReleaseSigning, TheInstallerIsSignedForWindowsAndTheUpdaterAlike) {
  std::string program = tiny_windows_program("zaqpop 0.3.3");
  ASSERT_EQ(publish("0.3.3", "windows-x86_64", program, pem_words()), 0) << err_.str();
  EXPECT_NE(out_.str().find("Authenticode: signed by " + kSigner), std::string::npos)
      << out_.str();
  // The checks read the stored file, not the one handed in, because signing changed its bytes.
  fs::path stored = store_.stored_package("windows-x86_64");

  // osslsigncode on its own: signed, SHA-256, by the publisher, under the test authority.
  ProgramRun checked = verify_independently(stored, signing_->ca);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_NE(checked.output.find("Subject: " + kSigner), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("Message digest algorithm  : SHA256"), std::string::npos)
      << checked.output;
  // The minisign signature covers the signed program, as the updater downloads it.
  json entry = store_.manifest()["platforms"]["windows-x86_64"];
  auto key = zaq::parse_public_key(public_key_);
  ASSERT_TRUE(key.ok());
  // `verify_package` returns the reason for refusing, so an empty result means the package was
  // accepted. The message is read only when the expectation fails, when there is one.
  auto refused = zaq::verify_package(read_file(stored), entry["signature"].get<std::string>(),
                                     key.value());
  EXPECT_FALSE(refused) << refused->message;
  EXPECT_EQ(entry["authenticode"], kSigner);
  // `list` refills `out_`, which the next expectation goes on to read.
  EXPECT_NE(list().find("  windows-x86_64  https://127.0.0.1:8443/updates/zaqpop/"),
            std::string::npos);
  EXPECT_NE(out_.str().find("    Authenticode: signed by " + kSigner + "\n"), std::string::npos)
      << out_.str();

  // A byte of the code changed after signing: Windows' check (osslsigncode's here) refuses it.
  change_byte(stored, 0x210);
  ProgramRun changed = verify_independently(stored, signing_->ca);
  EXPECT_NE(changed.status, 0);
  // The exit status alone could come from some other failure; this text ties it to the digest.
  EXPECT_NE(changed.output.find("MISMATCH"), std::string::npos) << changed.output;
}

// Goes through a wrong file, no answer, a right file and an answer from the publisher. The
// refusals come first, so that the missing `updates` folder can show they stored nothing.
TEST_F(ReleaseSigning, APkcs12KeyTakesItsPassphraseFromAFileOrThePublisher) {
  fs::path right = temp_.path() / "right.pass", wrong = temp_.path() / "wrong.pass";
  // The file ends in a line break that the real passphrase lacks, so this also checks that the
  // line end is not taken as part of it.
  write_file(right, "p12 passphrase\n");
  write_file(wrong, "not it\n");
  std::vector<std::string> p12 = {"--authenticode-cert", signing_->p12.string(),
                                  "--authenticode-ca", signing_->ca.string()};
  // Works on a copy, which leaves `p12` without a passphrase file for the cases where the
  // publisher is asked.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> words = p12;
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };

  EXPECT_EQ(publish("0.3.3", "windows-x86_64", tiny_windows_program("a"),
                    with({"--authenticode-pass-file", wrong.string()})),
            1);
  EXPECT_EQ(err_.str(),
            "not published: Authenticode signing failed: wrong passphrase for the code-signing "
            "key\n");
  // No file is named and `code_passphrase_` is still empty, so the text expected below is the
  // error of the edge in `run`.
  EXPECT_EQ(publish("0.3.3", "windows-x86_64", tiny_windows_program("a"), p12), 1);
  EXPECT_EQ(err_.str(), "not published: no passphrase for the code-signing key\n");
  EXPECT_FALSE(fs::exists(store_.data() / "updates"));

  ASSERT_EQ(publish("0.3.3", "windows-x86_64", tiny_windows_program("a"),
                    with({"--authenticode-pass-file", right.string()})),
            0)
      << err_.str();
  EXPECT_EQ(verify_independently(store_.stored_package("windows-x86_64"), signing_->ca).status, 0);
  code_passphrase_ = "p12 passphrase";
  // A higher version than the one just published, so it goes through without `--force`.
  ASSERT_EQ(publish("0.3.4", "windows-x86_64", tiny_windows_program("b"), p12), 0) << err_.str();
  EXPECT_EQ(store_.manifest()["platforms"]["windows-x86_64"]["authenticode"], kSigner);
}

TEST_F(ReleaseSigning, AProgramSignedAtBuildTimeIsCheckedAndAnUnsignedOneIsNamedSo) {
  // Signed by `make windows` before: kept as it is once its signature holds.
  fs::path built = temp_.path() / "built.exe", signed_built = temp_.path() / "signed.exe";
  write_file(built, tiny_windows_program("built"));
  // Signed by calling osslsigncode directly, so the release command meets a package that already
  // carries a signature.
  ProgramRun sign = run_or_throw({"osslsigncode", "sign", "-certs", signing_->cert.string(), "-key",
                                  signing_->key.string(), "-h", "sha256", "-in", built.string(),
                                  "-out", signed_built.string()});
  ASSERT_EQ(sign.status, 0) << sign.output;
  fs::path tampered = temp_.path() / "tampered.exe";
  // The copy is the one that gets changed; `signed_built` stays intact for the publication that
  // must succeed.
  fs::copy_file(signed_built, tampered);
  // Offset 0x210 lies in the code section, past the short marker that starts at 0x201. It turns a
  // zero of padding into 0x20, which the digest still covers.
  change_byte(tampered, 0x210);

  struct Case {
    std::string name;
    fs::path package;
    std::vector<std::string> extra;
    std::string refusal;
  } refusals[] = {
      {"changed after signing", tampered, {"--authenticode-ca", signing_->ca.string()},
       "not published: the package's Authenticode signature does not verify: the file was "
       "changed after it was signed (its digest differs)\n"},
      {"signed under an authority the publisher did not name", signed_built, {},
       "not published: the package's Authenticode signature does not verify: its certificate "
       "does not lead to a trusted authority (name the issuing authority with "
       "--authenticode-ca)\n"},
      {"a zip given a certificate", temp_.path() / "zaqpop.zip", pem_words(), ""},
      {"a key without its certificate", built, {"--authenticode-key", signing_->key.string()},
       "not published: --authenticode-key needs --authenticode-cert\n"},
  };
  write_file(temp_.path() / "zaqpop.zip", "PK\x03\x04 not a Windows program");
  // Filled in by index because the text holds a temporary path. A case inserted before the zip's
  // would shift it, and this line would then set the wrong refusal.
  refusals[2].refusal = "not published: the package " + (temp_.path() / "zaqpop.zip").string() +
                        " is not a Windows program, so it cannot carry an Authenticode "
                        "signature\n";
  // The cases can share one version and platform because none of them gets published.
  for (const Case& c : refusals) {
    EXPECT_EQ(publish_path("0.3.3", "windows-x86_64", c.package, c.extra), 1) << c.name;
    EXPECT_EQ(err_.str(), c.refusal) << c.name;
  }
  EXPECT_FALSE(fs::exists(store_.data() / "updates"));

  ASSERT_EQ(publish_path("0.3.3", "windows-x86_64", signed_built,
                         {"--authenticode-ca", signing_->ca.string()}),
            0)
      << err_.str();
  // Byte for byte the same: a package that arrives signed is checked and stored, not signed again.
  EXPECT_EQ(read_file(store_.stored_package("windows-x86_64")), read_file(signed_built));
  EXPECT_NE(list().find("Authenticode: signed by " + kSigner), std::string::npos) << out_.str();

  // Unsigned: published, and both the publish and the list say so.
  ASSERT_EQ(publish("0.3.4", "windows-x86_64", tiny_windows_program("unsigned"), {}), 0)
      << err_.str();
  // A warning, not a refusal: the command returned 0. It has to be read before `list` clears
  // `err_`.
  EXPECT_NE(err_.str().find("not Authenticode-signed"), std::string::npos) << err_.str();
  EXPECT_NE(list().find("    Authenticode: not signed (Windows names no publisher for it)\n"),
            std::string::npos)
      << out_.str();
}

// The names in a zip, in its order.
std::vector<std::string> zip_names(const fs::path& file) {
  int code = 0;
  // `ZIP_CHECKCONS` makes libzip compare the archive's headers with each other, so an inconsistent
  // bundle fails to open.
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!zip) throw std::runtime_error("not a zip: " + file.string());
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    // Copied into a string of its own, as libzip's pointer does not outlive the archive closed
    // below.
    names.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
  }
  // Closes the archive without writing anything back.
  zip_discard(zip);
  return names;
}

// Computed apart from the release command, in lower-case hex, to compare with the manifest's
// `sha256`.
std::string sha256_of(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::ostringstream hex;
  // Each half of the byte is printed on its own so that leading zeros stay: 0x0a gives "0a", where
  // printing the whole byte would give "a".
  for (unsigned char b : digest) hex << std::hex << (b >> 4) << (b & 0xF);
  return hex.str();
}

TEST_F(ReleaseSigning, TheWebBuildBecomesTheAndroidBundleAndItsManifest) {
  fs::path site = temp_.path() / "web";
  put(site / "index.html", "<!doctype html><title>zaqpop</title>");
  put(site / "assets/index-1a2b.js", "console.log('zaqpop')");
  // This and the `.gz` below sit beside the file they compress and must be left out of the bundle.
  // `art/level.gz` has no `art/level` beside it, so it is kept.
  put(site / "assets/index-1a2b.js.br", "brotli copy");
  put(site / "assets/index-1a2b.js.gz", "gzip copy");
  put(site / "art/t0.webp", "RIFF....WEBP");
  put(site / "art/level.gz", "a file of its own, not a copy");

  // For Android the package is the web build's folder, which the command packs itself.
  ASSERT_EQ(publish_path("0.3.3", "android", site, {"--notes", "Rounder bubbles"}), 0)
      << err_.str();
  json manifest = json::parse(read_file(store_.data() / "updates/zaqpop/android.json"));
  EXPECT_EQ(manifest["version"], "0.3.3");
  EXPECT_EQ(manifest["notes"], "Rounder bubbles");
  std::string url = manifest["url"];
  // Asserted, not just expected, because the bundle's file name is cut out of this address next.
  ASSERT_TRUE(url.starts_with("https://127.0.0.1:8443/updates/zaqpop/zaqpop-0.3.3-android-") &&
              url.ends_with(".zip"))
      << url;
  fs::path bundle = store_.data() / "updates/zaqpop" / url.substr(url.rfind('/') + 1);
  std::string bytes = read_file(bundle);
  EXPECT_EQ(manifest["sha256"], sha256_of(bytes));
  // The names come out sorted by path, though the files were written in another order.
  EXPECT_EQ(zip_names(bundle), (std::vector<std::string>{"art/level.gz", "art/t0.webp",
                                                          "assets/index-1a2b.js", "index.html"}));
  auto key = zaq::parse_public_key(public_key_);
  ASSERT_TRUE(key.ok());
  std::string signature = manifest["signature"];
  auto refused = zaq::verify_package(bytes, signature, key.value());
  EXPECT_FALSE(refused) << refused->message;
  // The version is also bound into the signature, apart from the manifest's own `version` field.
  EXPECT_TRUE(zaq::check_signed_version(signature, "0.3.3").ok());
  // The desktop manifest is not touched by an Android release.
  EXPECT_FALSE(fs::exists(store_.manifest_file()));
  EXPECT_NE(list().find("zaqpop android 0.3.3, published 2026-01-01T12:00:00Z\n  notes: Rounder "
                        "bubbles\n  bundle  " +
                        url + "\n    sha256 " + sha256_of(bytes) + "\n"),
            std::string::npos)
      << out_.str();

  // The same site packs to the same bytes; the same or an older version is refused.
  std::string before = read_file(store_.data() / "updates/zaqpop/android.json");
  EXPECT_EQ(publish_path("0.3.3", "android", site, {}), 1);
  EXPECT_EQ(err_.str(),
            "not published: version 0.3.3 is already published for android; --force replaces "
            "it\n");
  EXPECT_EQ(publish_path("0.3.2", "android", site, {}), 1);
  // Compared after both refusals, so neither may have rewritten the manifest.
  EXPECT_EQ(read_file(store_.data() / "updates/zaqpop/android.json"), before);
  ASSERT_EQ(publish_path("0.3.3", "android", site, {"--force"}), 0) << err_.str();
  EXPECT_EQ(json::parse(read_file(store_.data() / "updates/zaqpop/android.json"))["url"], url);

  // A folder alone is not enough: without `index.html` at its top it is refused, even for a newer
  // version.
  fs::path not_a_site = temp_.path() / "not-a-site";
  put(not_a_site / "readme.txt", "no index");
  EXPECT_EQ(publish_path("0.3.4", "android", not_a_site, {}), 1);
  EXPECT_EQ(err_.str(),
            "not published: " + not_a_site.string() + " is not a web build: it has no index.html\n");
}

}  // namespace
}  // namespace zaqora::release
