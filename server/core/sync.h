// The sync request: its checks, and how one request changes a player's record.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/wallet.h"

namespace zaqora {

using GameSet = std::set<std::string, std::less<>>;

struct SyncRequest {
  std::string game;
  std::int64_t delta = 0;
  std::int64_t seq = 0;
  std::vector<std::string> inv;
  SeasonMap seasons;
  std::vector<std::string> seasonOrder;  // the season keys the request carries
  Daily daily;
  bool join = false;
  std::string player;
  std::string device;
  // Whether this request may make a new player (not read from the body: the service decides).
  bool mayCreate = true;
};

// Bounds of what one request may carry, and of what one player may hold.
inline constexpr std::int64_t kMaxDelta = 1'000'000'000;
inline constexpr std::int64_t kMaxSeq = (std::int64_t{1} << 53) - 1;
inline constexpr std::int64_t kMaxCount = 1'000'000'000;
inline constexpr std::int64_t kMaxGems = 1'000'000'000'000;
// A player can own at most a few hundred looks (eight per season of the calendar, and the shop's
// and supporters' looks) and hold progress in one season key per season and year: these bounds
// lie well above both, and keep every record a few tens of kilobytes. A request over them is
// refused as too large; a record stored over them stays readable and gains nothing more.
inline constexpr std::size_t kMaxLooksSent = 1024;
inline constexpr std::size_t kMaxSeasonsSent = 256;
inline constexpr std::size_t kMaxLooksHeld = kMaxLooksSent;
inline constexpr std::size_t kMaxSeasonsHeld = kMaxSeasonsSent;

// Parses and checks every field; the error names the first field that is wrong. `tooLarge`, when
// given, is set when the request was refused for holding more looks or seasons than the bounds.
Result<SyncRequest> parseSyncRequest(std::string_view body, const GameSet& games,
                                     bool* tooLarge = nullptr);

// How a request's `seq` stands against the last one applied for its device.
enum class SeqCase { Newer, Retry, Stale };
SeqCase classifySeq(const std::optional<DeviceMark>& mark, std::int64_t seq);

// Applies one request to the player and the device's mark. A newer seq adds its delta; a retry
// of the last seq first takes back what that seq actually changed (the balance stops at zero, so
// that may be less than its delta) and then applies its own delta, so a retry whose answer was
// lost may carry newer gains and never counts a gem twice; a stale seq changes nothing. Looks,
// season progress and the daily gift are merged only when the request is not stale. Returns the
// case, so the answer can tell the device that its request was stale.
SeqCase applySync(PlayerState& player, std::optional<DeviceMark>& mark,
                  const SyncRequest& request);

}  // namespace zaqora
