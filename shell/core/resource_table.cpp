#include "core/resource_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace zaqpop {

const ResourceEntry* ResourceTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const ResourceEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> ResourceTable::read(std::string_view path) const {
  const ResourceEntry* entry = find(path);
  if (entry == nullptr || entry->blob >= blobs_.size()) return std::nullopt;
  const ResourceBlob& blob = blobs_[entry->blob];
  return brotli_decode({blob.data, blob.size}, blob.raw_size);
}

std::size_t ResourceTable::stored_bytes() const {
  std::size_t total = 0;
  for (const ResourceBlob& blob : blobs_) total += blob.size;
  return total;
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> stream,
                                         std::size_t raw_size) {
  std::string out(raw_size, '\0');
  std::size_t decoded = raw_size;
  // One extra byte of room would let an over-long stream pass unnoticed; the exact size and the
  // SUCCESS state together prove the stream ended where the generator said it would.
  BrotliDecoderResult result = BrotliDecoderDecompress(stream.size(), stream.data(), &decoded,
                                                       reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != raw_size) return std::nullopt;
  return out;
}

}  // namespace zaqpop
