/*
 * Builds the tab-separated comment of a release signature and reads single fields back out of it.
 * check_signed_version decodes and parses the signature, then hands its trusted comment to
 * check_comment_version, which finds the version through comment_field and compares it as plain
 * text. The functions share no state, and a decoding or parsing failure goes back to the caller as
 * it is.
 */
#include "trusted_comment/trusted_comment.h"

#include "minisign/verify.h"

namespace zaq {

std::string release_comment_text(long long timestamp, std::string_view file_name,
                                 const ReleaseComment& release) {
  std::string text = "timestamp:" + std::to_string(timestamp);
  text += "\tfile:" + std::string(file_name);
  text += "\tgame:" + release.game;
  text += "\tversion:" + release.version;
  text += "\tplatform:" + release.platform;
  return text;
}

std::optional<std::string> comment_field(std::string_view comment, std::string_view name) {
  while (true) {
    size_t end = comment.find('\t');
    std::string_view field = comment.substr(0, end);
    // The size test comes first so that indexing the colon stays in range. Requiring the colon
    // right after the name keeps "versions:9" from answering for "version".
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
      return std::string(field.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(end + 1);
  }
}

Status check_comment_version(std::string_view comment, std::string_view offered) {
  std::optional<std::string> signed_version = comment_field(comment, "version");
  if (!signed_version || *signed_version == offered) return success();
  return Failure{"signature refused: the package was signed for version " + *signed_version +
                 " but the manifest offers it as " + std::string(offered)};
}

Status check_signed_version(std::string_view base64_signature, std::string_view offered) {
  Result<std::string> text = decode_signature_text(base64_signature);
  if (!text) return text.failure();
  Result<SignatureFile> signature = parse_signature_file(text.value());
  if (!signature) return signature.failure();
  return check_comment_version(signature->trusted_comment, offered);
}

}  // namespace zaq
