/*
 * Builds the server side of the update tests: a temporary folder with a test authority, two
 * signing key pairs, and a running service whose address is learned from its own log.
 * ReleaseService's constructor goes through these in order, because the service needs the
 * certificates and data folder, and its port is known after it has started. ReleaseStore works out
 * paths and command words without running anything; release() runs those words through a
 * short-lived Child, and the server itself is a long-lived one. Failures surface as exceptions
 * carrying the output of the program that failed.
 */
#include "support/release_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <stdexcept>

#include "base64/base64.h"

extern char** environ;

namespace zaq::testing {
namespace {

// The pointers lead into the strings of `words`, so that vector must stay alive and unchanged
// until the spawn has returned. The null at the end is how posix_spawn finds the end of the list.
std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Ties the destroy call to scope, so the throwing paths after a failed spawn release the actions
// too.
struct FileActions {
  posix_spawn_file_actions_t value;
  FileActions() { posix_spawn_file_actions_init(&value); }
  ~FileActions() { posix_spawn_file_actions_destroy(&value); }
};

}  // namespace

// posix_spawn takes command[0] as a path and does not search PATH. The caller owns the process it
// gets back and has to reap it.
pid_t start_process(std::vector<std::string> command, int input, int output) {
  FileActions actions;
  posix_spawn_file_actions_adddup2(&actions.value, input, 0);
  posix_spawn_file_actions_adddup2(&actions.value, output, 1);
  std::vector<char*> argv = argv_of(command);
  pid_t pid = -1;
  if (int rc = posix_spawn(&pid, argv[0], &actions.value, nullptr, argv.data(), environ)) {
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(rc));
  }
  return pid;
}

// The error-code form of exists() makes a failed lookup count as a missing file instead of
// throwing, which suits a log that its program may not have created yet.
std::string read_or_empty(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) ? read_file(path) : "";
}

void run_or_fail(const std::vector<std::string>& command, const fs::path& log) {
  FileActions actions;
  posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.value, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // Comes after descriptor 1 has been opened on the log, so errors and normal output share one
  // file in the order written.
  posix_spawn_file_actions_adddup2(&actions.value, 1, 2);
  std::vector<std::string> words = command;
  std::vector<char*> argv = argv_of(words);
  pid_t pid;
  if (int rc = posix_spawn(&pid, argv[0], &actions.value, nullptr, argv.data(), environ)) {
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(rc));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal counts as failure as well as a nonzero exit. The log is appended to, so the
  // message also holds what earlier commands wrote to the same file.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line;
    for (const std::string& part : command) line += part + " ";
    throw std::runtime_error("failed: " + line + "\n" + read_or_empty(log));
  }
}

Certificates make_certificates(const fs::path& folder, const std::string& name) {
  Certificates made{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  fs::path log = folder / "openssl.log";
  fs::path ca_key = folder / "ca.key";
  fs::path request = folder / "server.csr";
  fs::path extensions = folder / "server.ext";
  // -nodes leaves the key without a passphrase; openssl could not ask for one here, with its input
  // at /dev/null.
  run_or_fail({ZAQ_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-nodes", "-keyout", ca_key, "-out", made.ca, "-days", "2", "-subj",
               "/CN=zaqpop updater test authority", "-addext",
               "basicConstraints=critical,CA:TRUE", "-addext",
               "keyUsage=critical,keyCertSign,cRLSign"},
              log);
  run_or_fail({ZAQ_OPENSSL, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-nodes", "-keyout", made.server_key, "-out", request, "-subj", "/CN=127.0.0.1"},
              log);
  write_file(extensions,
             "subjectAltName=IP:127.0.0.1" + (name.empty() ? "" : ",DNS:" + name) +
                 "\nbasicConstraints=CA:FALSE\n"
             "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
  run_or_fail({ZAQ_OPENSSL, "x509", "-req", "-in", request, "-CA", made.ca, "-CAkey", ca_key,
               "-CAcreateserial", "-out", made.server_cert, "-days", "2", "-extfile", extensions},
              log);
  return made;
}

Child::Child(std::vector<std::string> command, const std::vector<std::string>& extra_environment,
             const fs::path& output) {
  std::vector<char*> argv = argv_of(command);
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view name(*entry);
    // "HOME=" with its equals sign drops that one variable, while "XDG_" drops the whole family,
    // so the child does not pick up the settings of the user running the tests.
    if (name.starts_with("HOME=") || name.starts_with("XDG_")) continue;
    variables.emplace_back(*entry);
  }
  variables.insert(variables.end(), extra_environment.begin(), extra_environment.end());
  std::vector<char*> envp = argv_of(variables);
  FileActions actions;
  posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.value, 1, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions.value, 1, 2);
  if (int rc = posix_spawn(&pid_, argv[0], &actions.value, nullptr, argv.data(), envp.data())) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(rc));
  }
}

// wait_for_exit sets pid_ to -1 once it has reaped the child, so a process already collected is
// not signalled again under a number the system may have reused.
Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!wait_for_exit(std::chrono::seconds(10))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
}

