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
#include "release/release_manifest.h"
#include "trusted_comment/trusted_comment.h"

namespace zaqora::release {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return Error{"cannot read " + path.string()};
  return out.str();
}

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
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-._~:/[]").find(c) != std::string_view::npos;
    if (!plain) return Error{"the base address \"" + base + "\" holds a character it may not"};
  }
  return base;
}

}  // namespace

fs::path manifest_path(const fs::path& data, const std::string& game) {
  return data / "updates" / game / "windows.json";
}

Status replace_file_atomically(const fs::path& path, std::string_view bytes, unsigned mode) {
  std::string name = path.filename().string();
  name.insert(0, 1, '.');
  name.append(".XXXXXX");
  std::string temporary = (path.parent_path() / name).string();
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Error{system_error("cannot write beside " + path.string())};
  auto fail = [&](const std::string& what) -> Status {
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
  if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of " + temporary);
  if (::fsync(fd) != 0) return fail("cannot save " + temporary);
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return Error{system_error("cannot save " + temporary)};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Error error{system_error("cannot put " + path.string() + " in place")};
    ::unlink(temporary.c_str());
    return error;
  }
  int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return okStatus();
}

Result<Published> publish_release(const PublishRequest& request, const zaq::KeyPair& keys) {
  if (Status s = check_game_id(request.game); !s) return Error{s.error()};
  if (Status s = check_platform_key(request.platform); !s) return Error{s.error()};
  if (Status s = check_release_version(request.version); !s) return Error{s.error()};
  Result<std::string> base = check_base_url(request.base_url);
  if (!base) return Error{base.error()};
  Result<std::string> package = read_whole(request.package);
  if (!package) return Error{package.error()};
  if (package->empty()) return Error{"the package " + request.package.string() + " is empty"};

  fs::path folder = request.data / "updates" / request.game;
  std::string name = request.game + "-" + request.version + "-" + request.platform + "-" +
                     content_hash(*package) + stored_extension(request.package);
  Published published;
  published.manifest = manifest_path(request.data, request.game);
  published.package = folder / name;
  published.url = *base + "/updates/" + request.game + "/" + name;
  published.trusted_comment = zaq::release_comment_text(
      request.now, name, {request.game, request.version, request.platform});

  std::string signature =
      zaq::encode_base64(zaq::sign_prehashed(keys, *package, published.trusted_comment));
  // The signature must pass the very check the game makes before it is published.
  auto public_key = zaq::parse_public_key(zaq::public_key_text(keys));
  if (!public_key) return Error{public_key.error()};
  if (auto refused = zaq::verify_package(*package, signature, public_key.value())) {
    return Error{"the new signature does not verify: " + refused->message};
  }

  std::optional<std::string> current;
  std::error_code error;
  if (fs::exists(published.manifest, error)) {
    Result<std::string> text = read_whole(published.manifest);
    if (!text) return Error{text.error()};
    current = *text;
  }
  Publication publication{request.version, request.platform, published.url,        signature,
                          request.notes,   request.date,     rfc3339(request.now), request.force};
  Result<json> manifest = merge_manifest(current, publication);
  if (!manifest) return Error{manifest.error()};

  fs::create_directories(folder, error);
  if (error) return Error{"cannot make " + folder.string() + ": " + error.message()};
  if (Status s = replace_file_atomically(published.package, *package); !s) return Error{s.error()};
  if (Status s = replace_file_atomically(published.manifest, manifest->dump(2) + "\n"); !s) {
    return Error{s.error()};
  }
  return published;
}

Result<std::string> describe_releases(const fs::path& data, const std::string& game) {
  if (Status s = check_game_id(game); !s) return Error{s.error()};
  fs::path folder = data / "updates" / game;
  fs::path manifest_file = manifest_path(data, game);
  std::ostringstream out;
  std::error_code error;
  if (!fs::exists(manifest_file, error)) {
    out << game << ": nothing published (no " << manifest_file.string() << ")\n";
  } else {
    Result<std::string> text = read_whole(manifest_file);
    if (!text) return Error{text.error()};
    json manifest = json::parse(*text, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version")) {
      return Error{manifest_file.string() + " is not a release manifest"};
    }
    out << game << " " << manifest["version"].get<std::string>();
    if (manifest.contains("pub_date"))
      out << ", published " << manifest["pub_date"].get<std::string>();
    out << "\n";
    if (manifest.contains("notes"))
      out << "  notes: " << manifest["notes"].get<std::string>() << "\n";
    if (manifest.contains("platforms") && manifest["platforms"].is_object()) {
      for (const auto& [platform, entry] : manifest["platforms"].items()) {
        std::string url = entry.value("url", "");
        std::string file = url.substr(url.rfind('/') + 1);
        bool present = !file.empty() && fs::is_regular_file(folder / file, error);
        out << "  " << platform << "  " << url << (present ? "" : "  (package missing!)") << "\n";
      }
    }
  }
  if (fs::is_directory(folder, error)) {
    out << "stored packages:\n";
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      std::string file = entry.path().filename().string();
      if (!entry.is_regular_file() || file == "windows.json" || file == "android.json" ||
          file.starts_with(".")) {
        continue;
      }
      files.emplace_back(file, entry.file_size());
    }
    std::sort(files.begin(), files.end());
    for (const auto& [file, size] : files) out << "  " << file << "  " << size << " bytes\n";
  }
  return out.str();
}

}  // namespace zaqora::release
