/*
 * Holds the date check to lists of accepted and refused texts, printing the one that fails.
 */
#include "rfc3339/rfc3339.h"

#include <gtest/gtest.h>

#include <iterator>

namespace zaq {
namespace {

TEST(PublicationDates, AreRfc3339DateTimes) {
  for (const char* good :
       {"2026-03-01T12:00:00Z", "2026-03-01t12:00:00z", "2026-03-01T12:00:00.123456+01:00",
        "2024-02-29T23:59:60-08:30", "2000-02-29T00:00:00Z"}) {
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  }
  // 1900 is divisible by 100 but not by 400, so its 29 February is refused, while that of 2000
  // passes above.
  for (const char* bad :
       {"", "2026-03-01", "2026-03-01T12:00:00", "2026-03-01 12:00:00Z", "2026-13-01T12:00:00Z",
        "2026-02-29T12:00:00Z", "1900-02-29T00:00:00Z", "2026-03-01T24:00:00Z",
        "2026-03-01T12:00:00.Z", "2026-03-01T12:00:00+1:00", "2026-03-01T12:00:00Zjunk",
        "2026-3-01T12:00:00Z"}) {
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
  }
}

}  // namespace
}  // namespace zaq
