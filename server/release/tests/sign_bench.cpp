// How long signing and verifying a 1 MB package takes (prehashed minisign form).
#include <chrono>
#include <cstdio>
#include <random>

#include "release/minisign_keys.h"
#include "updater/minisign.h"

using namespace zaqora::release;

// Times the two phases one after the other on the same package, and the signature that the last
// signing round leaves is the one checked in the second loop.
int main() {
  std::string package(1 << 20, '\0');
  // The fixed seed gives the same package bytes on each run, so timings can be compared.
  std::mt19937 random(7);
  for (char& byte : package) byte = static_cast<char>(random());
  KeyPair keys = generate_key_pair();
  auto key = zaqpop::updater::parse_public_key(public_key_text(keys));
  constexpr int kRounds = 50;
  const std::string comment = "timestamp:0\tfile:p\tgame:zaqpop\tversion:0.3.3\tplatform:x-y";

  std::string signature;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    signature = encode_base64(sign_prehashed(keys, package, comment));
  }
  auto middle = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    // A true result here is an error, so the branch is the failure path.
    if (zaqpop::updater::verify_package(package, signature, key.value())) {
      std::fprintf(stderr, "bench: the signature did not verify\n");
      return 1;
    }
  }
  auto end = std::chrono::steady_clock::now();
  auto ms = [](auto a, auto b) {
    // The average per round: 500 ms over 50 rounds prints as 10.00 ms.
    return std::chrono::duration<double, std::milli>(b - a).count() / kRounds;
  };
  std::printf("bench: sign a 1 MB release package: %.2f ms\n", ms(start, middle));
  std::printf("bench: verify a 1 MB release package: %.2f ms\n", ms(middle, end));
  return 0;
}
