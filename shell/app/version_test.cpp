// The version has one source, the VERSION file; everything that states a version must agree
// with it: the program's identity (and the Windows resources built from the same header),
// package.json, and the front end compiled into the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/identity.h"

namespace zaqpop {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string version_file() {
  std::string text = read_text(fs::path(ZAQPOP_TEST_ROOT) / "VERSION");
  return text.substr(0, text.find('\n'));
}

TEST(OneVersion, EverySourceAgreesWithTheVersionFile) {
  const std::string version = version_file();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(identity::kVersion, version);
  EXPECT_EQ(std::to_string(ZAQPOP_VERSION_MAJOR) + "." + std::to_string(ZAQPOP_VERSION_MINOR) +
                "." + std::to_string(ZAQPOP_VERSION_PATCH),
            version);
  EXPECT_EQ(std::string(ZAQPOP_FILE_VERSION_TEXT), version + ".0");

  auto package = nlohmann::json::parse(read_text(fs::path(ZAQPOP_TEST_ROOT) / "package.json"));
  EXPECT_EQ(package["version"], version) << "package.json";

  // The front end carries the version it was built with in its script.
  bool found_script = false;
  for (const auto& entry : fs::directory_iterator(fs::path(ZAQPOP_TEST_WEB_DIR) / "assets")) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with("app-") || !name.ends_with(".js")) continue;
    found_script = true;
    EXPECT_NE(read_text(entry.path()).find("\"" + version + "\""), std::string::npos) << name;
  }
  EXPECT_TRUE(found_script) << "no app-*.js in " << ZAQPOP_TEST_WEB_DIR;
}

}  // namespace
}  // namespace zaqpop
