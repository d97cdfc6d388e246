/*
 * Turns the body of a sync request into a checked SyncRequest and merges it into a player's
 * record. parseSyncRequest() returns at the first bad field, so applySync() can rely on the ranges
 * and forms checked there. Gems are added up, and so need the device's seq and mark to avoid
 * counting twice; looks, tiers and points are merged by union and maximum, which give the same
 * result however often a request is repeated. applySync() changes both the player and the mark, so
 * the two must be kept together.
 */
#include "core/sync.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/dates.h"
#include "core/ids.h"

namespace zaqora {
namespace {

using nlohmann::json;

Error fieldError(std::string_view field, std::string_view what) {
  return Error{std::string(field) + " " + std::string(what)};
}

// JSON integers without a minus sign arrive as unsigned. They are compared with max before the
// cast, so 2^63 or more is refused and cannot turn negative; max itself must not be negative.
// Fractions, and numbers written like 5.0, give nullopt.
std::optional<std::int64_t> integerIn(const json& v, std::int64_t min, std::int64_t max) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) return std::nullopt;
    const auto i = static_cast<std::int64_t>(u);
    return i >= min ? std::optional(i) : std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < min || i > max) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

std::optional<Error> readTiers(const json& v, std::string_view field, std::vector<int>& out) {
  if (!v.is_array() || v.size() > 10) return fieldError(field, "must be a list of tier indexes");
  for (const auto& i : v) {
    const auto tier = integerIn(i, 0, 9);
    if (!tier) return fieldError(field, "must hold tier indexes 0 to 9");
    if (std::find(out.begin(), out.end(), *tier) == out.end()) out.push_back(int(*tier));
  }
  return std::nullopt;
}

// Past the cap nothing is added, but what `into` already holds stays, even if that is more than
// the cap.
template <class T>
void appendMissing(std::vector<T>& into, const std::vector<T>& from, std::size_t cap) {
  for (const auto& x : from) {
    if (into.size() >= cap) return;
    if (std::find(into.begin(), into.end(), x) == into.end()) into.push_back(x);
  }
}

}  // namespace

// `tooLarge` is only ever set to true here, so the caller must start it at false. mayCreate keeps
// its default.
Result<SyncRequest> parseSyncRequest(std::string_view body, const GameSet& games,
                                     bool* tooLarge) {
  const json j = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Error{"the body is not JSON"};
  if (!j.is_object()) return Error{"the body must be a JSON object"};
  for (const char* field :
       {"game", "delta", "seq", "inv", "seasons", "daily", "join", "player", "device"}) {
    if (!j.contains(field)) return fieldError(field, "is missing");
  }
  SyncRequest r;

  const auto& game = j["game"];
  if (!game.is_string() || !games.contains(game.get<std::string>())) {
    return fieldError("game", "is not a game of this service");
  }
  r.game = game.get<std::string>();

  const auto delta = integerIn(j["delta"], -kMaxDelta, kMaxDelta);
  if (!delta) return fieldError("delta", "must be an integer from -1000000000 to 1000000000");
  r.delta = *delta;

  const auto seq = integerIn(j["seq"], 1, kMaxSeq);
  if (!seq) return fieldError("seq", "must be a positive integer");
  r.seq = *seq;

  const auto& inv = j["inv"];
  if (!inv.is_array()) return fieldError("inv", "must be a list");
  // Counted before the loop and with duplicates included, so the search for duplicates below,
  // which compares each id with those kept so far, has at most 1024 ids to go through.
  if (inv.size() > kMaxLooksSent) {
    if (tooLarge) *tooLarge = true;
    return fieldError("inv", "holds more than " + std::to_string(kMaxLooksSent) +
                                 " looks, more than a player can own");
  }
  for (const auto& id : inv) {
    if (!id.is_string() || !isLookId(id.get_ref<const std::string&>())) {
      return fieldError("inv", "must hold look ids");
    }
    appendMissing(r.inv, {id.get<std::string>()}, kMaxLooksSent);
  }

  const auto& seasons = j["seasons"];
  if (!seasons.is_object()) return fieldError("seasons", "must be a map of season keys");
  if (seasons.size() > kMaxSeasonsSent) {
    if (tooLarge) *tooLarge = true;
    return fieldError("seasons", "holds more than " + std::to_string(kMaxSeasonsSent) +
                                     " seasons, more than a player can have");
  }
  // nlohmann::json keeps object keys sorted, so seasonOrder comes out in that order and not as the
  // device wrote it; applySync() fills the last free places of a record in the same order.
  for (const auto& [key, value] : seasons.items()) {
    if (!isSeasonKey(key)) return fieldError("seasons", "has a key that is not a season key");
    if (!value.is_object()) return fieldError("seasons", "entries must be objects");
    Progress p;
    if (!value.contains("pts") || !integerIn(value["pts"], 0, kMaxCount)) {
      return fieldError("seasons.pts", "must be an integer from 0 to 1000000000");
    }
    p.pts = *integerIn(value["pts"], 0, kMaxCount);
    for (const char* column : {"free", "prem"}) {
      if (!value.contains(column))
        return fieldError(std::string("seasons.") + column, "is missing");
      auto& into = std::string_view(column) == "free" ? p.free : p.prem;
      if (auto e = readTiers(value[column], std::string("seasons.") + column, into)) return *e;
    }
    r.seasons[key] = std::move(p);
    r.seasonOrder.push_back(key);
  }

  const auto& daily = j["daily"];
  if (!daily.is_object()) return fieldError("daily", "must be an object");
  // An empty date is allowed: it sorts before every real one, so applySync() never takes it over
  // the record's.
  if (!daily.contains("last") || !daily["last"].is_string() ||
      !(daily["last"].get_ref<const std::string&>().empty() ||
        isDayKey(daily["last"].get_ref<const std::string&>()))) {
    return fieldError("daily.last", "must be a date YYYY-MM-DD or empty");
  }
  r.daily.last = daily["last"].get<std::string>();
  const auto step = daily.contains("step") ? integerIn(daily["step"], 0, 6) : std::nullopt;
  if (!step) return fieldError("daily.step", "must be an integer from 0 to 6");
  r.daily.step = *step;
  const auto total =
      daily.contains("total") ? integerIn(daily["total"], 0, kMaxCount) : std::nullopt;
  if (!total) return fieldError("daily.total", "must be an integer from 0 to 1000000000");
  r.daily.total = *total;

  if (!j["join"].is_boolean()) return fieldError("join", "must be true or false");
  r.join = j["join"].get<bool>();

  const auto& player = j["player"];
  if (!player.is_string() || !isPlayerId(player.get_ref<const std::string&>())) {
    return fieldError("player", "is not a player id");
  }
  r.player = player.get<std::string>();

  const auto& device = j["device"];
  if (!device.is_string() || !isDeviceId(device.get_ref<const std::string&>())) {
    return fieldError("device", "is not a device id");
  }
  r.device = device.get<std::string>();
  return r;
}

