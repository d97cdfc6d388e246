// What the shared libraries' tests (and the programs' tests built on them) use: a temporary
// folder, whole-file reads and writes, and Debian's minisign tool run on files in a folder, so
// our signatures are checked against an independent implementation.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zaq::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view bytes);

// Whether `condition` holds within `limit`, asked every 100 ms.
bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& condition);

struct Run {
  int status;
  std::string output;
};

// Runs minisign with `arguments` (words separated by spaces; paths without spaces), feeding
// `input` on its standard input; answers its exit status and everything it printed.
Run minisign(const fs::path& folder, const std::string& arguments, const std::string& input = "");

struct MinisignKey {
  fs::path public_file;
  fs::path secret_file;
  std::string public_base64;  // the form the updater carries: base64 of the public-key file
};

// A fresh minisign key pair without a password, made by minisign; throws when it fails.
MinisignKey make_minisign_key(const fs::path& folder, const std::string& name);

enum class Signing { kPrehashed, kLegacy };

// The base64 of the minisign signature file for `bytes`, as a release manifest carries it.
// An empty `trusted_comment` keeps minisign's own. Throws when minisign fails.
std::string sign(const MinisignKey& key, std::string_view bytes, const fs::path& folder,
                 Signing signing = Signing::kPrehashed, const std::string& trusted_comment = "");

}  // namespace zaq::testing
