// The trusted comment of a release signature: tab-separated "name:value" fields, the way
// minisign writes its own ("timestamp:1767268800\tfile:zaqpop.zip\thashed"). The publisher's
// release command adds "game", "version" and "platform", so the signature itself says which
// release it was made for and an old package cannot be offered again under a newer number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result/result.h"

namespace zaq {

struct ReleaseComment {
  std::string game;
  std::string version;
  std::string platform;
};

// "timestamp:<seconds>\tfile:<name>\tgame:<game>\tversion:<version>\tplatform:<platform>".
// The values must hold no tab or line break; the caller checks them.
std::string release_comment_text(long long timestamp, std::string_view file_name,
                                 const ReleaseComment& release);

// The value of the first field called `name`, if the comment has one.
std::optional<std::string> comment_field(std::string_view comment, std::string_view name);

// A comment naming a version must name `offered`; a comment naming none (a signature made
// with minisign's own default comment) passes.
Status check_comment_version(std::string_view comment, std::string_view offered);

// The same check on a release manifest's `signature` (base64 of the signature file), made
// after the signature has verified, so the comment is the one the key signed.
Status check_signed_version(std::string_view base64_signature, std::string_view offered);

}  // namespace zaq
