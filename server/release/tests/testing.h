// What the release tests share: a temporary folder, whole-file reads and writes, and running
// Debian's minisign through the shell.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zaqora::release::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zaqora-release-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

struct Run {
  int status;
  std::string output;
};

// Runs minisign with `arguments` (a shell word list of paths without spaces), feeding `input`
// on its standard input; answers its exit status and everything it printed.
inline Run minisign(const fs::path& folder, const std::string& arguments,
                    const std::string& input = "") {
  fs::path log = folder / "minisign.log";
  fs::path in = folder / "minisign.in";
  write_file(in, input);
  std::string command = std::string("setsid ") + ZAQORA_MINISIGN + " " + arguments + " < " +
                        in.string() + " > " + log.string() + " 2>&1";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
}

}  // namespace zaqora::release::testing
