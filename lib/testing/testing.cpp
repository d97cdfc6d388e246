/*
 * Helpers for tests: temporary folders that remove themselves, whole-file reads and writes, keys
 * and signatures made by running minisign, and a polling wait. For a signature the bytes go to a
 * file, minisign runs through the shell, and the file it writes is read back as base64. When
 * making a key or signature fails, the exception carries the program's output.
 */
#include "testing/testing.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base64/base64.h"

namespace zaq::testing {
namespace {

int exit_status(int raw) {
#ifdef _WIN32
  return raw;
#else
  // std::system answers a wait status on POSIX systems.
  if (raw == -1) return -1;
  // The low seven bits hold a signal number and the next byte the exit code: 0x0200 gives 2, while
  // a process killed by signal 9 gives -1.
  return (raw & 0x7f) == 0 ? (raw >> 8) & 0xff : -1;
#endif
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> serial{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("zaq-test-" + std::to_string(random()) + "-" +
                                     std::to_string(++serial));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so only a newly made one is
    // taken and later deleted; otherwise another name is tried.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // File system errors are dropped, since a destructor must not throw; a folder that cannot be
  // removed stays behind.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  // An empty file sets the failbit of out here, but str() still returns an empty string.
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Every call rewrites the same two files in the folder, so calls that share a folder must not
// overlap.
Run minisign(const fs::path& folder, const std::string& arguments, const std::string& input) {
  fs::path log = folder / "minisign.log";
  fs::path in = folder / "minisign.in";
  write_file(in, input);
  std::string command = std::string(ZAQ_MINISIGN) + " " + arguments + " < " + in.string() +
                        " > " + log.string() + " 2>&1";
#ifndef _WIN32
  // Without a terminal of its own, minisign reads a passphrase from its standard input.
  command = "setsid " + command;
#endif
  int status = exit_status(std::system(command.c_str()));
  return {status, read_file(log)};
}

MinisignKey make_minisign_key(const fs::path& folder, const std::string& name) {
  MinisignKey key{folder / (name + ".pub"), folder / (name + ".key"), ""};
  // -W makes a key without a password, so signing asks for none; -f replaces an existing pair of
  // the same name.
  Run made = minisign(folder, "-G -W -f -p " + key.public_file.string() + " -s " +
                                  key.secret_file.string());
  if (made.status != 0) throw std::runtime_error("minisign -G failed:\n" + made.output);
  // Encodes the whole public key file, its comment line included.
  key.public_base64 = encode_base64(read_file(key.public_file));
  return key;
}

std::string sign(const MinisignKey& key, std::string_view bytes, const fs::path& folder,
                 Signing signing, const std::string& trusted_comment) {
  static std::atomic<int> serial{0};
  // The counter gives each call its own file names, so earlier signatures in the folder are kept.
  fs::path file = folder / ("signed-" + std::to_string(++serial));
  fs::path signature = file;
  // += appends to the name itself, giving signed-1.minisig, where /= would add a path component.
  signature += ".minisig";
  write_file(file, bytes);
  std::string arguments = "-S ";
  if (signing == Signing::kLegacy) arguments += "-l ";
  arguments += "-s " + key.secret_file.string() + " -m " + file.string() + " -x " +
               signature.string();
  // The comment goes through the shell as one quoted word.
  if (!trusted_comment.empty()) {
    if (trusted_comment.find('\'') != std::string::npos) {
      throw std::invalid_argument("a test's trusted comment holds no single quote");
    }
    arguments += " -t '" + trusted_comment + "'";
  }
  Run run = minisign(folder, arguments);
  if (run.status != 0) throw std::runtime_error("minisign -S failed:\n" + run.output);
  return encode_base64(read_file(signature));
}

bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One last check catches a condition that came true during the final sleep, and makes a limit of
  // zero still test once.
  return condition();
}

}  // namespace zaq::testing
