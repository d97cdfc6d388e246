// Who this program is. The one place that names the product, its version, its description and
// its application identifier; the C++ code, the window and the Windows resource script all
// read them from here; the version comes from the VERSION file at the top of the repository,
// through the header CMake generates from it. The identifier names the per-user folder that
// holds the web view's storage, so it must never change between versions.
//
// The macros are plain #defines so the Windows resource compiler can read this file too.
#pragma once

#define ZAQPOP_PRODUCT_NAME "zaqpop"
#define ZAQPOP_DESCRIPTION "zaqpop - a zaqora game"
#define ZAQPOP_APP_IDENTIFIER "com.zaqora.zaqpop"
#define ZAQPOP_PUBLISHER_NAME "zaqora"
#include "zaqpop_version.h"

#ifndef RC_INVOKED
#include <string_view>

namespace zaqpop::identity {
inline constexpr std::string_view kProductName = ZAQPOP_PRODUCT_NAME;
inline constexpr std::string_view kDescription = ZAQPOP_DESCRIPTION;
inline constexpr std::string_view kAppIdentifier = ZAQPOP_APP_IDENTIFIER;
inline constexpr std::string_view kVersion = ZAQPOP_VERSION_TEXT;
}  // namespace zaqpop::identity
#endif
