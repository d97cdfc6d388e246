/*
 * Packs a web build's folder into one zip held in memory, and turns bytes into a hex digest.
 * pack_site has site_files check the folder and load the accepted files, then lends those buffers
 * to libzip, which writes the archive into a scratch folder when it is closed; the result is read
 * back as a string. The same input gives the same entries because names pass through a sorted set
 * and each entry gets one fixed time.
 */
#include "release/android_bundle.h"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "release/scratch_folder.h"

namespace zaqora::release {
namespace {

namespace fs = std::filesystem;

// 2000-01-01 12:00 UTC: every entry's time, so that packing is reproducible.
constexpr time_t kEntryTime = 946728000;

struct File {
  std::string name;  // path from the site root, "/" between folders
  std::string bytes;
};

// The whole tree is listed before a file is opened, because spotting a compressed copy needs the
// full set of names.
Result<std::vector<File>> site_files(const fs::path& given) {
  std::error_code error;
  if (!fs::is_directory(given, error)) return Error{given.string() + " is not a folder"};
  // "build/web/" and "build/web" alike, so that names come out relative to the folder itself.
  fs::path site = given.lexically_normal();
  if (!site.has_filename()) site = site.parent_path();
  // The set gives name order whatever order the file system lists entries in, and answers the
  // lookups below.
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(site, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().lexically_relative(site).generic_string();
    // This test comes before is_regular_file, which follows links and would accept a link to a
    // file as the file itself.
    if (entry.is_symlink(error)) {
      return Error{"the site holds a link, " + name + "; the bundle takes plain files only"};
    }
    if (entry.is_regular_file(error)) names.insert(name);
  }
  // A failed open or step ends the loop through `error`, so a partly listed tree is reported
  // instead of packed.
  if (error) return Error{"cannot read " + given.string() + ": " + error.message()};
  if (!names.contains("index.html")) {
    return Error{given.string() + " is not a web build: it has no index.html"};
  }
  std::vector<File> files;
  for (const std::string& name : names) {
    // "app.js.br" minus its last 3 characters is "app.js": with that name in the set the copy is
    // skipped, while a "data.gz" without a "data" beside it is packed.
    bool copy = (name.ends_with(".br") || name.ends_with(".gz")) &&
                names.contains(name.substr(0, name.size() - 3));
    if (copy) continue;
    std::ifstream in(site / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets the fail bit on `bytes`, not on `in`, so it still becomes an empty entry;
    // this catches a file that did not open.
    if (!in) return Error{"cannot read " + (site / name).string()};
    files.push_back({name, bytes.str()});
  }
  return files;
}

// Covers the early returns of pack_site: discarding frees the archive without writing it.
struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};

}  // namespace

Result<std::string> pack_site(const fs::path& site) {
  Result<std::vector<File>> files = site_files(site);
  if (!files) return Error{files.error()};

  ScratchFolder scratch;
  if (scratch.path().empty()) return Error{"cannot make a scratch folder for the bundle"};
  fs::path out = scratch.path() / "bundle.zip";
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(out.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
  if (!zip) return Error{"cannot make the bundle (libzip error " + std::to_string(code) + ")"};
  // The sources read from `files` when the zip is closed, so it outlives them.
  for (const File& file : *files) {
    // The final 0 tells libzip not to free the buffer, which still belongs to `files`.
    zip_source_t* source = zip_source_buffer(zip.get(), file.bytes.data(), file.bytes.size(), 0);
    if (!source) return Error{"cannot add " + file.name + " to the bundle"};
    zip_int64_t index = zip_file_add(zip.get(), file.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // libzip takes over the source only when the add succeeds, so after a failure it must be
      // freed here.
      zip_source_free(source);
      return Error{"cannot add " + file.name + " to the bundle: " + zip_strerror(zip.get())};
    }
    zip_file_set_mtime(zip.get(), static_cast<zip_uint64_t>(index), kEntryTime, 0);
  }
  // A failed close leaves the archive open, so its error text can still be read and ZipCloser
  // still frees it.
  if (zip_close(zip.get()) != 0) {
    return Error{std::string("cannot write the bundle: ") + zip_strerror(zip.get())};
  }
  zip.release();  // zip_close freed it

  std::ifstream in(out, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return Error{"cannot read the bundle back"};
  return bytes.str();
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    // High half first: the byte 0x3f becomes "3f", and the 32 bytes of the digest become 64
    // characters.
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

}  // namespace zaqora::release
