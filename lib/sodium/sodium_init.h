#pragma once

namespace zaq {

// libsodium must be initialised once before its first use; safe to call from any thread.
void ensure_sodium();

}  // namespace zaq
