/*
 * Builds the key from the compiler's target macros, so it names what the program was built for,
 * not the machine it runs on: a 32-bit x86 Windows build answers "windows-i686".
 */
#include "updater/settings.h"

namespace zaqpop::updater {

std::string this_platform_key() {
#if defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "darwin";
#else
  std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  std::string arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  std::string arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  std::string arch = "i686";
#else
  std::string arch = "unknown";
#endif
  return os + "-" + arch;
}

}  // namespace zaqpop::updater
