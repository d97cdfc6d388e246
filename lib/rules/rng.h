// The seeded generator (Mulberry32): every random choice of the rules comes from one of these, so
// levels and dealt colours replay exactly. All arithmetic is unsigned 32-bit.
#pragma once

#include <cstdint>

namespace zaqora::rules {

class Rng {
 public:
  // Any integer seed is taken modulo 2^32, as the front end's rules take it; 0 becomes 1.
  explicit Rng(std::int64_t seed);

  // A number in [0, 1); one step.
  double next();
  // An integer in 0 … n−1 for n ≥ 1; one step.
  int below(int n);

 private:
  std::uint32_t state_;
};

// Nearest integer, halves toward positive infinity (16.5 → 17, −2.5 → −2), exact just below a
// half too (0.49999999999999994 → 0), as the front end's rounding is.
double round_half_up(double x);

}  // namespace zaqora::rules
