// What the updater's tests share: temporary folders, signing with Debian's minisign tool,
// a test certificate authority made with openssl, and a loopback HTTPS server.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "updater/install.h"

namespace zaqpop::updater::testkit {

namespace fs = std::filesystem;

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
std::string base64(std::string_view bytes);

// Runs a program to its end; fails the calling test with its output when it fails.
void run_or_fail(const std::vector<std::string>& command, const fs::path& log);

struct MinisignKey {
  fs::path public_file;
  fs::path secret_file;
  std::string public_base64;  // the form the updater carries: base64 of the public-key file
};

// A fresh minisign key pair without a password.
MinisignKey make_minisign_key(const fs::path& folder, const std::string& name);

enum class Signing { kPrehashed, kLegacy };

// The base64 of the minisign signature file for `bytes`, as a release manifest carries it.
// An empty `trusted_comment` keeps minisign's own.
std::string sign(const MinisignKey& key, std::string_view bytes, const fs::path& folder,
                 Signing signing = Signing::kPrehashed, const std::string& trusted_comment = "");

struct Certificates {
  fs::path ca;           // the test authority's certificate, handed to the updater
  fs::path server_cert;  // for the IP address 127.0.0.1 only
  fs::path server_key;
};

Certificates make_certificates(const fs::path& folder);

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
