// How long signing and verifying a 1 MB package takes: our prehashed signatures, and minisign's
// own in both of its forms.
#include <chrono>
#include <cstdio>
#include <random>

#include "base64/base64.h"
#include "minisign/sign.h"
#include "minisign/verify.h"
#include "testing/testing.h"

using namespace zaq;

namespace {

// Both the signing loop and verify_time divide by this through ms_per_round, so a timed loop has
// to run exactly this many rounds.
constexpr int kRounds = 50;

double ms_per_round(std::chrono::steady_clock::time_point from,
                    std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count() / kRounds;
}

// Milliseconds per verification, or a negative figure when the signature does not verify.
double verify_time(const std::string& package, const std::string& signature,
                   const PublicKey& key) {
  // verify_package returns a failure or nothing, so a value here means refusal. This first call
  // runs before the clock starts, so a bad signature ends early and first-use costs stay out of
  // the figure.
  if (verify_package(package, signature, key)) return -1;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    if (verify_package(package, signature, key)) return -1;
  }
  return ms_per_round(start, std::chrono::steady_clock::now());
}

}  // namespace

int main() {
  std::string package(1 << 20, '\0');
  // The fixed seed gives the same package bytes on every run.
  std::mt19937 random(7);
  for (char& byte : package) byte = static_cast<char>(random());

  KeyPair keys = generate_key_pair();
  PublicKey ours = parse_public_key(public_key_text(keys)).value();
  const std::string comment = "timestamp:0\tfile:p\tgame:zaqpop\tversion:0.3.3\tplatform:x-y";
  std::string signature;
  auto start = std::chrono::steady_clock::now();
  // The time covers the base64 step as well as the hashing and the two Ed25519 signatures; the
  // last round's signature is kept for the verify cases.
  for (int round = 0; round < kRounds; ++round) {
    signature = encode_base64(sign_prehashed(keys, package, comment));
  }
  std::printf("bench: sign a 1 MB release package: %.2f ms\n",
              ms_per_round(start, std::chrono::steady_clock::now()));

  testing::TempDir temp;
  testing::MinisignKey theirs = testing::make_minisign_key(temp.path(), "bench");
  PublicKey their_key = parse_public_key(theirs.public_base64).value();
  // The cases point at ours and their_key, which therefore have to outlive the array.
  struct Case {
    const char* label;
    std::string signature;
    const PublicKey* key;
  } cases[] = {
      {"ED, prehashed, ours", signature, &ours},
      {"ED, prehashed, minisign's",
       testing::sign(theirs, package, temp.path(), testing::Signing::kPrehashed), &their_key},
      {"Ed, legacy, minisign's",
       testing::sign(theirs, package, temp.path(), testing::Signing::kLegacy), &their_key},
  };
  for (const Case& c : cases) {
    double ms = verify_time(package, c.signature, *c.key);
    // A refusal stops the run with status 1, since a time for a failed check would mean nothing.
    if (ms < 0) {
      std::fprintf(stderr, "bench: the %s signature did not verify\n", c.label);
      return 1;
    }
    std::printf("bench: verify a 1 MB update package (%s): %.2f ms\n", c.label, ms);
  }
  return 0;
}
