// The seasons file the service hands out: the checks the game applies before adopting one, and
// stricter date checks so that a publisher's typo is caught before any player fetches it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zaqora {

struct SeasonsSummary {
  std::string updated;
  std::size_t entries = 0;
};

// Accepts the text when the game would adopt it (version 1, a list of entries each with a valid
// id, a name and a #rrggbb base colour), and `updated` is a real date, each `from`/`to` a real
// MM-DD, and each `dates` pair two real dates in order. The error names the first fault.
Result<SeasonsSummary> checkSeasonsFile(std::string_view text);

}  // namespace zaqora
