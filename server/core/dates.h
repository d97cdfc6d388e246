// Calendar dates as the game writes them: day keys YYYY-MM-DD and month-days MM-DD.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zaqora {

// A real date written YYYY-MM-DD (2027-02-29 is not one).
bool isDayKey(std::string_view text);
// A real month and day written MM-DD; 02-29 counts, as it exists in leap years.
bool isMonthDay(std::string_view text);
// The UTC date of the moment as YYYY-MM-DD.
std::string utcDayKey(std::chrono::system_clock::time_point moment);

}  // namespace zaqora
