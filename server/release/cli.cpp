/*
 * Reads the words of the release command, gathers keys and passphrases, and hands the work to the
 * publisher. run_release_command picks keygen, publish or list; each parses its own options first
 * and returns an exit status: 0 when done, 2 for a misused command line, 1 for a failure later on.
 * Streams, clock and passphrase prompts come in through CliEdges, which runReleaseCommand fills
 * with the real ones, so the commands can run without a terminal. Secrets pass through buffers
 * that are overwritten with sodium_memzero, often before the result of the step that used them is
 * looked at.
 */
#include "release/cli.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "release/passphrase.h"
#include "release/publisher.h"

#ifndef ZAQORA_DEFAULT_SERVICE_ORIGIN
// Used when the build does not set an origin; publish falls back on this value when --base-url is
// not given.
#define ZAQORA_DEFAULT_SERVICE_ORIGIN ""
#endif

namespace zaqora::release {
namespace {

namespace fs = std::filesystem;
using zaq::generate_key_pair;
using zaq::KeyPair;
using zaq::open_secret_key;
using zaq::parse_secret_key_file;
using zaq::public_key_file;
using zaq::public_key_text;
using zaq::SecretKeyFile;
using zaq::secret_key_file;
using zaq::sensitive_kdf_limits;

// keygen looks for both names before it starts, so one folder holds at most one key pair.
constexpr std::string_view kPublicKeyName = "zaqora-release.pub";
constexpr std::string_view kSecretKeyName = "zaqora-release.key";

constexpr std::string_view kUsage =
    "usage: zaqora-service release keygen --out DIR [--unencrypted]\n"
    "       zaqora-service release publish --data DIR --game GAME --version X.Y.Z\n"
    "           --platform KEY --package FILE --secret-key FILE [--notes TEXT]\n"
    "           [--date RFC3339] [--base-url https://HOST] [--force]\n"
    "           [--authenticode-cert FILE [--authenticode-key FILE|pkcs11:ID]\n"
    "            [--authenticode-pkcs11-module FILE] [--authenticode-pass-file FILE]\n"
    "            [--timestamp-url URL]] [--authenticode-ca FILE]\n"
    "       zaqora-service release list --data DIR --game GAME\n"
    "keygen writes zaqora-release.pub and zaqora-release.key into DIR and prints the public\n"
    "key text the game is built with (ZAQPOP_UPDATE_PUBKEY). The secret key is encrypted with\n"
    "a passphrase read from the terminal or ZAQORA_RELEASE_PASSPHRASE unless --unencrypted.\n"
    "publish signs the package, stores it under DIR/updates/GAME/ and writes the manifest\n"
    "DIR/updates/GAME/windows.json; package addresses start with --base-url (default: the\n"
    "service origin of config/publisher.json at build time). An older or already published\n"
    "version is refused unless --force.\n"
    "A Windows program is also signed with Authenticode (osslsigncode, SHA-256) when\n"
    "--authenticode-cert names a code-signing certificate: PEM with --authenticode-key, PKCS#12,\n"
    "or PEM with the key in a hardware token (--authenticode-pkcs11-module, --authenticode-key\n"
    "pkcs11:...). Its passphrase (or the token's PIN) comes from --authenticode-pass-file,\n"
    "ZAQORA_AUTHENTICODE_PASSPHRASE or the terminal. A program signed before is kept as it is.\n"
    "Either signature is checked against --authenticode-ca (default: the system's authorities)\n"
    "before anything is published.\n"
    "--platform android publishes the web build's folder given as --package (or a zip of it) as\n"
    "the Android live-update bundle and writes DIR/updates/GAME/android.json.\n";

// "--name value" options and "--flag" switches, each allowed once.
struct Options {
  // Keys keep their dashes, as in values["--game"].
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
};

// The two sets of names decide how a word is read. A name from `value_names` takes the next word
// whatever it looks like, so in "--notes --force" the notes become "--force" and no switch is set.
// A word in neither set ends the parse with an error.
Result<Options> parse_options(std::span<const std::string_view> args,
                              const std::set<std::string>& value_names,
                              const std::set<std::string>& flag_names) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name(args[i]);
    if (flag_names.contains(name)) {
      options.flags.insert(name);
    } else if (value_names.contains(name)) {
      if (i + 1 >= args.size()) return Error{name + " needs a value"};
      // The ++i steps over the value so that the loop does not read it as an option. emplace does
      // not overwrite: for a repeated name it reports false, which becomes the error.
      if (!options.values.emplace(name, std::string(args[++i])).second) {
        return Error{name + " is given twice"};
      }
    } else {
      return Error{"unknown argument \"" + name + "\""};
    }
  }
  return options;
}

