// The forms of the identifiers the service accepts, and the issuing of service player ids.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zaqora {

// Crockford's base-32 symbols in lower case: digits and letters without i, l, o and u.
inline constexpr std::string_view kKeyAlphabet = "0123456789abcdefghjkmnpqrstvwxyz";

bool isKeySymbol(char c);
// `zk_` and 20 key symbols: a key made on a device.
bool isMadeId(std::string_view id);
// `zp_` and 24 lower-case letters or digits: a key issued by the service.
bool isIssuedId(std::string_view id);
bool isPlayerId(std::string_view id);
// 12 lower-case letters or digits (what a device keeps as its id).
bool isDeviceId(std::string_view id);
// A game id or a season id: 2 to 24 of a-z, 0-9 and '-'.
bool isSlug(std::string_view text, std::size_t min, std::size_t max);
bool isGameId(std::string_view id);
// A look id of the catalogue: 1 to 40 characters, words of a-z and 0-9 joined by single hyphens,
// starting with a letter.
bool isLookId(std::string_view id);
// A season key: a season id (2 to 24 characters of such words), a hyphen and a four-digit year.
bool isSeasonKey(std::string_view key);

// The player id a key stands for, in any form a person may paste: the id itself (`zk_…`,
// `zp_…`, any case) or the key as the game shows it (`ZAQ-T07FM-…`, any case, with or without
// dashes, spaces or dots). As the game reads typed keys, O reads as 0, I and L as 1 and U as V.
// Nothing else is taken.
std::optional<std::string> playerIdFromKey(std::string_view text);

// Fills the buffer from a cryptographic source.
using RandomFill = std::function<void(std::span<std::uint8_t>)>;
RandomFill systemRandom();

// `zp_` and 24 key symbols; every byte maps to one symbol (256 is a multiple of 32, so the
// mapping is uniform).
std::string issuePlayerId(const RandomFill& random);

// A share code: 10 of a-z and 0-9, drawn from `random` (bytes past the last whole multiple of 36
// are drawn again, so every symbol is equally likely). It names a kept daily run and says
// nothing of whose it is.
inline constexpr std::size_t kRunCodeLength = 10;
std::string newRunCode(const RandomFill& random);
bool isRunCode(std::string_view text);

// The SHA-256 of a player id in hex: what is kept of a player erased on request.
std::string erasedIdHash(std::string_view id);

}  // namespace zaqora
