/*
 * Walks the text once with a single index: each helper moves it past what it accepted or reports
 * failure, which ends the check. Ranges are tested after the date and time are read, since the
 * last valid day depends on year and month. The index must finish exactly at the end of the text.
 */
#include "rfc3339/rfc3339.h"

namespace zaq {
namespace {

// Reads exactly `digits` decimal digits at `at`, advancing it.
bool read_number(std::string_view text, size_t& at, size_t digits, int& value) {
  // On failure `at` stays where it was; signs and spaces are refused like other non-digits.
  if (at + digits > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += digits;
  return true;
}

bool expect(std::string_view text, size_t& at, std::string_view allowed) {
  if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must already be 1 to 12, or the index leaves the table; the caller tests that first.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  size_t at = 0;
  int year, month, day, hour, minute, second;
  if (!read_number(text, at, 4, year) || !expect(text, at, "-") ||
      !read_number(text, at, 2, month) || !expect(text, at, "-") ||
      !read_number(text, at, 2, day) || !expect(text, at, "Tt") ||
      !read_number(text, at, 2, hour) || !expect(text, at, ":") ||
      !read_number(text, at, 2, minute) || !expect(text, at, ":") ||
      !read_number(text, at, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  // 60 is a leap second.
  if (hour > 23 || minute > 59 || second > 60) return false;
  if (at < text.size() && text[at] == '.') {
    size_t first_digit = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A point needs at least one digit after it, so ".Z" is refused.
    if (at == first_digit) return false;
  }
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) return at + 1 == text.size();
  int offset_hour, offset_minute;
  if (!expect(text, at, "+-") || !read_number(text, at, 2, offset_hour) || !expect(text, at, ":") ||
      !read_number(text, at, 2, offset_minute)) {
    return false;
  }
  return offset_hour <= 23 && offset_minute <= 59 && at == text.size();
}

}  // namespace zaq
