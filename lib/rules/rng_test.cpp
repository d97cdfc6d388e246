/*
 * Pins the rounding and seed rules with exact comparisons, including the inputs where a simpler
 * formula would slip.
 */
#include "rules/rng.h"

#include <gtest/gtest.h>

namespace zaqora::rules {
namespace {

TEST(Rounding, HalvesGoUpAndJustBelowAHalfGoesDown) {
  // The last input is 2^52 - 0.5, where neighbouring doubles lie half apart.
  const struct {
    double in;
    double out;
  } cases[] = {{16.5, 17}, {-2.5, -2}, {0.49999999999999994, 0}, {-0.5, 0}, {2.4999, 2},
               {-3.7, -4}, {4503599627370495.5, 4503599627370496}};
  for (const auto& c : cases) EXPECT_EQ(round_half_up(c.in), c.out) << c.in;
}

TEST(Rng, SeedsAreTakenModulo2To32AndZeroActsAsOne) {
  // 4294967297 is 2^32 + 1 and wraps to 1; -1 and 2^32 - 1 share their low 32 bits.
  Rng zero(0), one(1), wrapped(4294967297LL), plain(7), negative(-1), top(4294967295LL);
  EXPECT_EQ(zero.next(), one.next());
  EXPECT_EQ(wrapped.next(), Rng(1).next());
  EXPECT_EQ(negative.next(), top.next());
  const double first = plain.next();
  EXPECT_GE(first, 0.0);
  EXPECT_LT(first, 1.0);
}

}  // namespace
}  // namespace zaqora::rules
