#include "rules/rng.h"

#include <cmath>

namespace zaqora::rules {

Rng::Rng(std::int64_t seed) {
  const auto s = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed));
  state_ = s == 0 ? 1u : s;
}

double Rng::next() {
  state_ += 0x6d2b79f5u;
  std::uint32_t t = state_;
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

int Rng::below(int n) { return static_cast<int>(std::floor(next() * n)); }

double round_half_up(double x) {
  // x − floor(x) is exact for every double, so the comparison sees the true fraction.
  const double down = std::floor(x);
  return x - down >= 0.5 ? down + 1 : down;
}

}  // namespace zaqora::rules
