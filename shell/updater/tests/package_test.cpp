// Taking the installer out of a ZIP package, or the package as it is.
#include "updater/package.h"

#include <gtest/gtest.h>

#include "updater/tests/testkit.h"

namespace zaqpop::updater {
namespace {

// Matches the whole entry name, folder included, and is case-sensitive: "bin/zaqpop-setup.exe"
// passes, "README.txt" and the folder entry "bin/" do not.
bool is_setup(std::string_view name) { return name.ends_with(".exe"); }

class Package : public ::testing::Test {
 protected:
  std::string zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    return testkit::make_zip(entries, temp_.path());
  }
  testkit::TempDir temp_;
};

TEST_F(Package, ABarePackageIsTheInstaller) {
  // These bytes do not begin like a ZIP, so they come back whole, and the name stays empty because
  // there was no archive entry to take it from.
  Result<Installer> installer = unpack_installer("MZ the installer", is_setup);
  ASSERT_TRUE(installer.ok());
  EXPECT_EQ(installer->name, "");
  EXPECT_EQ(installer->bytes, "MZ the installer");
}

TEST_F(Package, TheOneInstallerEntryIsUnpacked) {
  // A run of 300000 equal bytes shrinks greatly in the archive, so comparing the contents shows
  // that the entry was inflated to its full length.
  std::string big(300000, 'q');
  Result<Installer> installer = unpack_installer(
      zip({{"README.txt", "read me"}, {"bin/", ""}, {"bin/zaqpop-setup.exe", big}}), is_setup);
  ASSERT_TRUE(installer.ok()) << installer.error();
  EXPECT_EQ(installer->name, "bin/zaqpop-setup.exe");
  EXPECT_EQ(installer->bytes, big);
}

TEST_F(Package, ArchivesWithoutExactlyOneInstallerOrDamagedAreRefused) {
  // A ZIP keeps its directory at the end, so the first half of this archive still starts like one
  // but cannot be opened.
  std::string good = zip({{"zaqpop-setup.exe", std::string(5000, 'x')}});
  const std::pair<std::string, std::string> cases[] = {
      {zip({{"README.txt", "read me"}}), "the update archive holds no installer"},
      {zip({{"a.exe", "a"}, {"b.exe", "b"}}), "the update archive holds more than one installer"},
      {good.substr(0, good.size() / 2), "the update archive could not be opened"},
  };
  for (const auto& [archive, message] : cases) {
    Result<Installer> installer = unpack_installer(archive, is_setup);
    ASSERT_FALSE(installer.ok()) << message;
    EXPECT_TRUE(installer.error().starts_with(message)) << installer.error();
  }
}

}  // namespace
}  // namespace zaqpop::updater
