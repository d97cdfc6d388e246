// What the updater's tests share: a loopback HTTPS server serving what a test puts on it,
// packages signed with Debian's minisign tool, and the shared test helpers (temporary folders,
// minisign, a test certificate authority made with openssl).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base64/base64.h"
#include "support/release_service.h"
#include "testing/testing.h"
#include "updater/install.h"

namespace zaqpop::updater::testkit {

namespace fs = std::filesystem;

using zaq::testing::Certificates;
using zaq::testing::make_certificates;
using zaq::testing::make_minisign_key;
using zaq::testing::MinisignKey;
using zaq::testing::read_file;
using zaq::testing::run_or_fail;
using zaq::testing::sign;
using zaq::testing::Signing;
using zaq::testing::TempDir;
using zaq::testing::write_file;

// Base64 of bytes, as a release manifest carries a signature file.
inline std::string base64(std::string_view bytes) { return zaq::encode_base64(bytes); }

// Serves `root` on 127.0.0.1 over HTTPS (and plain HTTP on a second port).
class LoopbackServer {
 public:
  LoopbackServer(const fs::path& root, const Certificates& certificates, const fs::path& log);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string https_url(const std::string& path) const;
  std::string http_url(const std::string& path) const;
  // Every request so far, one "<scheme> <method> <path>" line each.
  std::vector<std::string> requests() const;

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int https_port_ = 0;
  int http_port_ = 0;
};

// A ZIP archive of the given (name, bytes) entries, made with libzip.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries,
                     const fs::path& folder);

// The publisher's side for one test suite: keys, certificates and the loopback server.
class UpdateService {
 public:
  UpdateService();
  const fs::path& folder() const { return temp_.path(); }
  const Certificates& certificates() const { return certificates_; }
  const MinisignKey& publisher_key() const { return publisher_key_; }
  const MinisignKey& other_key() const { return other_key_; }
  LoopbackServer& server() { return *server_; }

  // Puts a file on the server and answers its HTTPS address.
  std::string publish(const std::string& path, std::string_view bytes);
  std::string sign(std::string_view bytes, Signing signing = Signing::kPrehashed,
                   const std::string& trusted_comment = "") const;

 private:
  TempDir temp_;
  Certificates certificates_;
  MinisignKey publisher_key_;
  MinisignKey other_key_;
  std::unique_ptr<LoopbackServer> server_;
};

// Records the command lines it is asked to start instead of starting anything.
class RecordingStarter final : public ProcessStarter {
 public:
  Status start(const CommandLine& command_line) override {
    started.push_back(command_line);
    return success();
  }
  std::vector<CommandLine> started;
};

}  // namespace zaqpop::updater::testkit
