// The level generator and level selection. No level is stored: the same numbers always give the
// same record, so the order of the random draws is part of the rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/types.h"

namespace zaqora::rules {

LevelRecord make_level(int n, Audience audience, std::int64_t seed = 0, int extra = 0);

// Audience, seed and balance string of one of the game's looks.
struct LookRules {
  std::string_view id;
  Audience audience;
  int seed;
  std::string_view balance;
};

// "bubble" (Gems), "pop" (Animals) or "orb" (Orbs); nullopt for any other id.
std::optional<LookRules> look_rules(std::string_view look_id);

// The tuning of map level n from a balance string: the character's code minus that of "f".
int balance_value(std::string_view balance, int n);
LevelRecord select_level(int n, const LookRules& look);

// The same hash of the day key and game id for every player.
std::uint32_t daily_hash(std::string_view day_key, std::string_view game = "zaqpop");
LevelRecord daily_level(std::string_view day_key, Audience audience,
                        std::string_view game = "zaqpop");

}  // namespace zaqora::rules
