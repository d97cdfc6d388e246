// What the service keeps per player, and its JSON form in answers and in storage.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.h"

namespace zaqora {

struct Progress {
  std::int64_t pts = 0;
  std::vector<int> free;
  std::vector<int> prem;
  bool operator==(const Progress&) const = default;
};

struct Daily {
  std::string last;
  std::int64_t step = 0;
  std::int64_t total = 0;
  bool operator==(const Daily&) const = default;
};

using SeasonMap = std::map<std::string, Progress>;

struct PlayerState {
  std::int64_t gems = 0;
  std::vector<std::string> inv;  // first-acquired order, no repeats
  SeasonMap seasons;
  Daily daily;
  bool operator==(const PlayerState&) const = default;
};

// The last sync applied for one device of a player: its `seq` and the change it actually made to
// the balance (less than its delta when the balance stopped at zero or at the cap).
struct DeviceMark {
  std::int64_t seq = 0;
  std::int64_t applied = 0;
  bool operator==(const DeviceMark&) const = default;
};

nlohmann::json seasonsToJson(const SeasonMap& seasons);
nlohmann::json invToJson(const std::vector<std::string>& inv);
// The answer to a sync: {gems, inv, seasons, daily}.
nlohmann::json answerJson(const PlayerState& player);

// Reads back what seasonsToJson / invToJson stored (trusted storage; a damaged column is an error).
Result<SeasonMap> seasonsFromText(const std::string& text);
Result<std::vector<std::string>> invFromText(const std::string& text);

}  // namespace zaqora