// Reports the first missing name in the order given. The commands dereference value() without a
// test for the names they passed here, so an option used that way must be listed in this call. An
// empty value counts as given.
Status require(const Options& options, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!options.values.contains(name)) return Error{std::string(name) + " is required"};
  }
  return okStatus();
}

std::optional<std::string> value(const Options& options, const std::string& name) {
  auto it = options.values.find(name);
  if (it == options.values.end()) return std::nullopt;
  return it->second;
}

// A new file that must not exist yet, with the given mode from the start.
Status write_new_file(const fs::path& path, std::string_view bytes, mode_t mode) {
  // O_EXCL makes the check and the creation one step, so a file that appears at the last moment is
  // not overwritten. Passing the mode to open means a secret file is at no time open to other
  // users; the umask can only narrow it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return Error{path.string() + " already exists; nothing was replaced"};
    return Error{"cannot write " + path.string() + ": " + std::strerror(errno)};
  }
  // A short write counts as a failure, and fsync must succeed too, so success means the bytes were
  // handed to the disk and not just to the cache.
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  bool saved = written && ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is closed even when the write
  // failed.
  if (::close(fd) != 0 || !saved) return Error{"cannot write " + path.string()};
  return okStatus();
}

// Steps that need no disk writes come first: options, the check for an existing key, the
// passphrase, the encryption. Only then are the folder and files made, so a refused passphrase
// leaves nothing behind. Standard output receives the public key text alone, which lets a script
// capture it, while messages go to the error stream.
int keygen(std::span<const std::string_view> args, const CliEdges& edges) {
  Result<Options> options = parse_options(args, {"--out"}, {"--unencrypted"});
  // The comma form, used throughout, prints first and then returns the number after the comma.
  if (!options) return *edges.err << options.error() << "\n" << kUsage, 2;
  if (Status s = require(*options, {"--out"}); !s) return *edges.err << s.error() << "\n", 2;
  fs::path folder = *value(*options, "--out");
  fs::path public_file = folder / kPublicKeyName;
  fs::path secret_file = folder / kSecretKeyName;
  std::error_code error;
  // Checking now spares the user a passphrase prompt that would lead nowhere. write_new_file
  // refuses again later, which covers a file created in the meantime.
  if (fs::exists(public_file, error) || fs::exists(secret_file, error)) {
    *edges.err << "a release key already exists in " << folder.string()
               << "; nothing was replaced\n";
    return 1;
  }

  std::optional<std::string> passphrase;
  if (!options->flags.contains("--unencrypted")) {
    Result<std::string> given = edges.passphrase("Passphrase for the new release key", true);
    if (!given) return *edges.err << given.error() << "\n", 1;
    passphrase = *given;
  }
  KeyPair keys = generate_key_pair();
  // Without limits from the caller the costly "sensitive" key derivation is used; a caller that
  // sets kdf_limits can make it cheaper.
  zaq::Result<std::string> secret =
      secret_key_file(keys, passphrase, edges.kdf_limits.value_or(sensitive_kdf_limits()));
  // Wiped before `secret` is checked, so the error path below does not skip it. The public half of
  // `keys` stays intact and is still needed for the public file and the printed text.
  if (passphrase) sodium_memzero(passphrase->data(), passphrase->size());
  sodium_memzero(keys.secret_key.data(), keys.secret_key.size());
  if (!secret) return *edges.err << secret.error() << "\n", 1;

  fs::create_directories(folder, error);
  if (error)
    return *edges.err << "cannot make " << folder.string() << ": " << error.message() << "\n", 1;
  // The secret file goes first: if it cannot be written, no public key is left without its
  // partner. Only the owner may read it (0600), while the public file is open to all readers
  // (0644).
  Status wrote_secret = write_new_file(secret_file, *secret, 0600);
  sodium_memzero(secret->data(), secret->size());
  if (!wrote_secret) return *edges.err << wrote_secret.error() << "\n", 1;
  if (Status s = write_new_file(public_file, public_key_file(keys), 0644); !s) {
    return *edges.err << s.error() << "\n", 1;
  }
  *edges.err << "wrote " << public_file.string() << " and " << secret_file.string()
             << (passphrase ? " (encrypted)" : " (NOT encrypted)")
             << "; build the game with ZAQPOP_UPDATE_PUBKEY set to:\n";
  *edges.out << public_key_text(keys) << "\n";
  return 0;
}

