// Display names on the daily board: the rules a chosen name must meet, the publisher's deny list
// and how it is matched, and the names the service gives players itself (a default "Player 7k2q"
// and, on a children's board, a friendly "Sunny Otter"), both from a keyed hash of the player id
// so that nothing of the id itself is shown. Pure: the key and the list are the caller's.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zaqora {

// The publisher's words no shown name may contain. A name is compared after folding case, reading
// look-alike digits as letters (0 o, 1 i or l, 3 e, 4 a, 5 s, 7 t, 8 b) and dropping spaces and
// separators: "B-a-d", "b a d" and "b4d" all match "bad". A word of four letters or more is found
// inside a word of the name too ("FuckYou"); a shorter one only as a whole word ("Big Ass", not
// "Bass"). A match reaching across a space counts only when it covers whole words ("f uck"), so
// "Lucas Smith" does not match "ass".
class DenyWords {
 public:
  DenyWords() = default;
  // One word a line, any case; blank lines and lines starting with '#' are ignored.
  static DenyWords parse(std::string_view text);
  bool denies(std::string_view name) const;
  std::size_t size() const { return words_.size(); }

 private:
  std::vector<std::string> words_;  // folded
};

// A chosen name: 3–16 letters, digits, spaces, '-' or '_' once trimmed, and not denied. The error
// says which rule the name broke.
Result<std::string> checkDisplayName(std::string_view raw, const DenyWords& deny);

// The secret the service's own names are made with: made once per data folder, never shown.
using NameKey = std::array<unsigned char, 32>;

// "Player " and four symbols of the keyed hash of the id.
std::string defaultDisplayName(const NameKey& key, std::string_view playerId);
// An adjective and an animal chosen by the keyed hash of the id: "Sunny Otter".
std::string friendlyName(const NameKey& key, std::string_view playerId);
// What a board shows for a player: on a children's board always the friendly name; elsewhere the
// stored name unless it is empty or now denied, then the default name.
std::string shownName(const NameKey& key, const DenyWords& deny, std::string_view playerId,
                      std::string_view stored, bool childrensBoard);

}  // namespace zaqora
