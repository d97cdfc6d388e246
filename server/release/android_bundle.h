// The Android wrapper's live-update bundle: the web build's site root as one zip, index.html at
// its top, which the wrapper's live-update plugin downloads, checks against the manifest's
// SHA-256, unpacks and starts from.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zaqora::release {

// The zip of every plain file under `site`, named by its path from there with "/" between
// folders, in name order and with one fixed time, so the same site always packs to the same
// bytes. The build's compressed copies (FILE.br and FILE.gz beside FILE) stay out: the plugin
// serves files as they are. A site without index.html, or holding a link, is refused.
Result<std::string> pack_site(const std::filesystem::path& site);

// The lower-case hex SHA-256 of `bytes`, as the manifest's `sha256` carries it.
std::string sha256_hex(std::string_view bytes);

}  // namespace zaqora::release
