// How long verifying a 1 MB package takes, for both signature algorithms.
#include <chrono>
#include <cstdio>
#include <random>

#include "updater/minisign.h"
#include "updater/tests/testkit.h"

using namespace zaqpop::updater;

// Fails with exit code 1 if either signature is refused, so a printed time stands for successful
// verifications only.
int main() {
  testkit::TempDir temp;
  testkit::MinisignKey key = testkit::make_minisign_key(temp.path(), "bench");
  PublicKey public_key = parse_public_key(key.public_base64).value();

  std::string package(1 << 20, '\0');
  // The fixed seed gives the same package bytes on every run, which keeps the timings comparable.
  std::mt19937 random(7);
  for (char& byte : package) byte = static_cast<char>(random());

  const std::pair<testkit::Signing, const char*> algorithms[] = {
      {testkit::Signing::kPrehashed, "ED, prehashed"}, {testkit::Signing::kLegacy, "Ed, legacy"}};
  constexpr int kRounds = 50;
  for (const auto& [signing, label] : algorithms) {
    std::string signature = testkit::sign(key, package, temp.path(), signing);
    // verify_package answers a value only when it refuses. This first call stays outside the timed
    // part and names the algorithm that failed.
    if (verify_package(package, signature, public_key)) {
      std::fprintf(stderr, "bench: the %s signature did not verify\n", label);
      return 1;
    }
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
      if (verify_package(package, signature, public_key)) return 1;
    }
    // The mean over all rounds: 100 ms in total for 50 rounds prints as 2.00 ms.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                kRounds;
    std::printf("bench: verify a 1 MB update package (%s): %.2f ms\n", label, ms);
  }
  return 0;
}
