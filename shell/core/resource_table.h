// The front end compiled into the executable: a table from a resource's path on the site root
// ("/index.html", "/art/map/tower.webp") to its bytes as a brotli stream. Byte-identical files
// share one stored value. Values are decompressed when asked for, never at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zaqpop {

// One stored value: a brotli stream and the size it decompresses to.
struct ResourceBlob {
  const unsigned char* data;
  std::size_t size;
  std::size_t raw_size;
};

// One key. `blob` indexes the table's blobs.
struct ResourceEntry {
  std::string_view path;
  std::uint32_t blob;
};

class ResourceTable {
 public:
  // `entries` must be sorted by path (the generator writes them so) and name only existing blobs.
  ResourceTable(std::span<const ResourceEntry> entries, std::span<const ResourceBlob> blobs)
      : entries_(entries), blobs_(blobs) {}

  std::span<const ResourceEntry> entries() const { return entries_; }
  std::size_t blob_count() const { return blobs_.size(); }

  // The entry whose key is exactly `path`, or nullptr.
  const ResourceEntry* find(std::string_view path) const;

  // The decompressed bytes under `path`; nullopt for a path not in the table or a value that
  // does not decompress to its recorded size.
  std::optional<std::string> read(std::string_view path) const;

  // Sum of the stored (compressed) sizes.
  std::size_t stored_bytes() const;

 private:
  std::span<const ResourceEntry> entries_;
  std::span<const ResourceBlob> blobs_;
};

// Decodes a whole brotli stream whose decoded size is known. nullopt when it is damaged.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream,
                                         std::size_t raw_size);

}  // namespace zaqpop
