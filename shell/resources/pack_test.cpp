// The resource table from site root to compiled-in values: every file is a key, identical
// files share one stored value, and every value reads back as the bytes it came from.
#include "resources/pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/resource_table.h"
#include "resources/embedded.h"

namespace zaqpop {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a nested path directly. A file already
// there is replaced, and binary mode keeps Windows from turning "\n" into "\r\n".
void write(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A ResourceTable over a Pack held in memory.
struct PackedTable {
  explicit PackedTable(const pack::Pack& source) {
    for (const auto& [key, blob] : source.entries) entries.push_back({key, blob});
    for (const auto& blob : source.blobs) {
      // Hands over a pointer into the Pack's own string, so the Pack must stay alive and unchanged
      // while a table built from here is in use.
      blobs.push_back({reinterpret_cast<const unsigned char*>(blob.compressed.data()),
                       blob.compressed.size(), blob.raw_size});
    }
  }
  ResourceTable table() const { return ResourceTable(entries, blobs); }
  std::vector<ResourceEntry> entries;
  std::vector<ResourceBlob> blobs;
};

// Gives each test a fresh site on disk: seven files that belong in the table and two compressed
// copies that do not.
class SitePack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share a folder even
    // when they run in parallel processes.
    root = fs::temp_directory_path() /
           ("zaqpop-pack-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended before TearDown left behind; a stray file would become an extra
    // key.
    fs::remove_all(root);
    std::string picture(3000, '\0');
    // The pattern repeats every 251 bytes, so it compresses well, and it holds zero bytes,
    // line-end bytes and values above 127, which text handling would damage.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 % 251);
    write(root / "index.html", "<!doctype html><title>zaqpop</title>");
    write(root / "art/t3.webp", picture);
    write(root / "art/bubble/t3.webp", picture);
    // One byte longer than the t3 pictures, so it must get a stored value of its own.
    write(root / "art/t0.webp", picture + "x");
    // An empty file is still a key; reading it must give an empty value, not a failed lookup.
    write(root / "assets/empty.txt", "");
    // Compressed copies for web servers, and look-alikes that are files in their own right.
    write(root / "index.html.br", "brotli");
    write(root / "index.html.gz", "gzip");
    // There is no assets/data beside this file, so the ending alone must not exclude it.
    write(root / "assets/data.gz", "no data beside it");
    write(root / "assets/notes.br", "nor notes");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(SitePack, EveryFileIsAKeyFromTheSiteRootAndIdenticalFilesShareOneValue) {
  auto packed = pack::pack_site(root);
  ASSERT_TRUE(packed) << packed.error();
  std::vector<std::string> keys;
  for (const auto& [key, blob] : packed->entries) keys.push_back(key);
  // Comparing vectors checks the order too: keys are sorted by the whole path, which puts
  // "/art/bubble/..." before "/art/t0.webp".
  EXPECT_EQ(keys, (std::vector<std::string>{"/art/bubble/t3.webp", "/art/t0.webp", "/art/t3.webp",
                                            "/assets/data.gz", "/assets/empty.txt",
                                            "/assets/notes.br", "/index.html"}));
  EXPECT_EQ(packed->blobs.size(), 6u);  // seven keys, the two t3 pictures stored once

  PackedTable held(*packed);
  ResourceTable table = held.table();
  EXPECT_EQ(table.find("/art/t3.webp")->blob, table.find("/art/bubble/t3.webp")->blob);
  EXPECT_NE(table.find("/art/t3.webp")->blob, table.find("/art/t0.webp")->blob);
  EXPECT_EQ(*table.read("/art/t3.webp"), slurp(root / "art/t3.webp"));
  EXPECT_EQ(*table.read("/art/bubble/t3.webp"), slurp(root / "art/t3.webp"));
  EXPECT_EQ(*table.read("/art/t0.webp"), slurp(root / "art/t0.webp"));
  EXPECT_EQ(*table.read("/assets/empty.txt"), "");
  // Stored values really are compressed streams, not the raw bytes.
  const auto& stored = packed->blobs[table.find("/art/t3.webp")->blob];
  EXPECT_NE(stored.compressed, slurp(root / "art/t3.webp"));
}

TEST_F(SitePack, LookupIsByExactKeyOnly) {
  auto packed = pack::pack_site(root);
  ASSERT_TRUE(packed);
  PackedTable held(*packed);
  ResourceTable table = held.table();
  // Lookup does no clean-up of the path: a missing leading slash, other letter case, a trailing
  // slash, ".." segments, a folder name and an empty path all find nothing.
  for (const char* path : {"index.html", "/INDEX.HTML", "/art/t3.webp/", "/art/../index.html",
                           "/art", "", "/art/bubble/../t3.webp"}) {
    EXPECT_EQ(table.find(path), nullptr) << path;
    EXPECT_FALSE(table.read(path)) << path;
  }
}

TEST_F(SitePack, AMissingSiteRootIsAnError) {
  auto packed = pack::pack_site(root / "nowhere");
  ASSERT_FALSE(packed);
  EXPECT_NE(packed.error().find("nowhere"), std::string::npos);
}

// The table compiled into this build holds exactly the files of build/web/.
TEST(CompiledTable, HoldsEveryFileOfTheSiteRootByteForByte) {
  // The folder is read when the test runs, but the table was fixed at compile time, so a site
  // whose files changed since then fails here until the program is rebuilt.
  const fs::path web = ZAQPOP_TEST_WEB_DIR;
  const ResourceTable& table = site_table();
  std::set<std::string> on_disk;
  std::set<std::string> distinct_contents;
  for (const auto& item : fs::recursive_directory_iterator(web)) {
    if (!item.is_regular_file() || pack::is_compressed_copy(item.path())) continue;
    // generic_string() gives "/" separators on Windows too, matching the form of the table's keys.
    std::string key = "/" + fs::relative(item.path(), web).generic_string();
    on_disk.insert(key);
    std::string bytes = slurp(item.path());
    distinct_contents.insert(bytes);
    auto served = table.read(key);
    ASSERT_TRUE(served) << key << " is missing from the compiled table";
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(*served == bytes) << key << " differs from the file on disk";
  }
  std::set<std::string> keys;
  for (const auto& entry : table.entries()) keys.insert(std::string(entry.path));
  // The loop above finds files the table lacks; this also finds keys that have no file.
  EXPECT_EQ(keys, on_disk);
  // Ten files of which two are identical must give nine stored values.
  EXPECT_EQ(table.blob_count(), distinct_contents.size());
  // With an empty site folder and an empty table the checks above would all pass; this one would
  // not.
  EXPECT_NE(table.find("/index.html"), nullptr);
}

TEST(CompiledTable, DefaultColourPicturesShareTheirBytesWithTheBubbleLook) {
  const ResourceTable& table = site_table();
  // `make build` renders the art before the shell compiles the site in; a table without it is a
  // broken build, not a reason to look away.
  ASSERT_NE(table.find("/art/t3.webp"), nullptr) << "the compiled site has no art: run `make build-web` first";
  for (int colour = 0; colour <= 5; ++colour) {
    const std::string plain = "/art/t" + std::to_string(colour) + ".webp";
    const std::string bubble = "/art/bubble/t" + std::to_string(colour) + ".webp";
    ASSERT_NE(table.find(bubble), nullptr) << bubble;
    EXPECT_EQ(table.find(plain)->blob, table.find(bubble)->blob) << plain;
    EXPECT_TRUE(*table.read(plain) == *table.read(bubble)) << plain;
  }
}

// The build reads the written table back and fails on any difference from the site root.
TEST_F(SitePack, TheTableCheckAcceptsOnlyExactlyTheSiteFiles) {
  // A name the table's source must escape. Windows cannot hold quotes or question marks in a
  // name, so there the odd part is the non-ASCII one alone.
  const fs::path odd = root / fs::path(u8"art/\u00e9t\u00e9 ?\"x\".webp");
  // Opening the file is the probe for whether the system accepts the name. Either branch leaves
  // exactly one extra file.
  if (std::ofstream(odd, std::ios::binary)) {
    write(odd, "odd name");
  } else {
    write(root / fs::path(u8"art/\u00e9t\u00e9 x.webp"), "odd name");
  }
  auto pack = pack::pack_site(root);
  ASSERT_TRUE(pack) << pack.error();
  auto keys = pack::table_keys(pack::table_source(*pack, {}));
  ASSERT_TRUE(keys) << keys.error();
  // The fixture's seven keys plus the oddly named file.
  EXPECT_EQ(keys->size(), 8u);
  Status same = pack::check_table_keys(*keys, root);
  EXPECT_TRUE(same) << same.error();

  struct Case {
    const char* what;
    // Alters the key list or, in the last case, ignores it and adds a file to the site instead.
    std::function<void(std::vector<std::string>&)> change;
    std::string complaint;
  };
  const Case cases[] = {
      {"a key dropped", [](auto& k) { std::erase(k, "/index.html"); }, "missing /index.html"},
      {"a key without a file", [](auto& k) { k.push_back("/gone.css"); }, "extra /gone.css"},
      {"a key twice", [](auto& k) { k.push_back("/art/t0.webp"); }, "extra /art/t0.webp"},
      {"a file written after the table", [this](auto&) { write(root / "assets/late.js", "1"); },
       "missing /assets/late.js"},
  };
  for (const Case& c : cases) {
    // Each case starts from the good key list, but changes on disk are not undone: a case placed
    // after the last one would also see late.js.
    std::vector<std::string> changed = *keys;
    c.change(changed);
    // Repeats count: a second "/art/t0.webp" is reported as extra although its file exists, so
    // comparing plain sets would not be enough.
    Status checked = pack::check_table_keys(changed, root);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_NE(checked.error().find(c.complaint), std::string::npos)
        << c.what << ": " << checked.error();
  }
  // Text without a table is an error, not an empty list of keys.
  EXPECT_FALSE(pack::table_keys("// not a table\n"));
}

TEST(WindowIcons, AnIncompleteSetNamesWhatIsMissing) {
  fs::path folder = fs::temp_directory_path() / "zaqpop-icons-test";
  fs::remove_all(folder);
  for (int size : pack::kIconSizes)
    write(folder / ("icon-" + std::to_string(size) + ".png"), "png");
  auto whole = pack::load_icons(folder);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->size(), pack::kIconSizes.size());

  fs::remove(folder / "icon-48.png");
  // The file still exists but is now empty, which must be reported just like the deleted one.
  write(folder / "icon-256.png", "");
  auto partial = pack::load_icons(folder);
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // folder behind.
  fs::remove_all(folder);
  ASSERT_FALSE(partial);
  // Both names must appear in one message, in the order of kIconSizes.
  EXPECT_NE(partial.error().find("icon-48.png, icon-256.png"), std::string::npos)
      << partial.error();
  EXPECT_EQ(partial.error().find("icon-16.png"), std::string::npos) << partial.error();
}

TEST(IconFile, PacksPngImagesWithTheLargestSizeWrittenAsZero) {
  std::vector<pack::Icon> icons{{16, std::string(10, 'a')}, {256, std::string(20, 'b')}};
  std::string ico = pack::ico_file(icons);
  // A 6-byte header, two 16-byte directory entries and 10 + 20 image bytes: 68 in all.
  ASSERT_EQ(ico.size(), 6u + 2 * 16 + 30);
  EXPECT_EQ(ico[2], 1);                                          // type: icon
  EXPECT_EQ(ico[4], 2);                                          // two images
  EXPECT_EQ(ico[6], 16);                                         // first width
  EXPECT_EQ(ico[6 + 16], 0);                                     // 256 is written as 0
  EXPECT_EQ(static_cast<unsigned char>(ico[6 + 12]), 6u + 32u);  // first image's offset
  // The first image starts right after the directory, at 6 + 32 = 38, with its bytes unchanged.
  EXPECT_EQ(ico.substr(38, 10), std::string(10, 'a'));
}

}  // namespace
}  // namespace zaqpop
