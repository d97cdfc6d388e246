// The settings this program was built with are usable as they stand.
#include "updater/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "minisign/verify.h"
#include "updater/url.h"

namespace zaqpop::updater {
namespace {

TEST(CompiledSettings, AreAnHttpsEndpointAMinisignKeyAndPassiveInstalls) {
  UpdaterSettings settings = compiled_settings();
  EXPECT_TRUE(is_https_url(settings.endpoint)) << settings.endpoint;
  EXPECT_TRUE(settings.endpoint.ends_with("/updates/zaqpop/windows.json")) << settings.endpoint;
  EXPECT_EQ(settings.endpoint.find("//", 8), std::string::npos) << settings.endpoint;
  EXPECT_EQ(settings.public_key.size(), 152u);
  Result<zaq::PublicKey> key = zaq::parse_public_key(settings.public_key);
  EXPECT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(settings.install_mode, InstallMode::kPassive);
  // The running version is the VERSION file's, as the rest of the program's.
  std::ifstream version_file(ZAQPOP_TEST_VERSION_FILE);
  std::string version;
  std::getline(version_file, version);
  EXPECT_EQ(settings.current_version, version);
  // The key of the system this test was built for.
  EXPECT_EQ(settings.platform_key, ZAQPOP_TEST_PLATFORM_KEY);
}

}  // namespace
}  // namespace zaqpop::updater
