#include "updater/base64.h"

#include <sodium.h>

#include "updater/sodium_init.h"

namespace zaqpop::updater {

std::optional<std::string> decode_base64(std::string_view text) {
  ensure_sodium();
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

}  // namespace zaqpop::updater
