#pragma once

#include <string_view>

namespace zaqpop::updater {

// Whether the address uses the https scheme (in any letter case) and names a host.
bool is_https_url(std::string_view url);

}  // namespace zaqpop::updater