// Reads the key file, parses it, and asks for a passphrase only when the file says it is
// encrypted. The caller gets the opened key pair and has to wipe it, as publish does.
Result<KeyPair> load_secret_key(const fs::path& path, const CliEdges& edges) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read the secret key " + path.string()};
  std::ostringstream text;
  text << in.rdbuf();
  std::string contents = text.str();
  zaq::Result<SecretKeyFile> file = parse_secret_key_file(contents);
  // The file's text holds the key material, so it is overwritten as soon as it is parsed, before a
  // parse error can return.
  sodium_memzero(contents.data(), contents.size());
  if (!file) return Error{path.string() + ": " + file.error()};
  std::optional<std::string> passphrase;
  if (file->encrypted) {
    Result<std::string> given = edges.passphrase("Passphrase for " + path.string(), false);
    if (!given) return Error{given.error()};
    passphrase = *given;
  }
  // For an unencrypted file `passphrase` is still empty here, and open_secret_key gets none.
  zaq::Result<KeyPair> keys = open_secret_key(*file, passphrase);
  // Both wipes come before the check of `keys`, so a wrong passphrase takes the same path as a
  // right one.
  if (passphrase) sodium_memzero(passphrase->data(), passphrase->size());
  sodium_memzero(file->record.data(), file->record.size());
  if (!keys) return Error{keys.error()};
  return std::move(keys).value();
}

// A passphrase file's first line, without its line break.
Result<std::string> read_pass_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read the passphrase file " + path.string()};
  std::string line;
  // Later lines are ignored. getline drops the "\n" and the next line drops the "\r" of a Windows
  // line ending, so "secret\r\n" gives "secret".
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The code-signing certificate and its key as the publish options name them; nothing when no
// certificate is given.
Result<std::optional<AuthenticodeKey>> authenticode_key(const Options& options,
                                                       const std::string& game,
                                                       const CliEdges& edges) {
  std::optional<std::string> certificate = value(options, "--authenticode-cert");
  if (!certificate) {
    // These options mean nothing without a certificate. Refusing them keeps a forgotten
    // --authenticode-cert from quietly publishing an unsigned program. --authenticode-ca is not in
    // the list because it serves checking, which needs no certificate of one's own.
    for (const char* name : {"--authenticode-key", "--authenticode-pkcs11-module",
                             "--authenticode-pass-file", "--timestamp-url"}) {
      if (options.values.contains(name)) {
        return Error{std::string(name) + " needs --authenticode-cert"};
      }
    }
    // An empty optional inside a successful Result means that no signing was asked for, which
    // publish must tell apart from an error.
    return std::optional<AuthenticodeKey>();
  }
  AuthenticodeKey key;
  key.certificate = *certificate;
  key.key = value(options, "--authenticode-key");
  if (auto module = value(options, "--authenticode-pkcs11-module")) key.pkcs11_module = *module;
  key.timestamp_url = value(options, "--timestamp-url");
  key.description = game;
  // A passphrase file settles the matter without a look at the key; otherwise needs_passphrase
  // decides whether to ask.
  if (auto file = value(options, "--authenticode-pass-file")) {
    Result<std::string> passphrase = read_pass_file(*file);
    if (!passphrase) return Error{passphrase.error()};
    key.passphrase = *passphrase;
  } else {
    Result<bool> needed = needs_passphrase(key);
    if (!needed) return Error{needed.error()};
    // A token is asked about even though needs_passphrase answers false for it, since its PIN is
    // optional.
    if (*needed || key.pkcs11_module) {
      if (!edges.authenticode_passphrase) return Error{"no passphrase for the code-signing key"};
      Result<std::string> given = edges.authenticode_passphrase(
          "Passphrase for " + *certificate + (key.pkcs11_module ? " (the token's PIN)" : ""),
          *needed);
      // Without an answer, a key that needs a passphrase fails here, while a token goes on with no
      // PIN.
      if (given) {
        key.passphrase = *given;
      } else if (*needed) {
        return Error{given.error()};
      }
    }
  }
  return std::optional<AuthenticodeKey>(std::move(key));
}

