// Whether a text is an RFC 3339 date and time, such as "2026-03-01T12:00:00Z" or
// "2026-03-01T13:00:00.5+01:00": every field present and in range, the day valid for its month.
#pragma once

#include <string_view>

namespace zaq {

bool is_rfc3339_date_time(std::string_view text);

}  // namespace zaq
