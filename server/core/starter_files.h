// The files a fresh data folder starts with, compiled into the service from server/deploy/:
// `serve` writes each one that is missing, and never touches one the publisher already has.
#pragma once

#include <string_view>

namespace zaqora {

// daily-deny.txt: common English profanity and slurs with their usual spellings, for the
// publisher to read through and edit.
std::string_view starterDenyList();
// seasons.json: the game's built-in seasons calendar, so /seasons.json answers from the start.
std::string_view starterSeasons();

}  // namespace zaqora
