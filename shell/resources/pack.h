// Build-time side of the resource table: reads a site root, stores each distinct file once as a
// brotli stream, and writes the C++ source that compiles the table into the program.
#pragma once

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

// Every regular file under `root`, keyed "/" + its path from `root` with "/" separators.
Result<Pack> pack_site(const std::filesystem::path& root);

// The window icons "icon-<size>.png" found in `folder` (missing sizes are skipped).
std::vector<Icon> find_icons(const std::filesystem::path& folder);

// C++ source defining zaqpop::site_table() and zaqpop::window_icons().
std::string table_source(const Pack& pack, const std::vector<Icon>& icons);

// A Windows icon file holding the PNG images (sizes up to 256).
std::string ico_file(const std::vector<Icon>& icons);

}  // namespace zaqpop::pack
