// The content type a served file carries, chosen by its file extension: one table for the
// shell's resource table and the service's file serving.
#pragma once

#include <string_view>

namespace zaq {

// The type for the file a path names (its last segment after '/' or '\'), the extension
// compared without regard to case; "application/octet-stream" for an extension not listed
// and for a name without one.
std::string_view content_type_for(std::string_view path);

}  // namespace zaq
