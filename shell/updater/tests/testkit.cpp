#include "updater/tests/testkit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zaqpop::updater::testkit {
namespace {

std::vector<char*> argv_of(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

struct FileActions {
  posix_spawn_file_actions_t value;
  FileActions() { posix_spawn_file_actions_init(&value); }
  ~FileActions() { posix_spawn_file_actions_destroy(&value); }
};

}  // namespace

void run_or_fail(const std::vector<std::string>& command, const fs::path& log) {
  FileActions actions;
  posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.value, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions.value, 1, 2);
  std::vector<char*> argv = argv_of(command);
  pid_t pid;
  if (int rc = posix_spawn(&pid, argv[0], &actions.value, nullptr, argv.data(), environ)) {
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(rc));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line;
    for (const std::string& part : command) line += part + " ";
    throw std::runtime_error("failed: " + line + "\n" + read_file(log));
  }
}

MinisignKey make_minisign_key(const fs::path& folder, const std::string& name) {
  MinisignKey key{folder / (name + ".pub"), folder / (name + ".key"), ""};
  run_or_fail({ZAQPOP_MINISIGN, "-G", "-W", "-f", "-p", key.public_file, "-s", key.secret_file},
              folder / "minisign.log");
  key.public_base64 = base64(read_file(key.public_file));
  return key;
}

std::string sign(const MinisignKey& key, std::string_view bytes, const fs::path& folder,
                 Signing signing, const std::string& trusted_comment) {
  static int serial = 0;
  fs::path file = folder / ("signed-" + std::to_string(++serial));
  fs::path signature = file;
  signature += ".minisig";
  write_file(file, bytes);
  std::vector<std::string> command = {
      ZAQPOP_MINISIGN, "-S", "-s", key.secret_file, "-m", file, "-x", signature};
  if (signing == Signing::kLegacy) command.insert(command.begin() + 2, "-l");
  if (!trusted_comment.empty()) command.insert(command.end(), {"-t", trusted_comment});
  run_or_fail(command, folder / "minisign.log");
  return base64(read_file(signature));
}

Certificates make_certificates(const fs::path& folder) {
  Certificates made{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  fs::path log = folder / "openssl.log";
  fs::path ca_key = folder / "ca.key";
  fs::path request = folder / "server.csr";
  fs::path extensions = folder / "server.ext";
  run_or_fail({ZAQPOP_OPENSSL,
               "req",
               "-x509",
               "-newkey",
               "ec",
               "-pkeyopt",
               "ec_paramgen_curve:P-256",
               "-nodes",
               "-keyout",
               ca_key,
               "-out",
               made.ca,
               "-days",
               "2",
               "-subj",
               "/CN=zaqpop updater test authority",
               "-addext",
               "basicConstraints=critical,CA:TRUE",
               "-addext",
               "keyUsage=critical,keyCertSign,cRLSign"},
              log);
  run_or_fail({ZAQPOP_OPENSSL, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-nodes", "-keyout", made.server_key, "-out", request, "-subj", "/CN=127.0.0.1"},
              log);
  write_file(extensions,
             "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
             "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
  run_or_fail({ZAQPOP_OPENSSL, "x509", "-req", "-in", request, "-CA", made.ca, "-CAkey", ca_key,
               "-CAcreateserial", "-out", made.server_cert, "-days", "2", "-extfile", extensions},
              log);
  return made;
}

LoopbackServer::LoopbackServer(const fs::path& root, const Certificates& certificates,
                               const fs::path& log)
    : log_(log) {
  write_file(log_, "");
  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  FileActions actions;
  posix_spawn_file_actions_adddup2(&actions.value, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions.value, from_child[1], 1);
  std::vector<std::string> command = {ZAQPOP_NODE,
                                      ZAQPOP_TEST_SERVER,
                                      fs::canonical(root),
                                      certificates.server_cert,
                                      certificates.server_key,
                                      log_};
  std::vector<char*> argv = argv_of(command);
  int rc = posix_spawn(&pid_, argv[0], &actions.value, nullptr, argv.data(), environ);
  close(to_child[0]);
  close(from_child[1]);
  stdin_fd_ = to_child[1];
  if (rc != 0) {
    close(from_child[0]);
    throw std::runtime_error(std::string("cannot start node: ") + std::strerror(rc));
  }
  std::string line;
  pollfd wait_for{from_child[0], POLLIN, 0};
  char c;
  while (poll(&wait_for, 1, 15000) > 0 && read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
  close(from_child[0]);
  nlohmann::json ports = nlohmann::json::parse(line, nullptr, false);
  if (!ports.is_object() || !ports.contains("https")) {
    throw std::runtime_error("the test server did not start: '" + line + "'");
  }
  https_port_ = ports["https"].get<int>();
  http_port_ = ports["http"].get<int>();
}

LoopbackServer::~LoopbackServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string LoopbackServer::https_url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + path;
}

std::string LoopbackServer::http_url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

std::vector<std::string> LoopbackServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(log_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zaqpop::updater::testkit

#include <zip.h>

namespace zaqpop::updater::testkit {

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries,
                     const fs::path& folder) {
  static int serial = 0;
  fs::path file = folder / ("archive-" + std::to_string(++serial) + ".zip");
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  return read_file(file);
}

UpdateService::UpdateService()
    : certificates_(make_certificates(temp_.path())),
      publisher_key_(make_minisign_key(temp_.path(), "publisher")),
      other_key_(make_minisign_key(temp_.path(), "other")) {
  fs::create_directories(temp_.path() / "www");
  server_ = std::make_unique<LoopbackServer>(temp_.path() / "www", certificates_,
                                             temp_.path() / "requests.log");
}

std::string UpdateService::publish(const std::string& path, std::string_view bytes) {
  fs::path file = temp_.path() / "www" / fs::path(path).relative_path();
  fs::create_directories(file.parent_path());
  write_file(file, bytes);
  return server_->https_url(path);
}

std::string UpdateService::sign(std::string_view bytes, Signing signing,
                                const std::string& trusted_comment) const {
  return testkit::sign(publisher_key_, bytes, temp_.path(), signing, trusted_comment);
}

}  // namespace zaqpop::updater::testkit
