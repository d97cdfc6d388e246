/*
 * Checks date texts first by shape and then against the calendar, and writes a moment as a UTC day
 * key.
 */
#include "core/dates.h"

#include <cstdio>

namespace zaqora {
namespace {

// Reads without a bounds check: callers test the text's full length first and rely on && to stop
// there.
bool digitsAt(std::string_view text, std::size_t from, std::size_t count, int& out) {
  out = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

bool realDay(int year, int month, int day) {
  using namespace std::chrono;
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

}  // namespace

// Year 0000 is refused separately, because chrono itself counts it as a valid year.
bool isDayKey(std::string_view text) {
  int y = 0, m = 0, d = 0;
  return text.size() == 10 && text[4] == '-' && text[7] == '-' && digitsAt(text, 0, 4, y) &&
         digitsAt(text, 5, 2, m) && digitsAt(text, 8, 2, d) && y >= 1 && realDay(y, m, d);
}

bool isMonthDay(std::string_view text) {
  int m = 0, d = 0;
  // 2000 is a leap year, so 02-29 passes while 02-30 does not.
  return text.size() == 5 && text[2] == '-' && digitsAt(text, 0, 2, m) && digitsAt(text, 3, 2, d) &&
         realDay(2000, m, d);
}

std::string utcDayKey(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // floor goes to the start of the day for moments before 1970 too, where a plain cast would round
  // towards the later day.
  const year_month_day ymd{floor<days>(moment)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace zaqora
