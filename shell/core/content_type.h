// The content type a served resource carries, chosen by its file extension.
#pragma once

#include <string_view>

namespace zaqpop {

// "application/octet-stream" for an extension not listed.
std::string_view content_type_for(std::string_view path);

}  // namespace zaqpop
