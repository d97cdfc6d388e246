// The publisher's side of the update tests, made the way a publisher makes it: update-signing
// keys from `zaqora-service release keygen`, releases from `release publish`, served by the real
// `zaqora-service serve` over TLS on a loopback port with a certificate authority made for the
// run. The release commands' own tests use the same store layout and command words in-process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace zaq::testing {

std::string read_or_empty(const fs::path& path);

// Starts a program with `input` and `output` as its standard input and output (error goes where
// it goes for the test); answers its process id, throws when it cannot start.
pid_t start_process(std::vector<std::string> command, int input, int output);

// Runs a program to its end; throws with what it printed when it fails.
void run_or_fail(const std::vector<std::string>& command, const fs::path& log);

struct Certificates {
  fs::path ca;           // the test authority's certificate, handed to the program under test
  fs::path server_cert;  // for the address 127.0.0.1, and a name where one is asked for
  fs::path server_key;
};

// A test certificate authority and a server certificate it signed, made with openssl. The
// server's certificate names 127.0.0.1 and, when given, the DNS name `name` too.
Certificates make_certificates(const fs::path& folder, const std::string& name = "");

// A program with its standard output and error appended to a file and its standard input
// empty; HOME and XDG_* are dropped from the environment and `extra_environment` added. Ended
// (SIGTERM, then SIGKILL after ten seconds) and reaped when dropped.
class Child {
 public:
  Child(std::vector<std::string> command, const std::vector<std::string>& extra_environment,
        const fs::path& output);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status (128 + signal when killed) once the program has ended within `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Where the release commands keep keys and releases under one folder: key pairs in
// <folder>/<name>/zaqora-release.{key,pub}, the service's data folder in <folder>/data.
class ReleaseStore {
 public:
  explicit ReleaseStore(fs::path folder) : folder_(std::move(folder)) {}

  fs::path key_folder(const std::string& name = "keys") const { return folder_ / name; }
  fs::path secret_key(const std::string& name = "keys") const;
  fs::path public_key_file(const std::string& name = "keys") const;
  fs::path data() const { return folder_ / "data"; }
  fs::path manifest_file(const std::string& game = "zaqpop") const;
  nlohmann::json manifest(const std::string& game = "zaqpop") const;
  // The stored package the manifest's entry for `platform` points at.
  fs::path stored_package(const std::string& platform, const std::string& game = "zaqpop") const;

  // The words after `release` that make key pair `name`, and that publish `package` of zaqpop
  // signed with key pair `key` for addresses under `base_url`.
  std::vector<std::string> keygen_words(const std::string& name, bool encrypted) const;
  std::vector<std::string> publish_words(const std::string& version, const std::string& platform,
                                         const fs::path& package, const std::string& base_url,
                                         const std::string& key = "keys") const;

 private:
  fs::path folder_;
};

// A release store served by the real zaqora-service over TLS; key pairs "keys" (the one the
// program under test trusts) and "other" are made when it starts. The service listens on
// 127.0.0.1; `host` is the name its addresses use (Wine's certificate check needs "localhost").
class ReleaseService {
 public:
  explicit ReleaseService(fs::path service_program, const std::string& host = "127.0.0.1");
  ~ReleaseService();
  ReleaseService(const ReleaseService&) = delete;
  ReleaseService& operator=(const ReleaseService&) = delete;

  const fs::path& folder() const { return temp_.path(); }
  const ReleaseStore& store() const { return store_; }
  const Certificates& certificates() const { return certificates_; }
  const std::string& origin() const { return origin_; }  // https://<host>:<port>
  std::string endpoint() const { return origin_ + "/updates/zaqpop/windows.json"; }
  // The form the program is built with: base64 of the public-key file of "keys".
  const std::string& public_key() const { return public_key_; }

  // `zaqora-service release <words>`; answers its first line of output, throws with everything
  // it printed when it fails.
  std::string release(std::vector<std::string> words);
  void publish(const std::string& version, const std::string& platform, const fs::path& package,
               const std::string& key = "keys", bool force = false);
  // Changes one byte in the middle of the stored package for `platform`, after signing.
  void tamper_with_package(const std::string& platform);

 private:
  fs::path program_;
  TempDir temp_;
  ReleaseStore store_;
  Certificates certificates_;
  std::string public_key_;
  std::unique_ptr<Child> service_;
  std::string origin_;
};

}  // namespace zaq::testing
