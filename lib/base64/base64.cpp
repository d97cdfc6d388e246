/*
 * Converts between raw bytes and padded standard base64 through libsodium, with both directions
 * sizing the output buffer first and trimming it afterwards.
 */
#include "base64/base64.h"

#include <sodium.h>

#include "sodium/sodium_init.h"

namespace zaq {

std::string encode_base64(std::string_view bytes) {
  // The length counts a terminating zero, so 3 bytes ask for 5 characters.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

std::optional<std::string> decode_base64(std::string_view text) {
  ensure_sodium();
  // Four characters hold three bytes; the extra 3 covers a remainder the division drops.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  // A null end pointer makes libsodium reject anything it cannot consume.
  int rc =
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  if (rc != 0) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace zaq
