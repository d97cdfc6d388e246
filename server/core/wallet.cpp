/*
 * Writes a player's record as JSON for an answer, and reads season progress and looks back from
 * stored text. Both readers turn a parse or type error into an Error, so a half-read map or list
 * is never returned.
 */
#include "core/wallet.h"

namespace zaqora {

nlohmann::json seasonsToJson(const SeasonMap& seasons) {
  // Starts as an object so that a player without seasons gives {} and not null; invToJson() does
  // the same with [].
  auto out = nlohmann::json::object();
  for (const auto& [key, p] : seasons) {
    out[key] = {{"pts", p.pts}, {"free", p.free}, {"prem", p.prem}};
  }
  return out;
}

nlohmann::json invToJson(const std::vector<std::string>& inv) {
  auto out = nlohmann::json::array();
  for (const auto& id : inv) out.push_back(id);
  return out;
}

nlohmann::json answerJson(const PlayerState& player) {
  return {
      {"gems", player.gems},
      {"inv", invToJson(player.inv)},
      {"seasons", seasonsToJson(player.seasons)},
      {"daily",
       {{"last", player.daily.last}, {"step", player.daily.step}, {"total", player.daily.total}}}};
}

Result<SeasonMap> seasonsFromText(const std::string& text) {
  try {
    const auto j = nlohmann::json::parse(text);
    SeasonMap out;
    for (const auto& [key, p] : j.items()) {
      // at() throws on a missing field and get() on a wrong type; the catch below turns either
      // into an Error.
      out[key] = Progress{p.at("pts").get<std::int64_t>(), p.at("free").get<std::vector<int>>(),
                          p.at("prem").get<std::vector<int>>()};
    }
    return out;
  } catch (const std::exception& e) {
    return Error{std::string("stored season progress is damaged: ") + e.what()};
  }
}

Result<std::vector<std::string>> invFromText(const std::string& text) {
  try {
    return nlohmann::json::parse(text).get<std::vector<std::string>>();
  } catch (const std::exception& e) {
    return Error{std::string("stored looks are damaged: ") + e.what()};
  }
}

}  // namespace zaqora
