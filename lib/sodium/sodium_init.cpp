#include "sodium/sodium_init.h"

#include <sodium.h>

#include <cstdlib>
#include <mutex>

namespace zaq {

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only fails when the system offers no random source; nothing here would be safe then.
    if (sodium_init() < 0) std::abort();
  });
}

}  // namespace zaq
