/*
 * Recognises the ids the service uses, turns what a player types into a player id, and makes new
 * ids and run codes. The checks are built from a few character tests plus exact lengths. The
 * makers draw their bytes from a RandomFill given by the caller, with systemRandom as the one
 * backed by libsodium.
 */
#include "core/ids.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <stdexcept>

namespace zaqora {
namespace {

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool allOf(std::string_view text, bool (*pred)(char)) {
  return std::all_of(text.begin(), text.end(), pred);
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isKeySymbol(char c) { return kKeyAlphabet.find(c) != std::string_view::npos && c != '\0'; }

bool isMadeId(std::string_view id) {
  // 23 is the prefix of 3 and 20 symbols. The length is tested first, so the substr that follows
  // stays in range.
  return id.size() == 23 && hasPrefix(id, "zk_") && allOf(id.substr(3), isKeySymbol);
}

bool isIssuedId(std::string_view id) {
  // 27 is the prefix of 3 and 24 characters.
  return id.size() == 27 && hasPrefix(id, "zp_") && allOf(id.substr(3), isLowerAlnum);
}

bool isPlayerId(std::string_view id) { return isMadeId(id) || isIssuedId(id); }

bool isDeviceId(std::string_view id) { return id.size() == 12 && allOf(id, isLowerAlnum); }

bool isSlug(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max &&
         allOf(text, [](char c) { return isLowerAlnum(c) || c == '-'; });
}

bool isGameId(std::string_view id) { return isSlug(id, 2, 24); }

// Words of a-z and 0-9 joined by single hyphens, starting with a letter: the form of every id the
// catalogue and the seasons file use.
bool isWords(std::string_view text, std::size_t min, std::size_t max) {
  // The test for empty text matters when min is 0, since front and back need a character.
  if (!isSlug(text, min, max) || text.empty()) return false;
  if (!(text.front() >= 'a' && text.front() <= 'z') || text.back() == '-') return false;
  return text.find("--") == std::string_view::npos;
}

bool isLookId(std::string_view id) { return isWords(id, 1, 40); }

// Words, a hyphen and four digits: "spring-2027" splits into "spring" and "2027". The shortest key
// is 2 + 1 + 4 = 7 long, and testing that first keeps the subtractions from wrapping below zero.
bool isSeasonKey(std::string_view key) {
  if (key.size() < 7) return false;
  const auto year = key.substr(key.size() - 4);
  return key[key.size() - 5] == '-' && isWords(key.substr(0, key.size() - 5), 2, 24) &&
         allOf(year, [](char c) { return c >= '0' && c <= '9'; });
}

// Takes a full id or the display form in either case, with blanks around it. This only settles the
// form; whether such a player exists is not asked.
std::optional<std::string> playerIdFromKey(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (char c : text) lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  const auto first = lower.find_first_not_of(" \t\r\n");
  const auto last = lower.find_last_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  lower = lower.substr(first, last - first + 1);
  if (hasPrefix(lower, "zk_") || hasPrefix(lower, "zp_")) {
    if (isPlayerId(lower)) return lower;
    return std::nullopt;
  }
  // The display form: "zaq" and the symbols, in groups.
  if (!hasPrefix(lower, "zaq")) return std::nullopt;
  std::string symbols;
  for (char c : std::string_view(lower).substr(3)) {
    if (c == '-' || c == ' ' || c == '.' || c == '_') continue;
    // Letters easily misread are mapped before the alphabet is checked, so "O" counts as 0, "I"
    // and "L" as 1, and "U" as v.
    if (c == 'o') c = '0';
    else if (c == 'i' || c == 'l') c = '1';
    else if (c == 'u') c = 'v';
    symbols.push_back(c);
  }
  // The display form does not say which kind of id it stands for; the number of symbols does, 20
  // or 24.
  if (symbols.size() == 20 && allOf(symbols, isKeySymbol)) return "zk_" + symbols;
  if (symbols.size() == 24 && allOf(symbols, isLowerAlnum)) return "zp_" + symbols;
  return std::nullopt;
}

RandomFill systemRandom() {
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  return [](std::span<std::uint8_t> out) { randombytes_buf(out.data(), out.size()); };
}

std::string issuePlayerId(const RandomFill& random) {
  std::array<std::uint8_t, 24> bytes{};
  random(bytes);
  std::string id = "zp_";
  for (auto b : bytes) id.push_back(kKeyAlphabet[b % kKeyAlphabet.size()]);
  // A plain fill of an array that is not read again could be optimised away; sodium_memzero is
  // not.
  sodium_memzero(bytes.data(), bytes.size());
  return id;
}

std::string newRunCode(const RandomFill& random) {
  static constexpr std::string_view kSymbols = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Bytes from 252 up are thrown away. 256 is not a multiple of 36, so with them a to d would each
  // come from 8 byte values and the other symbols from 7.
  constexpr unsigned kWhole = 256 / 36 * 36;  // 252
  std::string code;
  std::array<std::uint8_t, 16> bytes{};
  // Draws again until the code is full, as some bytes may be dropped. A RandomFill that gave
  // nothing below 252 would keep this loop running for good.
  while (code.size() < kRunCodeLength) {
    random(bytes);
    for (auto b : bytes) {
      if (b < kWhole && code.size() < kRunCodeLength) code.push_back(kSymbols[b % 36]);
    }
  }
  return code;
}

bool isRunCode(std::string_view text) {
  return text.size() == kRunCodeLength && allOf(text, isLowerAlnum);
}

// Plain SHA-256 without a salt, so the same id gives the same 64 hex digits every time and can be
// found again by its hash.
std::string erasedIdHash(std::string_view id) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(id.data()), id.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : digest) {
    // The high half comes first: the byte 0xa7 is written "a7".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace zaqora