// Fills one PublishRequest from the options, opens the release key, then settles the code-signing
// key, and leaves checks and writing to publish_release. Because keys are loaded in that order, a
// bad release key stops the command before a code-signing passphrase is asked for.
int publish(std::span<const std::string_view> args, const CliEdges& edges) {
  Result<Options> options =
      parse_options(args,
                    {"--data", "--game", "--version", "--platform", "--package", "--secret-key",
                     "--notes", "--date", "--base-url", "--authenticode-cert",
                     "--authenticode-key", "--authenticode-pkcs11-module",
                     "--authenticode-pass-file", "--authenticode-ca", "--timestamp-url"},
                    {"--force"});
  if (!options) return *edges.err << options.error() << "\n" << kUsage, 2;
  // Every name listed here is dereferenced below without a test.
  if (Status s = require(
          *options, {"--data", "--game", "--version", "--platform", "--package", "--secret-key"});
      !s) {
    return *edges.err << s.error() << "\n", 2;
  }
  PublishRequest request;
  request.data = *value(*options, "--data");
  request.game = *value(*options, "--game");
  request.version = *value(*options, "--version");
  request.platform = *value(*options, "--platform");
  request.package = *value(*options, "--package");
  request.base_url = value(*options, "--base-url").value_or(ZAQORA_DEFAULT_SERVICE_ORIGIN);
  request.notes = value(*options, "--notes");
  request.date = value(*options, "--date");
  request.force = options->flags.contains("--force");
  request.now = edges.now();
  if (auto ca = value(*options, "--authenticode-ca")) request.authenticode_ca = *ca;

  Result<KeyPair> keys = load_secret_key(*value(*options, "--secret-key"), edges);
  if (!keys) return *edges.err << keys.error() << "\n", 1;
  Result<std::optional<AuthenticodeKey>> authenticode =
      authenticode_key(*options, request.game, edges);
  if (!authenticode) {
    // The release key is already open at this point, so this early return has to wipe it itself.
    sodium_memzero(keys->secret_key.data(), keys->secret_key.size());
    return *edges.err << "not published: " << authenticode.error() << "\n", 1;
  }
  // The request now owns the code-signing passphrase, so the wipe after publishing goes through
  // `request`.
  request.authenticode = std::move(*authenticode);
  Result<Published> published = publish_release(request, *keys);
  // Both secrets are wiped before `published` is examined, so success and failure leave by the
  // same route.
  sodium_memzero(keys->secret_key.data(), keys->secret_key.size());
  if (request.authenticode && request.authenticode->passphrase) {
    sodium_memzero(request.authenticode->passphrase->data(),
                   request.authenticode->passphrase->size());
  }
  if (!published) return *edges.err << "not published: " << published.error() << "\n", 1;
  *edges.out << "published " << request.game << " " << request.version << " for "
             << request.platform << "\n  package  " << published->package.string()
             << "\n  address  " << published->url << "\n  manifest " << published->manifest.string()
             << "\n";
  if (!published->sha256.empty()) *edges.out << "  sha256   " << published->sha256 << "\n";
  // Three outcomes: a signer is named when there is one, a Windows program without one gets a note
  // on the error stream, and other packages get neither. The note does not change the exit status.
  if (published->signer) {
    *edges.out << "  Authenticode: signed by " << *published->signer << "\n";
  } else if (published->windows_program) {
    *edges.err << "note: the Windows program is not Authenticode-signed: Windows warns players "
                  "of an unknown publisher (--authenticode-cert signs it)\n";
  }
  return 0;
}

// Prints the text from describe_releases as it comes; `out` stays empty when that fails.
int list(std::span<const std::string_view> args, const CliEdges& edges) {
  Result<Options> options = parse_options(args, {"--data", "--game"}, {});
  if (!options) return *edges.err << options.error() << "\n" << kUsage, 2;
  if (Status s = require(*options, {"--data", "--game"}); !s) {
    return *edges.err << s.error() << "\n", 2;
  }
  Result<std::string> text =
      describe_releases(*value(*options, "--data"), *value(*options, "--game"));
  if (!text) return *edges.err << text.error() << "\n", 1;
  *edges.out << *text;
  return 0;
}

}  // namespace

int run_release_command(std::span<const std::string_view> args, const CliEdges& edges) {
  // Asking for help is a success and prints to `out`; giving no command is a misuse, so the same
  // text goes to `err` with status 2.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? *edges.err : *edges.out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  std::span<const std::string_view> rest = args.subspan(1);
  // Help is looked for before a command runs, so it wins anywhere on the line and no prompt
  // appears first. It wins even in the place of a value: "publish --notes -h" prints the usage.
  for (std::string_view word : rest) {
    if (word == "--help" || word == "-h") return *edges.out << kUsage, 0;
  }
  if (args[0] == "keygen") return keygen(rest, edges);
  if (args[0] == "publish") return publish(rest, edges);
  if (args[0] == "list") return list(rest, edges);
  *edges.err << "unknown release command \"" << args[0] << "\"\n" << kUsage;
  return 2;
}

// Connects the commands to the real streams, clock and prompts. It sets no kdf_limits, so keygen
// keeps its default cost.
int runReleaseCommand(std::span<const std::string_view> args) {
  CliEdges edges;
  edges.out = &std::cout;
  edges.err = &std::cerr;
  edges.passphrase = read_passphrase;
  // Adapts read_secret to the shape CliEdges expects: the flag telling whether the passphrase is
  // needed is dropped, as authenticode_key itself decides what a missing answer means.
  edges.authenticode_passphrase = [](const std::string& prompt, bool) {
    return read_secret("ZAQORA_AUTHENTICODE_PASSPHRASE", prompt, false);
  };
  // Whole seconds since the Unix epoch; the cast cuts off the fraction.
  edges.now = [] {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
  };
  return run_release_command(args, edges);
}

}  // namespace zaqora::release