SeqCase classifySeq(const std::optional<DeviceMark>& mark, std::int64_t seq) {
  if (!mark || seq > mark->seq) return SeqCase::Newer;
  return seq == mark->seq ? SeqCase::Retry : SeqCase::Stale;
}

SeqCase applySync(PlayerState& player, std::optional<DeviceMark>& mark,
                  const SyncRequest& request) {
  const auto seqCase = classifySeq(mark, request.seq);
  // The balance as it would stand without this seq: a retry undoes what the first try changed.
  std::int64_t base = player.gems;
  switch (seqCase) {
    case SeqCase::Newer:
      break;
    case SeqCase::Retry:
      // Example: with 30 gems, seq 7 and delta -50 leave 0 and applied -30. If seq 7 comes again
      // with delta -20, base is 0 + 30 = 30 and the balance becomes 10. Changes made by other
      // devices in between are kept, since only this device's last change is taken out.
      base = player.gems - mark->applied;
      break;
    case SeqCase::Stale:
      return seqCase;
  }
  player.gems = std::clamp<std::int64_t>(base + request.delta, 0, kMaxGems);
  // Keeps the change after the clamp and not the delta, since that is what a retry has to take
  // back.
  mark = DeviceMark{request.seq, player.gems - base};

  appendMissing(player.inv, request.inv, kMaxLooksHeld);

  for (const auto& key : request.seasonOrder) {
    const auto& sent = request.seasons.at(key);
    auto found = player.seasons.find(key);
    if (found == player.seasons.end()) {
      // A full record skips only new keys; the loop goes on so that seasons it already has still
      // advance.
      if (player.seasons.size() >= kMaxSeasonsHeld) continue;
      found = player.seasons.emplace(key, Progress{}).first;
    }
    auto& mine = found->second;
    mine.pts = std::max(mine.pts, sent.pts);
    appendMissing(mine.free, sent.free, 10);
    appendMissing(mine.prem, sent.prem, 10);
  }

  // Dates compare as text. The whole gift is replaced, so step and total stay with their date; on
  // the same date the record's values are kept.
  if (request.daily.last > player.daily.last) player.daily = request.daily;
  return seqCase;
}

}  // namespace zaqora