// WNOHANG keeps the check from blocking past the limit. A child killed by SIGTERM (15) gives 143.
// The status is handed out once: with pid_ back at -1, a later call finds nothing.
std::optional<int> Child::wait_for_exit(std::chrono::milliseconds limit) {
  std::optional<int> status;
  wait_until(limit, [&] {
    int raw = 0;
    if (pid_ > 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
      pid_ = -1;
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status.has_value();
  });
  return status;
}

fs::path ReleaseStore::secret_key(const std::string& name) const {
  return key_folder(name) / "zaqora-release.key";
}

fs::path ReleaseStore::public_key_file(const std::string& name) const {
  return key_folder(name) / "zaqora-release.pub";
}

fs::path ReleaseStore::manifest_file(const std::string& game) const {
  return data() / "updates" / game / "windows.json";
}

nlohmann::json ReleaseStore::manifest(const std::string& game) const {
  return nlohmann::json::parse(read_file(manifest_file(game)));
}

fs::path ReleaseStore::stored_package(const std::string& platform, const std::string& game) const {
  std::string url = manifest(game)["platforms"][platform]["url"];
  // Keeps what follows the last slash of the address: ".../zaqpop/setup.exe" gives "setup.exe",
  // looked up in the game's folder.
  return data() / "updates" / game / url.substr(url.rfind('/') + 1);
}

std::vector<std::string> ReleaseStore::keygen_words(const std::string& name,
                                                    bool encrypted) const {
  std::vector<std::string> words = {"keygen", "--out", key_folder(name).string()};
  if (!encrypted) words.push_back("--unencrypted");
  return words;
}

std::vector<std::string> ReleaseStore::publish_words(const std::string& version,
                                                     const std::string& platform,
                                                     const fs::path& package,
                                                     const std::string& base_url,
                                                     const std::string& key) const {
  return {"publish",        "--data",    data().string(),   "--game",
          "zaqpop",         "--version", version,           "--platform",
          platform,         "--package", package.string(),  "--secret-key",
          secret_key(key).string(), "--base-url", base_url};
}

// store_ is built from temp_, so temp_ has to stay declared before it in the class.
ReleaseService::ReleaseService(fs::path service_program, const std::string& host)
    : program_(std::move(service_program)), store_(temp_.path()) {
  if (!fs::exists(program_)) {
    throw std::runtime_error(program_.string() + " is missing: build the service first");
  }
  certificates_ = make_certificates(temp_.path(), host == "127.0.0.1" ? "" : host);
  fs::create_directories(store_.data());
  release(store_.keygen_words("keys", false));
  release(store_.keygen_words("other", false));
  // keygen prints the key text; the same text is base64 of the public-key file it wrote.
  public_key_ = encode_base64(read_file(store_.public_key_file()));

  fs::path log = temp_.path() / "service.log";
  // Port 0 lets the system choose a free port, so runs side by side do not collide; the log line
  // tells which one it was.
  service_ = std::make_unique<Child>(
      std::vector<std::string>{program_.string(), "serve", "--listen", "127.0.0.1:0", "--data",
                               store_.data().string(), "--tls-cert",
                               certificates_.server_cert.string(), "--tls-key",
                               certificates_.server_key.string()},
      std::vector<std::string>{"HOME=" + temp_.path().string()}, log);
  std::smatch match;
  const std::regex listening("listening on https://127\\.0\\.0\\.1:([0-9]+)");
  // `match` holds iterators into `text`, so the string lives outside the lambda and must not
  // change before match[1] is read.
  std::string text;
  wait_until(std::chrono::seconds(60), [&] {
    text = read_or_empty(log);
    return std::regex_search(text, match, listening);
  });
  if (match.empty()) throw std::runtime_error("the service did not start:\n" + text);
  origin_ = "https://" + host + ":" + match[1].str();
}

// Members go in reverse order of declaration, so the service is stopped before temp_, whose folder
// it works in.
ReleaseService::~ReleaseService() = default;

std::string ReleaseService::release(std::vector<std::string> words) {
  fs::path out = temp_.path() / "release.out";
  // Child appends to its output file, so a leftover from the previous command would otherwise
  // supply the first line returned below.
  fs::remove(out);
  words.insert(words.begin(), {program_.string(), "release"});
  Child child(words, {"HOME=" + temp_.path().string()}, out);
  std::optional<int> status = child.wait_for_exit(std::chrono::seconds(120));
  std::string text = read_or_empty(out);
  // An empty optional also differs from 0, so a command still running after 120 seconds is
  // reported as failed; leaving the scope then ends it.
  if (status != 0) throw std::runtime_error("release command failed:\n" + text);
  return text.substr(0, text.find('\n'));
}

void ReleaseService::publish(const std::string& version, const std::string& platform,
                             const fs::path& package, const std::string& key, bool force) {
  std::vector<std::string> words = store_.publish_words(version, platform, package, origin_, key);
  if (force) words.push_back("--force");
  release(words);
}

void ReleaseService::tamper_with_package(const std::string& platform) {
  fs::path stored = store_.stored_package(platform);
  std::string bytes = read_file(stored);
  if (bytes.empty()) throw std::runtime_error("nothing to tamper with in " + stored.string());
  // Flipping one bit is sure to change the byte and leaves the size alone. In a 101-byte package
  // it is byte 50. The manifest is not touched, so its signature still belongs to the old bytes.
  bytes[bytes.size() / 2] ^= 0x20;
  write_file(stored, bytes);
}

}  // namespace zaq::testing
