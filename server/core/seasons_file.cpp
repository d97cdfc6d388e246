/*
 * Checks a seasons file from the outside in, first the top-level fields and then each entry, and
 * stops at the first fault. Presence and type are tested before a value is read, because
 * operator[] on a const JSON object needs the key to exist and get_ref() needs the right type.
 * Only the date and the number of entries leave in the summary; an empty list passes.
 */
#include "core/seasons_file.h"

#include <nlohmann/json.hpp>

#include "core/dates.h"
#include "core/ids.h"

namespace zaqora {
namespace {

bool isColour(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() != 7 || s[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

bool isDayText(const nlohmann::json& v) {
  return v.is_string() && isDayKey(v.get_ref<const std::string&>());
}

}  // namespace

Result<SeasonsSummary> checkSeasonsFile(std::string_view text) {
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Error{"not JSON"};
  if (!j.is_object()) return Error{"not a JSON object"};
  if (!j.contains("v") || !j["v"].is_number() || j["v"] != 1) return Error{"v must be 1"};
  if (!j.contains("updated") || !isDayText(j["updated"])) {
    return Error{"updated must be a real date YYYY-MM-DD"};
  }
  if (!j.contains("seasons") || !j["seasons"].is_array()) return Error{"seasons must be a list"};
  SeasonsSummary summary{j["updated"].get<std::string>(), j["seasons"].size()};
  std::size_t index = 0;
  for (const auto& e : j["seasons"]) {
    // Entries are counted from 0 in messages until the id has been checked; after that the id
    // names the entry.
    const std::string where = "season " + std::to_string(index++);
    if (!e.is_object()) return Error{where + " is not an object"};
    if (!e.contains("id") || !e["id"].is_string() ||
        !isSlug(e["id"].get_ref<const std::string&>(), 2, 24)) {
      return Error{where + ": id must be 2 to 24 of a-z, 0-9 and -"};
    }
    const std::string name = "season " + e["id"].get<std::string>();
    if (!e.contains("name") || !e["name"].is_string()) return Error{name + ": name must be text"};
    if (!e.contains("palette") || !e["palette"].is_object() || !e["palette"].contains("base") ||
        !isColour(e["palette"]["base"])) {
      return Error{name + ": palette.base must be # and six hexadecimal digits"};
    }
    // Both are optional and checked apart, with no test of their order, so a span over the new
    // year such as 12-20 to 01-05 passes.
    for (const char* field : {"from", "to"}) {
      if (e.contains(field) &&
          !(e[field].is_string() && isMonthDay(e[field].get_ref<const std::string&>()))) {
        return Error{name + ": " + field + " must be a real month and day MM-DD"};
      }
    }
    if (e.contains("dates")) {
      if (!e["dates"].is_array()) return Error{name + ": dates must be a list of pairs"};
      for (const auto& pair : e["dates"]) {
        if (!pair.is_array() || pair.size() != 2 || !isDayText(pair[0]) || !isDayText(pair[1])) {
          return Error{name + ": dates must hold pairs of real dates YYYY-MM-DD"};
        }
        // Fixed-width YYYY-MM-DD text sorts as the dates do, so comparing the strings is enough. A
        // pair of equal dates passes.
        if (pair[0].get<std::string>() > pair[1].get<std::string>()) {
          return Error{name + ": a dates pair ends before it starts"};
        }
      }
    }
  }
  return summary;
}

}  // namespace zaqora
