/*
 * Turns a request path into a response. serve_resource() decodes the path once, maps the root to
 * the index document and reads the key from the table; failures go through plain(), which attaches
 * the same policy header but forbids storing the answer.
 */
#include "core/resource_server.h"

#include "content_type/content_type.h"

namespace zaqpop {

namespace {

// The digit's value, 0 to 15, or -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

SchemeResponse plain(int status, std::string body, const std::string& policy) {
  return {status,
          "text/plain; charset=utf-8",
          std::move(body),
          {{"Content-Security-Policy", policy}, {"Cache-Control", "no-store"}}};
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be present: in "/index%2" the sign is at 6 and the size is 8, so 6 + 2 >= 8
    // refuses it.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, %20 gives 2 * 16 + 0 = 32, a space.
    char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    i += 2;
  }
  return out;
}

SchemeResponse serve_resource(const ResourceTable& table, std::string_view path,
                              const std::string& content_policy) {
  std::optional<std::string> key = percent_decode(path);
  if (!key) return plain(400, "Bad Request", content_policy);
  if (key->empty() || *key == "/") key = "/index.html";

  std::optional<std::string> bytes = table.read(*key);
  if (!bytes) {
    // read() gives nullopt both for an unknown path and for a value that does not decompress;
    // find() tells the two apart.
    if (table.find(*key) != nullptr) return plain(500, "Damaged Resource", content_policy);
    return plain(404, "Not Found", content_policy);
  }
  return {200,
          std::string(zaq::content_type_for(*key)),
          std::move(*bytes),
          {{"Content-Security-Policy", content_policy}, {"Cache-Control", "no-cache"}}};
}

}  // namespace zaqpop
