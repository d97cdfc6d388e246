/*
 * Takes the installer out of a downloaded package held in memory. A package without a ZIP
 * signature passes through under an empty name; otherwise libzip opens the bytes in place, a pass
 * over the entries finds the single one the caller's test accepts, and that entry is read whole
 * into a string.
 */
#include "updater/package.h"

#include <zip.h>

#include <memory>
#include <optional>

namespace zaqpop::updater {
namespace {

// Discarding closes the archive without writing anything back.
struct ZipDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscarder>;

struct ZipSourceFreer {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFreer>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string zip_error_text(zip_error_t* error) {
  // The text is copied before zip_error_fini, which may free the string it came from.
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

}  // namespace

Result<Installer> unpack_installer(std::string package, const InstallerEntryTest& is_installer) {
  if (!is_zip_archive(package)) return Installer{"", std::move(package)};

  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: `package` keeps the bytes and must outlive the
  // archive.
  ZipSource source(zip_source_buffer_create(package.data(), package.size(), 0, &error));
  if (!source) return Failure{"the update archive could not be read: " + zip_error_text(&error)};
  ZipArchive archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    return Failure{"the update archive could not be opened: " + zip_error_text(&error)};
  }
  // Only a successful open takes over the source; freeing it here as well would be a double free.
  static_cast<void>(source.release());  // the archive owns its source from here on
  zip_error_fini(&error);

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::optional<zip_stat_t> found;
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
        !(stat.valid & ZIP_STAT_SIZE)) {
      return Failure{"the update archive has an unreadable entry"};
    }
    std::string_view name = stat.name;
    if (name.ends_with('/') || !is_installer(name)) continue;
    // The loop runs on after a match so that a second installer is noticed.
    if (found) return Failure{"the update archive holds more than one installer"};
    found = stat;
  }
  if (!found) return Failure{"the update archive holds no installer"};

  ZipFile file(zip_fopen_index(archive.get(), found->index, 0));
  if (!file) {
    return Failure{"the installer in the update archive could not be opened: " +
                   std::string(zip_strerror(archive.get()))};
  }
  Installer installer{found->name, std::string(found->size, '\0')};
  zip_int64_t read = zip_fread(file.get(), installer.bytes.data(), installer.bytes.size());
  // Reading one byte more tells a short entry from a lying size field.
  char extra;
  // For a stated size of 100, a read of 90 is too short, and a 101st byte means the size was
  // wrong; an error from either read fails too.
  if (read != static_cast<zip_int64_t>(installer.bytes.size()) ||
      zip_fread(file.get(), &extra, 1) != 0) {
    return Failure{"the installer in the update archive is damaged"};
  }
  return installer;
}

}  // namespace zaqpop::updater
