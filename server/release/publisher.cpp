/*
 * Publishes one signed package into the data folder and describes what is stored there.
 * publish_release checks the request's words, gets the final bytes from prepare_package, names the
 * file by their hash, signs and verifies them, and works out the new manifest from the current
 * one, all before its first write to the data folder. The package is stored before the manifest,
 * so the new manifest appears only once the file it names is in place. describe_releases reads the
 * same folder back as text.
 */
#include "release/publisher.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base64/base64.h"
#include "minisign/verify.h"
#include "release/android_bundle.h"
#include "release/release_manifest.h"
#include "release/scratch_folder.h"
#include "trusted_comment/trusted_comment.h"

namespace zaqora::release {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads errno, so it must be called before any cleanup that could change it.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  std::ostringstream out;
  out << in.rdbuf();
  // Only a read failure counts. Copying an empty file sets the fail bit on `out`, not on `in`, and
  // gives an empty string, which prepare_package refuses with its own message.
  if (in.bad()) return Error{"cannot read " + path.string()};
  return out.str();
}

// Formats in UTC, as the closing Z claims: 0 becomes 1970-01-01T00:00:00Z.
std::string rfc3339(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The package's own name decides nothing but the extension kept for the stored copy.
std::string stored_extension(const fs::path& package) {
  std::string ext = package.extension().string();
  // The length includes the dot, so one to seven characters may follow it. ".exe" is kept,
  // "x.tar.gz" keeps only ".gz", and ".AppImage" is dropped, being nine long and holding capitals.
  // A dropped extension leaves the stored name without one.
  if (ext.size() < 2 || ext.size() > 8) return "";
  for (char c : ext.substr(1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "";
  }
  return ext;
}

std::string content_hash(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                     0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Ten of the 32 digest bytes are used, two hex digits each, so the text has 20 digits; a byte of
  // 0x3F adds "3f".
  for (std::size_t i = 0; i < 10; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

// An HTTPS origin, optionally with a path, and nothing that could bend the address.
Result<std::string> check_base_url(std::string base) {
  while (base.ends_with('/')) base.pop_back();
  if (!base.starts_with("https://") || base.size() == 8) {
    return Error{"the base address \"" + base + "\" is not an HTTPS address"};
  }
  for (char c : base) {
    // `?`, `#`, `@` and `%` are left out, so the address can carry no query, fragment, user part
    // or escapes. The brackets allow an IPv6 host.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-._~:/[]").find(c) != std::string_view::npos;
    if (!plain) return Error{"the base address \"" + base + "\" holds a character it may not"};
  }
  return base;
}

}  // namespace

// Every platform other than android shares this file, Linux keys included, whatever its name
// suggests.
fs::path manifest_path(const fs::path& data, const std::string& game) {
  return data / "updates" / game / "windows.json";
}

fs::path android_manifest_path(const fs::path& data, const std::string& game) {
  return data / "updates" / game / "android.json";
}

Status replace_file_atomically(const fs::path& path, std::string_view bytes, unsigned mode) {
  // For windows.json the pattern is ".windows.json.XXXXXX". Being in the same folder keeps the
  // rename within one filesystem, and the leading dot makes describe_releases skip a leftover.
  std::string name = path.filename().string();
  name.insert(0, 1, '.');
  name.append(".XXXXXX");
  std::string temporary = (path.parent_path() / name).string();
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Error{system_error("cannot write beside " + path.string())};
  auto fail = [&](const std::string& what) -> Status {
    // The message is built before close and unlink, since either may overwrite errno.
    Error error{system_error(what)};
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  };
  for (std::string_view rest = bytes; !rest.empty();) {
    ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + temporary);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // mkostemp creates the file readable by its owner only, so the wanted mode is set explicitly;
  // fchmod is not narrowed by the umask.
  if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of " + temporary);
  // The bytes must reach the disk before the rename does, or a crash could leave the final name on
  // an incomplete file.
  if (::fsync(fd) != 0) return fail("cannot save " + temporary);
  // This does not go through `fail`, which would close the same descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return Error{system_error("cannot save " + temporary)};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Error error{system_error("cannot put " + path.string() + " in place")};
    ::unlink(temporary.c_str());
    return error;
  }
  // Syncing the folder makes the rename itself last through a crash. The new file is already in
  // place by now, so trouble here does not turn the result into an error.
  int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return okStatus();
}

namespace {

// The package's bytes as they will be published: a Windows program signed with Authenticode
// when a certificate is given, or its own signature checked when it has one; the Android bundle
// packed from the site folder.
Result<std::string> prepare_package(const PublishRequest& request, Published& published) {
  std::error_code error;
  // A folder is packed here; any other Android path is read as a file and must begin like a zip
  // holding at least one entry.
  if (request.platform == kAndroidPlatform && fs::is_directory(request.package, error)) {
    return pack_site(request.package);
  }
  Result<std::string> package = read_whole(request.package);
  if (!package) return Error{package.error()};
  if (package->empty()) return Error{"the package " + request.package.string() + " is empty"};
  if (request.platform == kAndroidPlatform) {
    if (!package->starts_with("PK\x03\x04")) {
      return Error{"the Android package " + request.package.string() +
                   " is neither the web build's folder nor a zip"};
    }
    return package;
  }

  published.windows_program = is_windows_program(*package);
  bool signed_before = published.windows_program && has_authenticode_signature(*package);
  // Without a certificate, a package that carries no signature passes through unchanged, and
  // `published.signer` stays empty. Linux packages take this way too.
  if (!request.authenticode && !signed_before) return package;
  // Only a request with a certificate can get here with another kind of file, because
  // signed_before already implies a Windows program.
  if (!published.windows_program) {
    return Error{"the package " + request.package.string() +
                 " is not a Windows program, so it cannot carry an Authenticode signature"};
  }
  ScratchFolder scratch;
  if (scratch.path().empty()) return Error{"cannot make a scratch folder"};
  fs::path unsigned_copy = scratch.path() / "package.exe";
  fs::path signed_copy = scratch.path() / "signed.exe";
  // The Authenticode functions work on files, so the bytes go into a scratch copy, and the
  // caller's package is never modified.
  if (Status s = replace_file_atomically(unsigned_copy, *package, 0600); !s) {
    return Error{s.error()};
  }
  if (request.authenticode) {
    if (Status s = authenticode_sign(*request.authenticode, unsigned_copy, signed_copy); !s) {
      return Error{s.error()};
    }
  } else {
    // The package already carries its signature, so the check below runs on the copy as it is.
    signed_copy = unsigned_copy;
  }
  // The signature must pass the check Windows makes before anything is published.
  Result<std::string> signer = authenticode_verify(signed_copy, request.authenticode_ca);
  if (!signer) {
    return Error{std::string(request.authenticode ? "the new Authenticode signature"
                                                  : "the package's Authenticode signature") +
                 " does not verify: " + signer.error()};
  }
  published.signer = *signer;
  // Signing changes the file, so the result is read back: the content hash and the minisign
  // signature must cover these bytes, not the ones first read.
  return read_whole(signed_copy);
}

}  // namespace

Result<Published> publish_release(const PublishRequest& request, const zaq::KeyPair& keys) {
  // The game id and platform become parts of a path and an address, so they are checked before
  // either is built. Neither may hold a slash or a dot.
  if (Status s = check_game_id(request.game); !s) return Error{s.error()};
  if (Status s = check_platform_key(request.platform); !s) return Error{s.error()};
  if (Status s = check_release_version(request.version); !s) return Error{s.error()};
  Result<std::string> base = check_base_url(request.base_url);
  if (!base) return Error{base.error()};
  bool android = request.platform == kAndroidPlatform;

  Published published;
  Result<std::string> package = prepare_package(request, published);
  if (!package) return Error{package.error()};

  fs::path folder = request.data / "updates" / request.game;
  // Game chess, version 0.3.3 and platform windows-x86_64 give "chess-0.3.3-windows-x86_64-", 20
  // hex digits and ".exe". Changed bytes get a new name, so republishing a version does not
  // overwrite the file the current manifest points to.
  std::string name = request.game + "-" + request.version + "-" + request.platform + "-" +
                     content_hash(*package) +
                     (android ? std::string(".zip") : stored_extension(request.package));
  published.manifest =
      android ? android_manifest_path(request.data, request.game)
              : manifest_path(request.data, request.game);
  published.package = folder / name;
  published.url = *base + "/updates/" + request.game + "/" + name;
  published.trusted_comment = zaq::release_comment_text(
      request.now, name, {request.game, request.version, request.platform});

  // The trusted comment is signed along with the package and contains details such as the file
  // name, so the name must be final before this step.
  std::string signature =
      zaq::encode_base64(zaq::sign_prehashed(keys, *package, published.trusted_comment));
  // The signature must pass the very check the game makes before it is published.
  auto public_key = zaq::parse_public_key(zaq::public_key_text(keys));
  if (!public_key) return Error{public_key.error()};
  // verify_package answers a refusal, so a value here means failure. The key passes through its
  // text form first, which also tests that form.
  if (auto refused = zaq::verify_package(*package, signature, public_key.value())) {
    return Error{"the new signature does not verify: " + refused->message};
  }

  std::optional<std::string> current;
  std::error_code error;
  // No manifest means a first release and leaves `current` empty. One that exists but cannot be
  // read stops the publication instead of being taken for a first release.
  if (fs::exists(published.manifest, error)) {
    Result<std::string> text = read_whole(published.manifest);
    if (!text) return Error{text.error()};
    current = *text;
  }
  // A placeholder that both branches below overwrite.
  Result<json> manifest = Error{""};
  if (android) {
    published.sha256 = sha256_hex(*package);
    // The values are matched by position, so their order here must follow the receiving type.
    manifest = android_manifest(current, {request.version, published.url, published.sha256,
                                          signature, request.notes, request.date,
                                          rfc3339(request.now), request.force});
  } else {
    Publication publication{request.version, request.platform,   published.url,
                            signature,       request.notes,      request.date,
                            rfc3339(request.now), request.force, published.signer};
    manifest = merge_manifest(current, publication);
  }
  if (!manifest) return Error{manifest.error()};

  // The first change to the data folder. Checks that can refuse belong above this line.
  fs::create_directories(folder, error);
  if (error) return Error{"cannot make " + folder.string() + ": " + error.message()};
  if (Status s = replace_file_atomically(published.package, *package); !s) return Error{s.error()};
  if (Status s = replace_file_atomically(published.manifest, manifest->dump(2) + "\n"); !s) {
    return Error{s.error()};
  }
  return published;
}

// Fails for a bad game id or a manifest that exists but cannot be understood. A missing package or
// a game with no releases is reported in the text instead.
Result<std::string> describe_releases(const fs::path& data, const std::string& game) {
  if (Status s = check_game_id(game); !s) return Error{s.error()};
  fs::path folder = data / "updates" / game;
  fs::path manifest_file = manifest_path(data, game);
  fs::path android_file = android_manifest_path(data, game);
  std::ostringstream out;
  std::error_code error;
  // A field that is absent or not a string reads as empty text, so an odd manifest prints blanks
  // instead of throwing.
  auto text_of = [](const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // Whether the file a manifest names is stored; a line that says so when it is not.
  auto stored = [&](const std::string& url) {
    // Takes what follows the last slash. Without a slash, npos + 1 wraps to 0 and the whole text
    // is the name; a trailing slash leaves an empty name, which counts as missing.
    std::string file = url.substr(url.rfind('/') + 1);
    return !file.empty() && fs::is_regular_file(folder / file, error);
  };
  auto read_manifest = [&](const fs::path& file) -> Result<json> {
    Result<std::string> text = read_whole(file);
    if (!text) return Error{text.error()};
    json manifest = json::parse(*text, nullptr, false);
    // With exceptions off, broken JSON parses to a discarded value, which is not an object, so
    // this one test catches it as well.
    if (!manifest.is_object() || text_of(manifest, "version").empty()) {
      return Error{file.string() + " is not a release manifest"};
    }
    return manifest;
  };
  bool has_windows = fs::exists(manifest_file, error);
  bool has_android = fs::exists(android_file, error);
  if (!has_windows && !has_android) {
    out << game << ": nothing published (no " << manifest_file.string() << " and no "
        << android_file.string() << ")\n";
  }
  if (has_windows) {
    Result<json> manifest = read_manifest(manifest_file);
    if (!manifest) return Error{manifest.error()};
    out << game << " " << text_of(*manifest, "version");
    if (manifest->contains("pub_date")) out << ", published " << text_of(*manifest, "pub_date");
    out << "\n";
    if (manifest->contains("notes")) out << "  notes: " << text_of(*manifest, "notes") << "\n";
    if (manifest->contains("platforms") && (*manifest)["platforms"].is_object()) {
      for (const auto& [platform, entry] : (*manifest)["platforms"].items()) {
        if (!entry.is_object()) continue;
        std::string url = text_of(entry, "url");
        bool present = stored(url);
        out << "  " << platform << "  " << url << (present ? "" : "  (package missing!)") << "\n";
        // The signer is the one recorded at publishing; the stored file is not verified again
        // here.
        std::string signer = text_of(entry, "authenticode");
        if (!signer.empty()) {
          out << "    Authenticode: signed by " << signer << "\n";
        } else if (present) {
          // Only the head of the file: whether it is a Windows program at all.
          std::ifstream in(folder / url.substr(url.rfind('/') + 1), std::ios::binary);
          std::string head(4096, '\0');
          in.read(head.data(), static_cast<std::streamsize>(head.size()));
          // A file shorter than 4096 bytes fills only part of the buffer, so the unused zeros are
          // cut off before the test.
          head.resize(static_cast<std::size_t>(in.gcount()));
          if (is_windows_program(head)) {
            out << "    Authenticode: not signed (Windows names no publisher for it)\n";
          }
        }
      }
    }
  }
  if (has_android) {
    Result<json> manifest = read_manifest(android_file);
    if (!manifest) return Error{manifest.error()};
    out << game << " android " << text_of(*manifest, "version");
    if (manifest->contains("pub_date")) out << ", published " << text_of(*manifest, "pub_date");
    out << "\n";
    if (manifest->contains("notes")) out << "  notes: " << text_of(*manifest, "notes") << "\n";
    std::string url = text_of(*manifest, "url");
    out << "  bundle  " << url << (stored(url) ? "" : "  (package missing!)") << "\n";
    out << "    sha256 " << text_of(*manifest, "sha256") << "\n";
  }
  if (fs::is_directory(folder, error)) {
    out << "stored packages:\n";
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      std::string file = entry.path().filename().string();
      // Leaves out the two manifests and dot files. Packages that no manifest names any longer are
      // still listed.
      if (!entry.is_regular_file() || file == "windows.json" || file == "android.json" ||
          file.starts_with(".")) {
        continue;
      }
      files.emplace_back(file, entry.file_size());
    }
    // Directory order is unspecified, so sorting keeps the listing steady. It compares text, which
    // puts 0.10.0 before 0.9.0.
    std::sort(files.begin(), files.end());
    for (const auto& [file, size] : files) out << "  " << file << "  " << size << " bytes\n";
  }
  return out.str();
}

}  // namespace zaqora::release
