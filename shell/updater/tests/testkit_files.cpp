// The testkit's plain file helpers: no other program is started, so they also serve the tests
// of the Windows build under Wine.
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "updater/tests/testkit.h"

namespace zaqpop::updater::testkit {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[17];
    // Two 32-bit numbers at eight hex digits each fill 16 characters, plus the terminating zero.
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    fs::path candidate = fs::temp_directory_path() / ("zaqpop-updater-test-" + std::string(suffix));
    // create_directory answers false for a folder that already exists, so a taken name leads to
    // another try. path_ is thus only ever a folder made here, which matters because the
    // destructor deletes it with its contents.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("could not make a temporary folder");
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  // Binary mode keeps line ends unchanged on Windows, so signed bytes stay exact.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64(std::string_view bytes) {
  // The length counts the terminating zero: 3 bytes need 5 characters here, and the text returned
  // has 4.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

}  // namespace zaqpop::updater::testkit
