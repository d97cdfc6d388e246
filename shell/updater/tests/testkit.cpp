/*
 * Runs the web server that the updater tests download from and prepares what it serves. A Node
 * child process serves a www folder inside a temporary folder, prints its ports as one line of
 * JSON and logs requests to a file that is read back on demand. Publishing is just writing a file
 * under www, so a test can replace a manifest while the server runs.
 */
#include "updater/tests/testkit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace zaqpop::updater::testkit {

LoopbackServer::LoopbackServer(const fs::path& root, const Certificates& certificates,
                               const fs::path& log)
    : log_(log) {
  // Creates the log at once, so requests() finds an empty file, not a missing one, before the
  // first request.
  write_file(log_, "");
  int to_child[2];
  int from_child[2];
  // Close-on-exec keeps these ends out of processes started later; a stray copy of to_child[1]
  // would hold the server's input open after the destructor closes it.
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  try {
    pid_ = zaq::testing::start_process({ZAQPOP_NODE, ZAQPOP_TEST_SERVER, fs::canonical(root),
                                        certificates.server_cert, certificates.server_key, log_},
                                       to_child[0], from_child[1]);
  } catch (...) {
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    throw;
  }
  // With the parent's copy of the child's output end closed, a child that dies gives end of file
  // at once instead of a wait for the timeout.
  close(to_child[0]);
  close(from_child[1]);
  stdin_fd_ = to_child[1];
  std::string line;
  // The 15 seconds apply to each byte awaited, not to the whole line. A timeout or early end
  // leaves a partial line, which the JSON check below rejects.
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
  // Numbers the files so that archives made in one folder do not overwrite each other.
  static int serial = 0;
  fs::path file = folder / ("archive-" + std::to_string(++serial) + ".zip");
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so entries
    // must stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // The archive owns a source only once it has been added, so a failed one is freed here.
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
  // relative_path drops the leading slash; joined with an absolute path, the www folder would be
  // discarded.
  fs::path file = temp_.path() / "www" / fs::path(path).relative_path();
  fs::create_directories(file.parent_path());
  write_file(file, bytes);
  return server_->https_url(path);
}

std::string UpdateService::sign(std::string_view bytes, Signing signing,
                                const std::string& trusted_comment) const {
  // The qualified name is needed because the member sign hides the free function.
  return testkit::sign(publisher_key_, bytes, temp_.path(), signing, trusted_comment);
}

}  // namespace zaqpop::updater::testkit
