// Build-time side of the resource table: reads a site root, stores each distinct file once as a
// brotli stream, and writes the C++ source that compiles the table into the program.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zaqpop::pack {

struct Blob {
  std::string compressed;
  std::size_t raw_size = 0;
};

struct Pack {
  // Keys sorted by path; the number is an index into blobs.
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  std::vector<Blob> blobs;
};

struct Icon {
  int size = 0;
  std::string png;
};

std::string brotli_encode(std::string_view bytes);

// True for a compressed copy the web build writes for web servers beside a text file (FILE.br or
// FILE.gz next to FILE); the table holds the file itself and leaves such copies out.
bool is_compressed_copy(const std::filesystem::path& file);

// Every regular file under `root` but compressed copies, keyed "/" + its path from `root` with "/"
// separators.
Result<Pack> pack_site(const std::filesystem::path& root);

// The sizes of the window icon set, each a file "icon-<size>.png".
inline constexpr std::array<int, 7> kIconSizes{16, 24, 32, 48, 64, 128, 256};

// The whole window icon set from `folder`, or an error naming every file that is missing or
// cannot be read: a program is never built with part of its icons.
Result<std::vector<Icon>> load_icons(const std::filesystem::path& folder);

// C++ source defining zaqpop::site_table() and zaqpop::window_icons().
std::string table_source(const Pack& pack, const std::vector<Icon>& icons);

// The keys written into a generated table source, in the order written.
Result<std::vector<std::string>> table_keys(std::string_view source);

// Ok when `keys` names exactly the regular files under `root` (compressed copies left out); otherwise an error naming each
// file the table lacks and each key no file stands behind.
Status check_table_keys(const std::vector<std::string>& keys, const std::filesystem::path& root);

// A Windows icon file holding the PNG images (sizes up to 256).
std::string ico_file(const std::vector<Icon>& icons);

}  // namespace zaqpop::pack
